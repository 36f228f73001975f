#!/usr/bin/env bash
# Window run of the whole kiosk, driven like a person at the screen: the real program in kiosk
# mode under a 1280x800 virtual X server with a fresh data directory and a small generated music
# folder. Mouse clicks and typing through xdotool walk it through the agreement, the Options
# (idle time down to 10 s), the local folder set-up and the first scan, then open an album from
# the Albums tab and press "Play Now". The screensaver must then come up by itself and report
# that it reads live, non-silent analyser data from the playing song and that the position moves.
#
# Each step waits for its screen by looking at pixels of screenshots (positions and colours of the
# 1280x800 layout); a time-out fails with the program's logs and the last screenshot's path.
# Takes about a minute.
# Usage: kiosk_run_test.sh <jivelantern binary> <demo-library script> <screenshot folder>
set -euo pipefail

source "$(dirname "$0")/window_lib.sh"
run_on_virtual_screen "$0" "$@"

binary=$1
demo_library=$2
shots=$3
rm -rf "$shots"
mkdir -p "$shots"

music=$work/music
"$demo_library" "$music" >"$work/demo.log" 2>&1 &
demo_pid=$!
trap 'window_cleanup "$demo_pid"' EXIT

start_program "$binary"

# ---- the screen ----

shot_count=0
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

# ---- the run ----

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

# The setup screen opens with the server tile chosen (its check badge).
wait_screen setup 30 pixel_is 550 278 accent
click 640 415
# Options, then the Visualizer group (its icon tile).
wait_screen options 30 pixel_is 111 227 accent
click 209 280
# The screensaver switch is on; the idle time shows "2" in minutes.
wait_screen visualizer 30 pixel_is 565 239 accent
# Two steps down in minutes reach the 5 s floor; five steps up in seconds make it 10 s.
xdotool mousemove 487 312 click --repeat 2 --delay 300 1
click 175 375
xdotool mousemove 591 312 click --repeat 5 --delay 300 1
sleep 0.5
shoot idle-time-set
click 119 34
sleep 0.5
click 119 34
wait_screen setup-again 30 pixel_is 550 278 accent

# Local Library, then the folder typed on the physical keyboard and Enter.
click 640 321
wait_screen local-library 30 pixel_is 640 645 accent
wait "$demo_pid" || fail "the demo library could not be written: $(cat "$work/demo.log")"
click 577 499
sleep 0.3
xdotool type --delay 20 "$music"
xdotool key Return

wait_for 'scanned [0-9]+ songs, 7 albums' "$stderr_log" 60 "first scan of the demo folder"
# The main frame: the white play button of the now-playing bar.
wait_screen main-frame 30 pixel_is 625 740 white
# Albums tab: the grid's first row of covers, in title order.
click 546 28
wait_screen albums 30 colourful 320 165 928 140 3000
# The fourth album (six songs, 34 s), then "Play Now".
click 862 235
wait_screen album 30 pixel_is 590 345 accent
click 636 334

# Hands off: the screensaver comes after 10 s without input (checked every 5 s) and reports once
# it has watched the player for a second.
wait_for 'screensaver style=' "$stderr_log" 40 "screensaver line"
shoot screensaver
saver=$(grep -m1 -oE 'screensaver style=.*' "$stderr_log")
[[ $saver =~ style=bars\  ]] || fail "the screensaver did not draw the default style: $saver"
[[ $saver =~ analyser=live\  ]] || fail "the screensaver did not read live analyser data: $saver"
[[ $saver =~ peak=([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] || fail "the analyser read silence: $saver"
[[ $saver =~ played=([0-9]+)\.([0-9]) ]] && [ "${BASH_REMATCH[1]}${BASH_REMATCH[2]}" -gt 0 ] ||
  fail "the song position did not move: $saver"

check_no_errors
echo "window kiosk run: $saver; screenshots in $shots"
