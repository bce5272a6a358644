#!/bin/sh
# Times reading every frame of 600 frames of 1080p H.264 through the library against ffmpeg decoding the same file,
# both with the file in the page cache:
#   - in the file's own format (planar YUV 4:2:0): at most 1.1 times ffmpeg's time;
#   - in 8-bit BGRA: no more than ffmpeg's time converting to BGRA;
#   - a frame read again while the frame cache holds it is the very frame read before (no pixels copied);
#   - the peak memory stays within the frame cache's budget plus what ffmpeg itself needs to decode the clip, and
#     a clip three times as long needs no more.
# A time is the least of several runs: other work on the machine only ever slows a run down. Prints the machine,
# the measured figures and their ratios; the exit status is 1 when a figure misses its bar.
#
#     Benchmarks/frames.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/read-frames and the plug-ins (build/ by default). Needs ffmpeg, bc and GNU time.
set -eu

BUILD=${1:-$(dirname "$0")/../build}
READ="$BUILD/bin/read-frames"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/frames-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
RUNS=3
# The budget of the frame cache during the memory runs, in MiB.
BUDGET_MIB=256

for tool in ffmpeg bc /usr/bin/time; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "frames.sh: needs $tool (Debian packages ffmpeg, bc, time)" >&2
        exit 1
    fi
done
if [ ! -x "$READ" ]; then
    echo "frames.sh: $READ is not built" >&2
    exit 1
fi

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
least() { if [ "$(echo "$1 < $2" | bc -l)" -eq 1 ]; then echo "$1"; else echo "$2"; fi; }
# timed COMMAND...: the wall time of one run of the command, in seconds; its output goes to $WORK/output.
timed() {
    start=$(now)
    if ! "$@" >"$WORK/output" 2>"$WORK/errors"; then
        cat "$WORK/errors" >&2
        exit 1
    fi
    elapsed "$start" "$(now)"
}
# fastest COMMAND...: the least wall time of $RUNS runs of the command; the output is the last run's.
fastest() {
    runs=$RUNS
    best=""
    while [ "$runs" -gt 0 ]; do
        took=$(timed "$@")
        best=$(least "${best:-$took}" "$took")
        runs=$((runs - 1))
    done
    echo "$best"
}
# field NAME: the value of NAME=VALUE in the line that read-frames printed last.
field() { tr ' ' '\n' <"$WORK/output" | sed -n "s/^$1=//p"; }
# peak COMMAND...: the peak resident memory of one run of the command, in bytes.
peak() {
    /usr/bin/time -f %M -o "$WORK/peak" "$@" >/dev/null 2>&1
    echo "$(cat "$WORK/peak") * 1024" | bc
}
status=0
# judge FIGURE BAR: sets verdict to "within" when FIGURE <= BAR, else to "MISSED", and then the run fails.
judge() {
    if [ "$(echo "$1 <= $2" | bc -l)" -eq 1 ]; then verdict=within; else
        verdict=MISSED
        status=1
    fi
}

echo "machine: $(nproc) cores, $(sed -n 's/^model name\t*: //p' /proc/cpuinfo | head -1)"
echo "making the clips..."
clip() {
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$2" -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "$WORK/$1"
}
clip clip.mp4 24
clip long.mp4 72
cat "$WORK/clip.mp4" "$WORK/long.mp4" >/dev/null # into the page cache

ffmpeg_native=$(fastest ffmpeg -v error -i "$WORK/clip.mp4" -f rawvideo -pix_fmt yuv420p -y /dev/null)
ours_native=$(fastest "$READ" "$WORK/clip.mp4" native)
frames=$(field frames)
shared=$(field again_shared)
again=$(field again)
again_seconds=$(field again_seconds)
ffmpeg_bgra=$(fastest ffmpeg -v error -i "$WORK/clip.mp4" -f rawvideo -pix_fmt bgra -y /dev/null)
ours_bgra=$(fastest "$READ" "$WORK/clip.mp4" bgra)

native_ratio=$(ratio "$ours_native" "$ffmpeg_native")
judge "$native_ratio" 1.1
echo "all $frames frames, own format: ours ${ours_native}s, ffmpeg ${ffmpeg_native}s, ratio $native_ratio (bar 1.1): $verdict"
bgra_ratio=$(ratio "$ours_bgra" "$ffmpeg_bgra")
judge "$bgra_ratio" 1.0
echo "all $frames frames, BGRA: ours ${ours_bgra}s, ffmpeg ${ffmpeg_bgra}s, ratio $bgra_ratio (bar 1.0): $verdict"
judge "$((again - shared))" 0
echo "cache hits: $shared of $again frames read again were the frame already read, in ${again_seconds}s: $verdict"

budget=$((BUDGET_MIB * 1024 * 1024))
ffmpeg_peak=$(peak ffmpeg -v error -i "$WORK/long.mp4" -f rawvideo -pix_fmt yuv420p -y /dev/null)
short_peak=$(peak "$READ" "$WORK/clip.mp4" native "$BUDGET_MIB")
long_peak=$(peak "$READ" "$WORK/long.mp4" native "$BUDGET_MIB")
judge "$long_peak" "$((budget + ffmpeg_peak))"
echo "peak memory, cache budget ${BUDGET_MIB} MiB: ours $short_peak bytes (600 frames), $long_peak bytes" \
    "(1800 frames); budget plus ffmpeg's own peak $((budget + ffmpeg_peak)): $verdict"
# However long the clip: three times the frames may not need more than a tenth more memory.
judge "$long_peak" "$(echo "$short_peak * 1.1" | bc)"
echo "peak memory of the long clip against the short one: ratio $(ratio "$long_peak" "$short_peak") (bar 1.1): $verdict"
exit $status
