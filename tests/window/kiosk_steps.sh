# Shared by the window tests that drive the kiosk like a person at the screen (sourced; brings
# window_lib.sh along): screenshots, pixel checks on the 1280x800 layout, bounded waits for a
# screen, clicks, and the steps from a fresh data directory to a playing album.
#
# A test script calls start_kiosk_test "$0" "$@" first.

source "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

shots=""
shot_count=0
# Screenshots go to this folder, emptied first.
use_shot_folder() {
  shots=$1
  rm -rf "$shots"
  mkdir -p "$shots"
}

# Runs the calling script on the virtual screen and takes its arguments: <jivelantern binary>
# <demo-library script> <screenshot folder> become binary, demo_library and the shot folder.
start_kiosk_test() {
  run_on_virtual_screen "$@"
  binary=$2
  demo_library=$3
  use_shot_folder "$4"
}

# Takes a screenshot named after the step; sets last_shot.
shoot() {
  shot_count=$((shot_count + 1))
  last_shot=$(printf '%s/%02d-%s.png' "$shots" "$shot_count" "$1")
  import -window root "$last_shot"
}

# Whether the pixel at x y of the last screenshot has the colour class: the accent (#2dd4bf and
# its shades on buttons, switches and badges) or white (the play button).
pixel_is() {
  local x=$1 y=$2 class=$3 hex r g b
  hex=$(convert "$last_shot" -format "%[hex:u.p{$x,$y}]" info:)
  r=$((16#${hex:0:2})) g=$((16#${hex:2:2})) b=$((16#${hex:4:2}))
  case $class in
    accent) [ "$g" -ge 144 ] && [ "$b" -ge 128 ] && [ "$((g - r))" -ge 64 ] ;;
    white) [ "$r" -ge 240 ] && [ "$g" -ge 240 ] && [ "$b" -ge 240 ] ;;
    *) fail "unknown colour class $class" ;;
  esac
}

# Whether the rectangle (x y width height) of the last screenshot has at least n colours: covers
# are gradients, an empty page or a placeholder has few.
colourful() {
  local x=$1 y=$2 w=$3 h=$4 n=$5 count
  count=$(convert "$last_shot" -crop "${w}x${h}+${x}+${y}" -format %k info:)
  [ "$count" -ge "$n" ]
}

# Waits (bounded) until the check passes on a fresh screenshot. Between looks it nudges the
# pointer, which counts as activity and keeps the screensaver away until the test lets it come.
wait_screen() {
  local name=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while :; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $name"
    shoot "$name"
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "no $name within $seconds s ($* did not hold)"
    xdotool mousemove_relative 1 0
    xdotool mousemove_relative -- -1 0
    sleep 0.3
  done
}

click() {
  xdotool mousemove "$1" "$2" click 1
}

# From a fresh data directory: scrolls the agreement through, accepts it, and waits for the setup
# screen (the server tile chosen, its check badge).
accept_agreement() {
  wait_for 'jivelantern screen=' "$stderr_log" 60 "line naming the screen shown"
  grep -q 'jivelantern screen=agreement$' "$stderr_log" || fail "a fresh data directory did not open on the agreement"
  # "I agree" counts only once the text was scrolled through; the button then sits lower.
  scrolled_through() {
    pixel_is 870 740 accent && return 0
    xdotool mousemove 640 400 click --repeat 10 --delay 30 5
    return 1
  }
  wait_screen agreement-read 30 scrolled_through
  click 894 725
  wait_screen setup 30 pixel_is 550 278 accent
}

# From the setup screen: Local Library, the folder typed on the physical keyboard and Enter; waits
# for the first scan of the demo library and the main frame (the white play button).
use_local_folder() {
  local folder=$1
  click 640 321
  wait_screen local-library 30 pixel_is 640 645 accent
  click 577 499
  sleep 0.3
  xdotool type --delay 20 "$folder"
  xdotool key Return
  wait_for 'scanned [0-9]+ songs, 7 albums' "$stderr_log" 60 "first scan of the demo folder"
  wait_screen main-frame 30 pixel_is 625 740 white
}

# From the main frame: the Albums tab, the fourth album (six songs, 34 s), then "Play Now".
play_fourth_album() {
  click 546 28
  wait_screen albums 30 colourful 320 165 928 140 3000
  click 862 235
  wait_screen album 30 pixel_is 590 345 accent
  click 636 334
}
