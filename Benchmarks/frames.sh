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
# BUILD_DIR holds bin/read-frames and the plug-ins (build/ by default). Needs ffmpeg, bc and GNU time; installs them
# with apt-get when they are missing (as root).
set -eu

BUILD=${1:-$(dirname "$0")/../build}
READ="$BUILD/bin/read-frames"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/frames-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
RUNS=3
# The budget of the frame cache during the memory runs, in MiB.
BUDGET_MIB=256

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages ffmpeg bc time
need_built "$READ"

# field NAME: the value of NAME=VALUE in the line that read-frames printed last.
field() { tr ' ' '\n' <"$WORK/output" | sed -n "s/^$1=//p"; }
# peak COMMAND...: the peak resident memory of one run of the command, in bytes.
peak() {
    /usr/bin/time -f %M -o "$WORK/peak" "$@" >/dev/null 2>&1
    echo "$(cat "$WORK/peak") * 1024" | bc
}

describe_machine
echo "making the clips..."
clip() {
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$2" -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "$WORK/$1"
}
clip clip.mp4 24
clip long.mp4 72
cat "$WORK/clip.mp4" "$WORK/long.mp4" >/dev/null # into the page cache

ffmpeg_native=$(fastest "$RUNS" ffmpeg -v error -i "$WORK/clip.mp4" -f rawvideo -pix_fmt yuv420p -y /dev/null)
ours_native=$(fastest "$RUNS" "$READ" "$WORK/clip.mp4" native)
frames=$(field frames)
shared=$(field again_shared)
again=$(field again)
again_seconds=$(field again_seconds)
ffmpeg_bgra=$(fastest "$RUNS" ffmpeg -v error -i "$WORK/clip.mp4" -f rawvideo -pix_fmt bgra -y /dev/null)
ours_bgra=$(fastest "$RUNS" "$READ" "$WORK/clip.mp4" bgra)

native_ratio=$(ratio "$ours_native" "$ffmpeg_native")
judge "$native_ratio" 1.1
echo "all $frames frames, own format: ours ${ours_native}s, ffmpeg ${ffmpeg_native}s, ratio $native_ratio (bar 1.1): $verdict"
figure "all $frames frames of a 1080p H.264 clip, in its own YUV 4:2:0" "$(short "$ours_native") s" \
    "ffmpeg $(short "$ffmpeg_native") s" "$(fraction "$native_ratio") of ffmpeg's time" "at most 1.1"
bgra_ratio=$(ratio "$ours_bgra" "$ffmpeg_bgra")
judge "$bgra_ratio" 1.0
echo "all $frames frames, BGRA: ours ${ours_bgra}s, ffmpeg ${ffmpeg_bgra}s, ratio $bgra_ratio (bar 1.0): $verdict"
figure "the same frames in BGRA" "$(short "$ours_bgra") s" "ffmpeg $(short "$ffmpeg_bgra") s" \
    "$(fraction "$bgra_ratio") of ffmpeg's time" "at most 1"
judge "$((again - shared))" 0
echo "cache hits: $shared of $again frames read again were the frame already read, in ${again_seconds}s: $verdict"
figure "frames read again while the frame cache holds them" "$shared of $again the very frame read before" "" \
    "$((again - shared)) copied" "none copied"

budget=$((BUDGET_MIB * 1024 * 1024))
ffmpeg_peak=$(peak ffmpeg -v error -i "$WORK/long.mp4" -f rawvideo -pix_fmt yuv420p -y /dev/null)
short_peak=$(peak "$READ" "$WORK/clip.mp4" native "$BUDGET_MIB")
long_peak=$(peak "$READ" "$WORK/long.mp4" native "$BUDGET_MIB")
judge "$long_peak" "$((budget + ffmpeg_peak))"
echo "peak memory, cache budget ${BUDGET_MIB} MiB: ours $short_peak bytes (600 frames), $long_peak bytes" \
    "(1800 frames); budget plus ffmpeg's own peak $((budget + ffmpeg_peak)): $verdict"
figure "peak memory reading 1,800 frames with a $BUDGET_MIB MiB frame cache" "$((long_peak / 1000000)) MB" \
    "ffmpeg's own $((ffmpeg_peak / 1000000)) MB" \
    "$(fraction "$(ratio "$long_peak" "$((budget + ffmpeg_peak))")") of the budget and ffmpeg's own" "at most 1"
# However long the clip: three times the frames may not need more than a tenth more memory.
judge "$long_peak" "$(echo "$short_peak * 1.1" | bc)"
echo "peak memory of the long clip against the short one: ratio $(ratio "$long_peak" "$short_peak") (bar 1.1): $verdict"
figure "the same peak, 1,800 frames against 600" "$((long_peak / 1000000)) MB, $((short_peak / 1000000)) MB" "" \
    "$(fraction "$(ratio "$long_peak" "$short_peak")") times" "at most 1.1"
exit $status
