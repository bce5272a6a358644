#!/bin/sh
# Times conforming 10 minutes of 44.1 kHz stereo AAC to 48 kHz with its peak file through the example host
# (`intakehub conform`) against ffmpeg decoding the same file through soxr at the same quality to a float file,
# both with the file in the page cache:
#   - the conform takes at most 1.1 times ffmpeg's time;
#   - an hour of the same audio needs no more than 16 MiB more peak memory than the ten minutes.
# Each conform runs in a cache folder of its own, so that nothing conformed before is found again. A time is the
# least of several runs: other work on the machine only ever slows a run down. Prints the machine, the measured
# figures and their ratios; the exit status is 1 when a figure misses its bar.
#
#     Benchmarks/conform.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/intakehub and the plug-ins (build/ by default). Needs ffmpeg, bc and GNU time; installs them
# with apt-get when they are missing (as root).
set -eu

BUILD=${1:-$(dirname "$0")/../build}
HOST="$BUILD/bin/intakehub"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/conform-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
RUNS=3
# The library conforms with soxr's high-quality filter (20 bits of precision), which is ffmpeg's default for soxr.
SOXR="aresample=48000:resampler=soxr:precision=20"

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages ffmpeg bc time
need_built "$HOST"

# fresh: an empty cache folder for the next conform.
fresh() {
    rm -rf "$WORK/home"
    mkdir "$WORK/home"
}
# peak_kib COMMAND...: the peak resident memory of one run, in KiB.
peak_kib() {
    /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>"$WORK/errors" || {
        cat "$WORK/errors" >&2
        exit 1
    }
    tail -n 1 "$WORK/peak"
}
# clip SECONDS NAME: SECONDS of a tone over noise, 44.1 kHz stereo AAC.
clip() {
    ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$1" \
        -f lavfi -i "anoisesrc=r=44100:a=0.1:d=$1" -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=0.7*c0" \
        -c:a aac -b:a 192k "$WORK/$2"
}

export INTAKEHUB_HOME="$WORK/home"
clip 600 ten.m4a
clip 3600 hour.m4a
cat "$WORK/ten.m4a" "$WORK/hour.m4a" >/dev/null

describe_machine
echo "decoder: $(ffmpeg -version | head -n 1)"
ffmpeg_time=$(fastest "$RUNS" ffmpeg -nostdin -v error -y -i "$WORK/ten.m4a" -af "$SOXR" -f f32le "$WORK/out.raw")
rm -f "$WORK/out.raw"
conform_time=$(BEFORE_EACH=fresh fastest "$RUNS" "$HOST" conform "$WORK/ten.m4a")
conform_ratio=$(ratio "$conform_time" "$ffmpeg_time")
echo "10 min 44.1 kHz AAC to 48 kHz: ffmpeg through soxr ${ffmpeg_time}s, conform with peaks ${conform_time}s," \
    "ratio $conform_ratio (bar 1.1)"
judge "$conform_ratio" 1.1
figure "10 minutes of 44.1 kHz AAC conformed to 48 kHz with its peak file" "$(short "$conform_time") s" \
    "ffmpeg's decode through soxr to a float file $(short "$ffmpeg_time") s" \
    "$(fraction "$conform_ratio") times ffmpeg's time" "at most 1.1"

fresh
ten_kib=$(peak_kib "$HOST" conform "$WORK/ten.m4a")
fresh
hour_kib=$(peak_kib "$HOST" conform "$WORK/hour.m4a")
grown_kib=$((hour_kib - ten_kib))
echo "peak memory: 10 min ${ten_kib} KiB, 1 hour ${hour_kib} KiB, ${grown_kib} KiB more (bar 16384 KiB)"
judge "$grown_kib" 16384
figure "memory of conforming an hour against ten minutes" "$grown_kib KiB more" "" "$grown_kib KiB" \
    "at most 16,384 KiB more"
exit $status
