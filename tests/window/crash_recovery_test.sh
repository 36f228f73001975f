#!/usr/bin/env bash
# A kiosk killed mid-song comes back with its music: the real program in kiosk mode under a
# 1280x800 virtual X server, set up on a generated music folder by clicks and typing, plays an
# album; it is killed with SIGKILL once its saved session shows a song playing a little way in,
# and started again on the same data directory. With nobody at the screen, the second run must
# connect the folder by itself, resume the same queue at the same song and position (its console
# line), say so on the screen, show the main frame and play on from there: the next save it makes
# shows the same song further on, not from its start. Takes about a minute.
# Usage: crash_recovery_test.sh <jivelantern binary> <demo-library script> <screenshot folder>
set -euo pipefail

source "$(dirname "$0")/kiosk_steps.sh"
start_kiosk_test "$0" "$@"
session_file=$work/data/playback.json
position_file=$work/data/playback-position.json
killed_session=$work/killed-session.json

"$demo_library" "$work/music" >"$work/demo.log" 2>&1 || fail "the demo library could not be written: $(cat "$work/demo.log")"

# The saved session as a start loads it, as JSON (see saved_session.py); fails while there is no
# session.
saved_session=$(dirname "$0")/saved_session.py
loaded_session() {
  python3 "$saved_session" once "$session_file" "$position_file" 2>/dev/null
}

# One field of a session file (the session the killed run left unless another is named): queue
# (the song ids), index, song (the current one's id), position or playing; empty while there is
# no session.
session_field() {
  python3 - "${2:-$killed_session}" "$1" <<'PY' 2>/dev/null || true
import json, sys
session = json.load(open(sys.argv[1]))
queue, index = session["queue"], session["currentIndex"]
print({
    "queue": lambda: " ".join(song["id"] for song in queue),
    "index": lambda: str(index),
    "song": lambda: queue[index]["id"] if 0 <= index < len(queue) else "",
    "position": lambda: repr(session["position"]),
    "playing": lambda: str(session["playing"]).lower(),
}[sys.argv[2]]())
PY
}

# Keeps every version of the saved session (as loaded) while the program runs, as saves/N.json
# (0: the one found at the start), so that a save can be checked as it was written, however soon
# the next one replaces it.
keep_saves() {
  exec python3 "$saved_session" keep "$session_file" "$position_file" "$work/saves" "$pid"
}

# Kills the program at a moment its saved session shows a song playing a little way in, and keeps
# that session for the checks after the kill (see saved_session.py).
kill_when_playing_a_little_way_in() {
  python3 "$saved_session" kill-when-playing "$session_file" "$position_file" "$pid" 90 "$killed_session" ||
    fail "no song playing 1.5 s in within 90 s (session: $(loaded_session))"
  wait "$pid" 2>/dev/null || true
}

# ---- the first run: set up, play, kill ----

start_program "$binary"
accept_agreement
use_local_folder "$work/music"
play_fourth_album
kill_when_playing_a_little_way_in
queue=$(session_field queue)
index=$(session_field index)
song=$(session_field song)
position=$(session_field position)
[ -f "$work/data/running" ] || fail "a killed run left no marker of its unexpected stop"
cp "$stderr_log" "$work/first-run.log"

# ---- the second run ----

# No clicks from here on.
start_program "$binary"
keep_saves &
saves_pid=$!
trap 'window_cleanup "$saves_pid"' EXIT
wait_for 'jivelantern recovered ' "$stderr_log" 60 "line of the resumed session"
recovered=$(grep -m1 -oE 'jivelantern recovered .*' "$stderr_log")
queue_length=$(wc -w <<<"$queue")
expected="jivelantern recovered queue=$queue_length index=$index song=$song position=[0-9.]+ playing=true"
[[ $recovered =~ ^$expected$ ]] || fail "resumed '$recovered', expected '$expected'"
[[ $recovered =~ position=([0-9.]+) ]] &&
  python3 -c "import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 0.06)" "${BASH_REMATCH[1]}" "$position" ||
  fail "resumed at another position than $position s: $recovered"
wait_for 'jivelantern notice=Recovered after an unexpected stop$' "$stderr_log" 30 "recovery notice"

# The first save of the second run: the same queue and song, further on than where the first run
# stopped.
saved=$work/saves/1.json
deadline=$((SECONDS + 30))
until [ -f "$saved" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its first save"
  [ "$SECONDS" -lt "$deadline" ] || fail "no save of the resumed song within 30 s"
  sleep 0.1
done
[ "$(session_field song "$saved")" = "$song" ] || fail "the resumed run saved song $(session_field song "$saved"), not $song"
[ "$(session_field queue "$saved")" = "$queue" ] || fail "the resumed run saved queue '$(session_field queue "$saved")', not '$queue'"
[ "$(session_field playing "$saved")" = true ] || fail "the resumed song is not playing"
python3 -c "import sys; sys.exit(not float(sys.argv[2]) > float(sys.argv[1]))" "$position" "$(session_field position "$saved")" ||
  fail "the resumed song started over: saved at $(session_field position "$saved") s, stopped at $position s"
wait_screen main-frame-again 30 pixel_is 625 740 white

check_no_errors
echo "window crash recovery: queue of $queue_length resumed at song $song, $position s; screenshots in $shots"
