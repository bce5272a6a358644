#!/bin/sh
# Times a 1,200-point overview of one conformed hour of 48 kHz stereo AAC through the example host
# (`intakehub waveform`: start-up, open, the conformed files found again, the waveform and its summary) against ffmpeg
# decoding the same hour, both with the files in the page cache:
#   - the overview takes at most a fiftieth of ffmpeg's decode;
#   - it needs at most 16 MiB of memory: the peak resident memory of the run, less that of `intakehub info` on the
#     same file (the same start-up, plug-ins and open, without the waveform).
# The same run drawing its picture as well is timed too, for information: the PNG encoder of the example host takes
# longer than the waveform.
# The hour is conformed once before the runs, which then find it again, as an application does once a clip is in its
# project. A time is the least of several runs: other work on the machine only ever slows a run down. Prints the
# machine, the measured figures and their ratio; the exit status is 1 when a figure misses its bar.
#
#     Benchmarks/waveform.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/intakehub and the plug-ins (build/ by default). Needs ffmpeg, bc and GNU time; installs them
# with apt-get when they are missing (as root).
set -eu

BUILD=${1:-$(dirname "$0")/../build}
HOST="$BUILD/bin/intakehub"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/waveform-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
RUNS=5

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages ffmpeg bc time
need_built "$HOST"

# peak_kib COMMAND...: the peak resident memory of one run, in KiB.
peak_kib() {
    /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>"$WORK/errors" || {
        cat "$WORK/errors" >&2
        exit 1
    }
    tail -n 1 "$WORK/peak"
}

export INTAKEHUB_HOME="$WORK/home"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3600" \
    -f lavfi -i "anoisesrc=r=48000:a=0.1:d=3600" -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=0.7*c0" \
    -c:a aac -b:a 192k "$WORK/hour.m4a"
"$HOST" conform "$WORK/hour.m4a" >/dev/null
# The clip and its conformed files into the page cache.
cat "$WORK/hour.m4a" >/dev/null
find "$WORK/home" -type f -exec cat {} + >/dev/null

describe_machine
echo "decoder: $(ffmpeg -version | head -n 1)"
ffmpeg_time=$(fastest "$RUNS" ffmpeg -nostdin -v error -y -i "$WORK/hour.m4a" -f null -)
waveform_time=$(fastest "$RUNS" "$HOST" waveform "$WORK/hour.m4a" --points 1200)
waveform_ratio=$(ratio "$waveform_time" "$ffmpeg_time")
judge "$waveform_ratio" 0.02
echo "1 hour of 48 kHz stereo AAC: ffmpeg's decode ${ffmpeg_time}s, 1,200-point overview ${waveform_time}s," \
    "ratio $waveform_ratio (bar 0.02, $verdict)"
figure "a 1,200-point overview of a conformed hour of 48 kHz stereo AAC, found again" "$(short "$waveform_time") s" \
    "ffmpeg's decode of the hour $(short "$ffmpeg_time") s" "$(fraction "$waveform_ratio") of ffmpeg's time" \
    "at most 0.02"
picture_time=$(fastest "$RUNS" "$HOST" waveform "$WORK/hour.m4a" --points 1200 -o "$WORK/hour.png")
echo "the same overview drawn into a PNG picture: ${picture_time}s"

info_kib=$(peak_kib "$HOST" info "$WORK/hour.m4a")
waveform_kib=$(peak_kib "$HOST" waveform "$WORK/hour.m4a" --points 1200)
overview_kib=$((waveform_kib - info_kib))
judge "$overview_kib" 16384
echo "peak memory: info ${info_kib} KiB, overview ${waveform_kib} KiB, ${overview_kib} KiB for the overview" \
    "(bar 16384 KiB, $verdict)"
figure "memory of that overview, beyond opening the file" "$overview_kib KiB" "" "$overview_kib KiB" \
    "at most 16,384 KiB"
exit $status
