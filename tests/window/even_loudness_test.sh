#!/usr/bin/env bash
# Window check of even loudness in the kiosk's own web engine: two songs of the same tone, one
# tagged with a track gain of 0 dB and one with -8 dB, played in order with Options > Playback >
# Even loudness on "Track". The page prints the level at its analyser (after the gain stage) once
# a second (JIVELANTERN_AUDIO_LEVELS); the -8 dB song must sound 8 dB quieter, within 3 dB: the
# engine's readings of the same build ranged 7.5-10.1 dB, and a missing gain stage gives about 0.
# Driven like a person at the screen, as the kiosk run test is. Takes about a minute.
# Usage: even_loudness_test.sh <jivelantern binary> <screenshot folder>
set -euo pipefail

source "$(dirname "$0")/kiosk_steps.sh"
run_on_virtual_screen "$0" "$@"
binary=$1
use_shot_folder "$2"

# A 997 Hz tone with peaks at 0.3 for 12 s, tagged as song number $2 of the album "Even".
write_tone() {
  local title=$1 track=$2 gain=$3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*997*t):s=44100:d=12" -ac 2 \
    -c:a flac -metadata title="$title" -metadata album=Even -metadata artist=Tones \
    -metadata track="$track" -metadata REPLAYGAIN_TRACK_GAIN="$gain dB" -metadata REPLAYGAIN_TRACK_PEAK=0.3 \
    "$work/music/$track $title.flac"
}
mkdir -p "$work/music"
write_tone Plain 1 0.00
write_tone Quieter 2 -8.00

export JIVELANTERN_AUDIO_LEVELS=1
start_program "$binary"

accept_agreement
# Options, the Playback group, Even loudness on "Track"; back to the set-up.
click 640 415
wait_screen options 30 pixel_is 111 227 accent
click 783 280
wait_screen playback 30 pixel_is 560 239 accent
click 352 533
sleep 0.5
shoot loudness-track
click 119 34
sleep 0.5
click 119 34
wait_screen setup-again 30 pixel_is 550 278 accent

# The folder, its first scan, the album and "Play Now".
click 640 321
wait_screen local-library 30 pixel_is 640 645 accent
click 577 499
sleep 0.3
xdotool type --delay 20 "$work/music"
xdotool key Return
wait_for 'scanned 2 songs, 1 albums' "$stderr_log" 60 "first scan of the two songs"
wait_screen main-frame 30 pixel_is 625 740 white
click 546 28
# The only album's tile, tapped until its page (its accent "Play Now") shows.
album_open() {
  pixel_is 680 334 accent && return 0
  click 390 235
  return 1
}
wait_screen album 30 album_open
click 636 334

# Each song's level: the median of its lines after its first second.
wait_for 'audio-level title=Quieter' "$stderr_log" 60 "level line of the second song"
sleep 8
level_of() {
  grep -oE "audio-level title=$1 db=-?[0-9.]+" "$stderr_log" | sed 's/.*db=//' | tail -n +2 | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print v[int((NR + 1) / 2)] }'
}
plain=$(level_of Plain) || fail "no level lines of the 0 dB song"
quieter=$(level_of Quieter) || fail "no level lines of the -8 dB song"
difference=$(awk -v a="$plain" -v b="$quieter" 'BEGIN { printf "%.1f", a - b }')
shoot playing
awk -v a="$plain" 'BEGIN { exit !(a > -40) }' || fail "the 0 dB song was not heard at the analyser ($plain dB)"
awk -v d="$difference" 'BEGIN { exit !(d > 5 && d < 11) }' ||
  fail "the -8 dB song played $difference dB quieter ($plain dB against $quieter dB), not 8"
check_no_errors
echo "window even loudness: 0 dB song at $plain dB, -8 dB song at $quieter dB: $difference dB quieter"
