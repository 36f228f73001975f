#!/usr/bin/env bash
# Window smoke test: starts the real program in kiosk mode under a virtual X server with a fresh
# data directory, waits for the interface's ready line, checks it (version from the command bridge,
# local server address, ping answered) and that the agreement is the screen shown first, checks
# that the page reported no error, waits for the full-screen watchdog's report, and takes a
# screenshot.
# Usage: smoke_test.sh <jivelantern binary> <screenshot.png>
set -euo pipefail

source "$(dirname "$0")/window_lib.sh"
run_on_virtual_screen "$0" "$@"

binary=$1
screenshot=$2

start_program "$binary"

wait_for 'jivelantern ready' "$stderr_log" 60 "ready line from the interface"
ready=$(grep -m1 -oE 'jivelantern ready .*' "$stderr_log")
[[ $ready =~ version=3\.0\.130\  ]] || fail "the version did not come through the command bridge: $ready"
[[ $ready =~ local=http://127\.0\.0\.1:[0-9]+\  ]] || fail "no local server address in: $ready"
[[ $ready =~ ping=ok ]] || fail "the local server did not answer the page: $ready"
wait_for 'jivelantern screen=' "$stderr_log" 5 "line naming the screen shown"
screen=$(grep -m1 -oE 'jivelantern screen=.*' "$stderr_log")
[ "$screen" = 'jivelantern screen=agreement' ] || fail "a fresh data directory did not open on the agreement: $screen"

wait_for 'post-map fullscreen state: ' "$stderr_log" 10 "report from the full-screen watchdog"

# The first paint can lag well behind the ready line (a cold shader cache on a fresh machine), so
# take pictures until one shows the page: a blank or unstyled screen has only a few colours.
deadline=$((SECONDS + 30))
while :; do
  import -window root "$screenshot"
  last_shot=$screenshot
  colours=$(convert "$screenshot" -format %k info:)
  [ "$colours" -lt 100 ] || break
  [ "$SECONDS" -lt "$deadline" ] || fail "the screen still shows only $colours colours: the page did not render"
  sleep 0.5
done

check_no_errors
echo "window smoke test: $ready; screenshot $screenshot ($colours colours)"
