#!/usr/bin/env bash
# A kiosk killed mid-song comes back with its music: the real program in kiosk mode under a
# 1280x800 virtual X server, set up on a generated music folder by clicks and typing, plays an
# album; it is killed with SIGKILL once its saved session shows a song playing a little way in,
# and started again on the same data directory. The second run must resume the same queue at the
# same song and position (its console line), say so on the screen, and play on from there: the
# next save it makes shows the same song further on, not from its start. Takes about a minute.
# Usage: crash_recovery_test.sh <jivelantern binary> <demo-library script> <screenshot folder>
set -euo pipefail

source "$(dirname "$0")/window_lib.sh"
source "$(dirname "$0")/kiosk_steps.sh"
run_on_virtual_screen "$0" "$@"

binary=$1
demo_library=$2
use_shot_folder "$3"
session_file=$work/data/playback.json

"$demo_library" "$work/music" >"$work/demo.log" 2>&1 || fail "the demo library could not be written: $(cat "$work/demo.log")"

# One field of the saved session: queue (the song ids), index, song (the current one's id), its
# duration, position or playing; empty while there is no session.
session_field() {
  python3 - "$session_file" "$1" <<'PY' 2>/dev/null || true
import json, sys
session = json.load(open(sys.argv[1]))
queue, index = session["queue"], session["currentIndex"]
print({
    "queue": lambda: " ".join(song["id"] for song in queue),
    "index": lambda: str(index),
    "song": lambda: queue[index]["id"] if 0 <= index < len(queue) else "",
    "position": lambda: repr(session["position"]),
    "duration": lambda: str(queue[index].get("duration", 0)) if 0 <= index < len(queue) else "0",
    "playing": lambda: str(session["playing"]).lower(),
}[sys.argv[2]]())
PY
}

# Waits (bounded) until the saved session passes the check.
wait_session() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before $what"
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within $seconds s (session: $(cat "$session_file" 2>/dev/null))"
    sleep 0.1
  done
}

# A song of 7 s or more plays and its saved position is 1.5 to 3.5 s in: the next save, 2 s
# further on, still falls in the same song.
playing_a_little_way_in() {
  [ "$(session_field playing)" = true ] && [ -n "$(session_field song)" ] &&
    python3 -c "import sys; sys.exit(not (1.5 <= float(sys.argv[1]) < 3.5 and float(sys.argv[2]) >= 7))" \
      "$(session_field position)" "$(session_field duration)"
}

# Kills the program at a moment its saved session passes the check: the program is stopped
# while the session is read, so that it cannot save anything newer before the kill.
kill_when() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while :; do
    kill -STOP "$pid"
    if "$@"; then
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null || true
      return 0
    fi
    kill -CONT "$pid"
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within $seconds s (session: $(cat "$session_file" 2>/dev/null))"
    sleep 0.1
  done
}

# ---- the first run: set up, play, kill ----

start_program "$binary"
accept_agreement
use_local_folder "$work/music"
play_fourth_album
kill_when "song playing 1.5 s in" 90 playing_a_little_way_in
queue=$(session_field queue)
index=$(session_field index)
song=$(session_field song)
position=$(session_field position)
[ -f "$work/data/running" ] || fail "a killed run left no marker of its unexpected stop"
cp "$stderr_log" "$work/first-run.log"

# ---- the second run ----

start_program "$binary"
wait_for 'jivelantern recovered ' "$stderr_log" 60 "line of the resumed session"
recovered=$(grep -m1 -oE 'jivelantern recovered .*' "$stderr_log")
queue_length=$(wc -w <<<"$queue")
expected="jivelantern recovered queue=$queue_length index=$index song=$song position=[0-9.]+ playing=true"
[[ $recovered =~ ^$expected$ ]] || fail "resumed '$recovered', expected '$expected'"
[[ $recovered =~ position=([0-9.]+) ]] &&
  python3 -c "import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 0.06)" "${BASH_REMATCH[1]}" "$position" ||
  fail "resumed at another position than $position s: $recovered"
wait_for 'jivelantern notice=Recovered after an unexpected stop$' "$stderr_log" 30 "recovery notice"
shoot recovered
# Every start asks for the music source again (the folder is filled in): "Start Listening".
wait_screen setup-again 30 pixel_is 640 645 accent
click 640 647

# The next save: the same queue and song, further on than where the first run stopped.
moved_on() { [ "$(session_field position)" != "$position" ] || [ "$(session_field song)" != "$song" ]; }
wait_session "save of the resumed song" 30 moved_on
[ "$(session_field song)" = "$song" ] || fail "the resumed run saved song $(session_field song), not $song"
[ "$(session_field queue)" = "$queue" ] || fail "the resumed run saved queue '$(session_field queue)', not '$queue'"
[ "$(session_field playing)" = true ] || fail "the resumed song is not playing"
python3 -c "import sys; sys.exit(not float(sys.argv[2]) > float(sys.argv[1]))" "$position" "$(session_field position)" ||
  fail "the resumed song started over: saved at $(session_field position) s, stopped at $position s"

check_no_errors
echo "window crash recovery: queue of $queue_length resumed at song $song, $position s; screenshots in $shots"
