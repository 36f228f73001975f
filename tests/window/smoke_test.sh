#!/usr/bin/env bash
# Window smoke test: starts the real program in kiosk mode under a virtual X server with a fresh
# data directory, waits for the interface's ready line, checks it (version from the command bridge,
# local server address, ping answered), checks that the page reported no error, waits for the
# full-screen watchdog's report, and takes a screenshot.
# Usage: smoke_test.sh <jivelantern binary> <screenshot.png>
set -euo pipefail

if [ -z "${JL_SMOKE_DISPLAY_READY:-}" ]; then
  # A virtual screen and a private session bus (no leftover autolaunched bus) keep the test off
  # the user's desktop.
  exec env JL_SMOKE_DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- bash "$0" "$@"
fi

binary=$1
screenshot=$2
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

stdout_log=$work/stdout.log
stderr_log=$work/stderr.log
fail() {
  echo "window smoke test: $*" >&2
  echo "--- standard output:" >&2
  cat "$stdout_log" >&2
  echo "--- standard error:" >&2
  cat "$stderr_log" >&2
  exit 1
}

# Waits (bounded) until the pattern appears in the file, or fails.
wait_for() {
  local pattern=$1 file=$2 seconds=$3 what=$4
  local deadline=$((SECONDS + seconds))
  until grep -qE "$pattern" "$file"; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before $what"
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within $seconds s"
    sleep 0.2
  done
}

JIVELANTERN_DATA_DIR=$work/data "$binary" --kiosk >"$stdout_log" 2>"$stderr_log" &
pid=$!

wait_for 'jivelantern ready' "$stderr_log" 60 "ready line from the interface"
ready=$(grep -m1 -oE 'jivelantern ready .*' "$stderr_log")
[[ $ready =~ version=3\.0\.130\  ]] || fail "the version did not come through the command bridge: $ready"
[[ $ready =~ local=http://127\.0\.0\.1:[0-9]+\  ]] || fail "no local server address in: $ready"
[[ $ready =~ ping=ok ]] || fail "the local server did not answer the page: $ready"

wait_for 'post-map fullscreen state: ' "$stderr_log" 10 "report from the full-screen watchdog"

# The first paint can lag well behind the ready line (a cold shader cache on a fresh machine), so
# take pictures until one shows the page: a blank or unstyled screen has only a few colours.
deadline=$((SECONDS + 30))
while :; do
  import -window root "$screenshot"
  colours=$(convert "$screenshot" -format %k info:)
  [ "$colours" -lt 100 ] || break
  [ "$SECONDS" -lt "$deadline" ] || fail "the screen still shows only $colours colours: the page did not render"
  sleep 0.5
done

# Refused scripts, styles or requests (CSP, CORS) and uncaught exceptions are console errors.
if grep -E 'CONSOLE ([A-Z]+ )?ERROR|Refused to' "$stderr_log" "$stdout_log"; then
  fail "the page reported errors"
fi
if grep -E 'failed to load|web process (crashed|exceeded)' "$stderr_log"; then
  fail "the shell reported a failure"
fi
echo "window smoke test: $ready; screenshot $screenshot ($colours colours)"
