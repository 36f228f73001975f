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

source "$(dirname "$0")/kiosk_steps.sh"
start_kiosk_test "$0" "$@"

music=$work/music
"$demo_library" "$music" >"$work/demo.log" 2>&1 &
demo_pid=$!
trap 'window_cleanup "$demo_pid"' EXIT

start_program "$binary"

# ---- the run ----

accept_agreement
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

wait "$demo_pid" || fail "the demo library could not be written: $(cat "$work/demo.log")"
use_local_folder "$music"
play_fourth_album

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
