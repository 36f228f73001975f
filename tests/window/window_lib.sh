# Shared by the window tests (sourced, not run): the virtual screen, the program under test with a
# fresh data directory, bounded waits on its standard error and failure reports.
#
# A test script calls run_on_virtual_screen "$0" "$@" first, then start_program BINARY.

# Re-runs the calling script under a 1280x800 virtual screen with a private session bus (no
# leftover autolaunched bus), which keeps the test off the user's desktop.
run_on_virtual_screen() {
  local script=$1
  shift
  if [ -z "${JL_WINDOW_DISPLAY_READY:-}" ]; then
    rm -rf "$work"
    exec env JL_WINDOW_DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1280x800x24" \
      dbus-run-session -- bash "$script" "$@"
  fi
}

work=$(mktemp -d)
pid=""
stdout_log=$work/stdout.log
stderr_log=$work/stderr.log
# The newest screenshot, named in failure reports.
last_shot=""

# Stops the program and, when given, other background jobs of the test.
window_cleanup() {
  local job
  for job in "$pid" "$@"; do
    if [ -n "$job" ] && kill -0 "$job" 2>/dev/null; then
      kill "$job"
      wait "$job" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap window_cleanup EXIT

fail() {
  echo "window test: $*" >&2
  echo "--- standard output:" >&2
  cat "$stdout_log" >&2
  echo "--- standard error:" >&2
  cat "$stderr_log" >&2
  [ -z "$last_shot" ] || echo "--- last screenshot: $last_shot" >&2
  exit 1
}

# Starts the program in kiosk mode with a fresh data directory.
start_program() {
  JIVELANTERN_DATA_DIR=$work/data "$1" --kiosk >"$stdout_log" 2>"$stderr_log" &
  pid=$!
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

# Fails when the page or the shell reported an error.
check_no_errors() {
  # Refused scripts, styles or requests (CSP, CORS) and uncaught exceptions are console errors.
  if grep -E 'CONSOLE ([A-Z]+ )?ERROR|Refused to' "$stderr_log" "$stdout_log"; then
    fail "the page reported errors"
  fi
  if grep -E 'failed to load|web process (crashed|exceeded)' "$stderr_log"; then
    fail "the shell reported a failure"
  fi
}
