#!/bin/sh
# Times copying 1 GiB of media through the example host (`intakehub copy`, which opens the clip and copies it with
# the library's file copier) against `cp` copying the same file, both with the source in the page cache:
#   - the copy takes at most 1.1 times the time of `cp`, and at most 1.1 times that of `cp` followed by a flush of
#     the copy to the disk: the library's copier makes its copy durable before it gives it the destination's name,
#     so that a crash can never leave a half file under that name, and `cp` is timed doing the same work too;
#   - the copy is byte for byte the source;
#   - the copier's memory does not grow with the file: its peak is within 16 MiB of the peak of copying 64 MiB.
# A time is the least of several runs: other work on the machine only ever slows a run down. Before each run the
# previous copy is removed and the disk is flushed. Prints the machine, the measured figures and their ratios; the
# exit status is 1 when a figure misses its bar.
#
#     Benchmarks/copy.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/intakehub and the plug-ins (build/ by default). Needs ffmpeg, bc and GNU time; installs them
# with apt-get when they are missing (as root).
set -eu

BUILD=${1:-$(dirname "$0")/../build}
HOST="$BUILD/bin/intakehub"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/copy-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
RUNS=3

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages ffmpeg bc time
need_built "$HOST"
export INTAKEHUB_HOME="$WORK/home"

# clip NAME FRAMES: uncompressed 1080p video, 3 MiB a frame, so that the file is as large as asked.
clip() {
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$2" -c:v rawvideo -pix_fmt yuv420p \
        "$WORK/$1"
}
# peak_kib COMMAND...: the peak resident memory of one run, in KiB.
peak_kib() {
    /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>"$WORK/errors" || {
        cat "$WORK/errors" >&2
        exit 1
    }
    cat "$WORK/peak"
}
cp_durable() { cp "$1" "$2" && sync "$2"; }
settle() {
    rm -f "$WORK/copy.avi"
    sync
}

describe_machine
echo "making the clips..."
clip clip.avi 346 # 1 GiB and a little more
clip small.avi 22  # 64 MiB and a little more
size=$(stat -c %s "$WORK/clip.avi")
cat "$WORK/clip.avi" >/dev/null # into the page cache
# The host opens the clips once first, so that every timed run finds its clip's state record as an editor would.
"$HOST" info "$WORK/clip.avi" "$WORK/small.avi" >/dev/null

BEFORE_EACH=settle
cp_alone=$(fastest "$RUNS" cp "$WORK/clip.avi" "$WORK/copy.avi")
cp_synced=$(fastest "$RUNS" cp_durable "$WORK/clip.avi" "$WORK/copy.avi")
ours=$(fastest "$RUNS" "$HOST" copy "$WORK/clip.avi" "$WORK/copy.avi")
if cmp -s "$WORK/clip.avi" "$WORK/copy.avi"; then identical=0; else identical=1; fi

# The bar set for copying is against `cp` alone, which leaves its copy in the page cache; `cp` followed by a flush
# does the work that the copier does, and shows what the flush costs.
alone_ratio=$(ratio "$ours" "$cp_alone")
judge "$alone_ratio" 1.1
echo "copying $size bytes: ours ${ours}s, cp alone ${cp_alone}s, ratio $alone_ratio (bar 1.1): $verdict"
figure "a 1 GiB file copied, durable before it takes its name" "$(short "$ours") s" "\`cp\` $(short "$cp_alone") s" \
    "$(fraction "$alone_ratio") times \`cp\`'s time" "at most 1.1 times \`cp\`"
copy_ratio=$(ratio "$ours" "$cp_synced")
judge "$copy_ratio" 1.1
echo "copying $size bytes: ours ${ours}s, cp and flush ${cp_synced}s, ratio $copy_ratio (bar 1.1): $verdict"
figure "the same copy against \`cp\` and \`sync\`, as durable" "$(short "$ours") s" \
    "\`cp\` and \`sync\` $(short "$cp_synced") s" "$(fraction "$copy_ratio") of their time" "at most 1.1"
judge "$identical" 0
echo "the copy is byte for byte the source: $verdict"
figure "that copy against its source" "$(if [ "$identical" -eq 0 ]; then echo identical; else echo different; fi)" \
    "\`cmp\`" "" "byte for byte"

settle
small_peak=$(peak_kib "$HOST" copy "$WORK/small.avi" "$WORK/copy.avi")
settle
large_peak=$(peak_kib "$HOST" copy "$WORK/clip.avi" "$WORK/copy.avi")
judge "$large_peak" "$((small_peak + 16384))"
echo "peak memory: $large_peak KiB copying 1 GiB, $small_peak KiB copying 64 MiB (bar: 16384 KiB more): $verdict"
figure "peak memory of copying 1 GiB against 64 MiB" "$large_peak KiB, $small_peak KiB" "" \
    "$((large_peak - small_peak)) KiB more" "at most 16,384 KiB more"
exit $status
