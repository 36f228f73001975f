"""The kiosk's saved playback session as a start loads it, read from outside while it runs.

The session lives in two files: the whole session, and the position saved alone while its song
is the current one. A save of the whole session renames the new file over the old one and then
removes the position file. A reader that took the session first could pair the old session with
a position file already gone, and see the old song back at the position of its last whole save,
as if it had started over; so the position file is read first. Whatever save then comes between
the two reads, the pair read is one a start would load too.

  saved_session.py once SESSION POSITION
      prints the session (JSON, keys sorted); fails while there is none
  saved_session.py keep SESSION POSITION FOLDER PID
      while process PID lives, writes every version of the session to FOLDER as N.json
      (0: the one found at the start, empty when there was none); one process polling every
      20 ms, so that a save is kept even when the next one replaces it within a second or two
      on a loaded machine
  saved_session.py kill-when-playing SESSION POSITION PID SECONDS OUT
      kills process PID at a moment its session shows a song playing 1.5 s in or more and 3.5 s
      or more before its end (the next save, 2 s further on, still falls in the same song), and
      writes that session to OUT; the process stands stopped while each look reads the files,
      so that it cannot save anything newer before the kill. Fails after SECONDS without one.
"""

import json
import os
import signal
import sys
import time


def read_json(path):
    """The file's JSON, or None when it is missing (a save may remove it at any moment)."""
    try:
        with open(path) as file:
            return json.load(file)
    except FileNotFoundError:
        return None


def loaded(session_file, position_file):
    """The session with the position saved alone applied while its song is current, or None."""
    position = read_json(position_file)
    session = read_json(session_file)
    if session is None:
        return None
    queue, index = session["queue"], session["currentIndex"]
    if position and position["currentIndex"] == index and 0 <= index < len(queue) and position["songId"] == queue[index]["id"]:
        session["position"] = position["position"]
    return session


def text(session):
    """The session as the files compared and kept hold it: JSON with its keys sorted."""
    return json.dumps(session, sort_keys=True)


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def keep(session_file, position_file, folder, pid):
    os.makedirs(folder, exist_ok=True)
    first = loaded(session_file, position_file)
    last = text(first) if first is not None else None
    count = 0
    with open(os.path.join(folder, "0.json"), "w") as file:
        file.write(f"{last}\n" if last else "")
    while alive(pid):
        found = loaded(session_file, position_file)
        session = text(found) if found is not None else None
        if session is not None and session != last:
            count += 1
            with open(os.path.join(folder, f"{count}.json"), "w") as file:
                file.write(f"{session}\n")
            last = session
        time.sleep(0.02)


def playing_a_little_way_in(session):
    queue, index, position = session["queue"], session["currentIndex"], session["position"]
    duration = queue[index].get("duration", 0) if 0 <= index < len(queue) else 0
    return session["playing"] is True and 1.5 <= position <= duration - 3.5


def kill_when_playing(session_file, position_file, pid, seconds, out):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        os.kill(pid, signal.SIGSTOP)
        session = loaded(session_file, position_file)
        if session is not None and playing_a_little_way_in(session):
            os.kill(pid, signal.SIGKILL)
            with open(out, "w") as file:
                file.write(f"{text(session)}\n")
            return True
        os.kill(pid, signal.SIGCONT)
        time.sleep(0.02)
    return False


if __name__ == "__main__":
    mode, session_path, position_path = sys.argv[1:4]
    if mode == "once":
        found = loaded(session_path, position_path)
        if found is None:
            sys.exit(1)
        print(text(found))
    elif mode == "kill-when-playing":
        pid, seconds, out = int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
        sys.exit(0 if kill_when_playing(session_path, position_path, pid, seconds, out) else 1)
    else:
        keep(session_path, position_path, sys.argv[4], int(sys.argv[5]))
