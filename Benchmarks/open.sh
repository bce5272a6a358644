#!/bin/sh
# Times opening small clips of mixed formats through the library against other tools on the same files, each
# side in one process over all the files and with the files in the page cache:
#   - the first open of 2,000 clips, with no state records, against mediainfo (at most half its time);
#   - the second open, in a new process that finds the state records, against gst-discoverer-1.0 --use-cache on
#     a run that finds its own cache filled (no slower);
#   - the cost of a clip in a project of 10,000 against one of 1,000 (at most 1.3 times);
#   - the memory that one more restored importer takes (at most 32 KiB).
# A time is the least of several runs: other work on the machine only ever slows a run down. Prints the machine,
# the measured figures and their ratios; the exit status is 1 when a figure misses its bar.
#
#     Benchmarks/open.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/open-clips and the plug-ins (build/ by default). Needs ffmpeg, bc, mediainfo,
# gst-discoverer-1.0 and the GStreamer plug-ins that read these formats; installs them with apt-get when they are
# missing (as root).
set -eu

BUILD=${1:-$(dirname "$0")/../build}
OPEN="$BUILD/bin/open-clips"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/open-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages ffmpeg bc mediainfo gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
need_built "$OPEN"

# field NAME LINE: the value of NAME=VALUE in an open-clips line.
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
# expect WHAT WANTED FOUND: stops the run when a tool did not describe every file.
expect() {
    if [ "$2" -ne "$3" ]; then
        echo "open.sh: $1 described $3 of $2 files" >&2
        exit 1
    fi
}

# Clips of every kind that the FFmpeg importer, mediainfo and GStreamer's discoverer all read (GStreamer has no
# TIFF reader on Debian), four of each kind that differ in length or picture size.
echo "making 13,000 small clips of 15 formats"
mkdir -p "$WORK/kinds"
encode() { ffmpeg -nostdin -loglevel error "$@"; }
for seconds in 1 2 3 4; do
    size=$((120 + 40 * seconds))x$((90 + 30 * seconds))
    video="-f lavfi -i testsrc=size=$size:rate=25:duration=$seconds"
    audio="-f lavfi -i sine=frequency=$((220 * seconds)):duration=$seconds"
    still="-f lavfi -i testsrc=size=$size -frames:v 1"
    kind="$WORK/kinds/$seconds"
    # shellcheck disable=SC2086 # the inputs are several words each
    {
        encode $video $audio -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$kind.mp4"
        encode $video $audio -c:v mpeg4 -c:a pcm_s16le -shortest "$kind.mov"
        encode $video $audio -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a flac -shortest "$kind.mkv"
        encode $video $audio -c:v mjpeg -c:a pcm_s16le -shortest "$kind.avi"
        encode $video $audio -c:v mpeg2video -c:a mp2 -shortest "$kind.mpg"
        encode $video $audio -c:v mpeg2video -c:a mp2 -shortest "$kind.ts"
        encode $video $audio -c:v mpeg2video -c:a pcm_s16le -ar 48000 -shortest "$kind.mxf"
        encode $audio -c:a pcm_s16le "$kind.wav"
        encode $audio -c:a pcm_s16be "$kind.aiff"
        encode $audio -c:a libmp3lame "$kind.mp3"
        encode $audio -c:a aac "$kind.m4a"
        encode $audio -c:a flac "$kind.flac"
        encode $audio -c:a libvorbis "$kind.ogg"
        encode $still "$kind.png"
        encode $still "$kind.jpg"
    }
done

# clips COUNT FOLDER: COUNT clips, each a file of its own, the kinds taken in turn.
clips() {
    mkdir -p "$2"
    set -- "$1" "$2" "$WORK"/kinds/*
    count=$1
    folder=$2
    shift 2
    kinds=$#
    at=0
    for kind in "$@"; do
        names=""
        i=$at
        while [ "$i" -lt "$count" ]; do
            names="$names $folder/clip$(printf %05d "$i").${kind##*.}"
            i=$((i + kinds))
        done
        # shellcheck disable=SC2086 # one word a name
        tee $names <"$kind" >/dev/null
        at=$((at + 1))
    done
}
clips 2000 "$WORK/project"
clips 1000 "$WORK/small"
clips 10000 "$WORK/large"
# Every tool then reads files that are in the page cache, as the second open of a project does.
sync
cat "$WORK"/project/* "$WORK"/small/* "$WORK"/large/* >/dev/null

describe_machine
echo "clips: $(du -sh "$WORK/project" | cut -f1) in the project of 2000, $(du -sh "$WORK/large" | cut -f1) in the one of 10000"

# The first open: each run into a folder of its own that has no state records, after a run that brings the
# libraries into memory and fills the registry's record of the plug-ins, as any earlier run on the machine would
# have; each run starts from a copy of that registry (the copy is timed with the run). mediainfo, likewise, after
# one run that it does not count.
firstRun() {
    home=$(mktemp -d "$WORK/first-XXXXXX")
    cp -R "$WORK/warm/config" "$home/"
    INTAKEHUB_HOME=$home "$OPEN" "$@"
}
(
    export INTAKEHUB_HOME="$WORK/warm"
    timed "$OPEN" "$WORK/project" >/dev/null
)
ours=$(fastest 3 firstRun "$WORK/project")
first=$(cat "$WORK/output")
timed mediainfo "$WORK/project" >/dev/null
theirs=$(fastest 3 mediainfo "$WORK/project")
expect mediainfo 2000 "$(grep -c '^Complete name' "$WORK/output")"
r=$(ratio "$ours" "$theirs")
judge "$r" 0.5
echo "first open of 2000 clips: intakehub ${ours}s, mediainfo ${theirs}s; ratio $r, $verdict the bar of 0.5"
figure "first open of 2,000 clips, no state records" "$(short "$ours") s" "mediainfo $(short "$theirs") s" \
    "$(fraction "$r") of mediainfo's time" "at most 0.5"

# The second open, from the state records of the first, against the discoverer's run from its filled cache.
INTAKEHUB_HOME=$(find "$WORK" -maxdepth 1 -name 'first-*' | head -n 1)
export INTAKEHUB_HOME
ours=$(fastest 5 "$OPEN" "$WORK/project")
second=$(cat "$WORK/output")
export XDG_CACHE_HOME="$WORK/xdg"
timed gst-discoverer-1.0 --use-cache "$WORK/project" >/dev/null
expect gst-discoverer-1.0 2000 "$(grep -c '^Done discovering' "$WORK/output")"
theirs=$(fastest 5 gst-discoverer-1.0 --use-cache "$WORK/project")
expect "gst-discoverer-1.0 from its cache" 2000 "$(grep -c '^Done discovering' "$WORK/output")"
if grep -q 'error was encountered' "$WORK/output"; then
    echo "open.sh: gst-discoverer-1.0 failed on some clips: are its plug-ins installed?" >&2
    exit 1
fi
r=$(ratio "$ours" "$theirs")
judge "$r" 1
echo "second open of 2000 clips: intakehub ${ours}s, gst-discoverer-1.0 --use-cache ${theirs}s; ratio $r, $verdict the bar of 1"
figure "second open of the 2,000, from the state records, in a new process" "$(short "$ours") s" \
    "gst-discoverer-1.0 --use-cache, from its cache, $(short "$theirs") s" "$(fraction "$r") of its time" "at most 1"

# First opens of projects of two sizes, each the best of three runs into a state folder of its own; the time of
# the opens alone, without start-up and shutdown, which a larger project would spread over more clips.
perSmall=""
perLarge=""
for run in 1 2 3; do
    small=$(INTAKEHUB_HOME="$WORK/home-small-$run" "$OPEN" "$WORK/small")
    large=$(INTAKEHUB_HOME="$WORK/home-large-$run" "$OPEN" "$WORK/large")
    took=$(echo "scale=6; $(field seconds "$small") * 1000 / 1000" | bc -l)
    perSmall=$(least "${perSmall:-$took}" "$took")
    took=$(echo "scale=6; $(field seconds "$large") * 1000 / 10000" | bc -l)
    perLarge=$(least "${perLarge:-$took}" "$took")
done
r=$(ratio "$perLarge" "$perSmall")
judge "$r" 1.3
echo "first open of a clip: ${perLarge} ms in a project of 10000, ${perSmall} ms in one of 1000; ratio $r, $verdict the bar of 1.3"
figure "first open of a clip in a project of 10,000" "$(short "$perLarge") ms" \
    "the same in a project of 1,000 $(short "$perSmall") ms" "$(fraction "$r") times" "at most 1.3"

# 10,000 importers restored from their records and all held: how much the resident memory and the allocator's
# heap grew from the first to the last, a share of it for each; the larger of the two is judged.
restored=$(INTAKEHUB_HOME="$WORK/home-large-1" "$OPEN" "$WORK/large")
resident=$(($(field bytes "$restored") / 9999))
heap=$(($(field heap "$restored") / 9999))
bytes=$((resident > heap ? resident : heap))
judge "$bytes" 32768
echo "memory of a restored importer: $resident bytes resident, $heap bytes of heap (10000 held); $verdict the bar of 32768"
figure "memory that one more restored importer takes, 10,000 held" "$resident bytes resident, $heap of heap" "" \
    "$bytes bytes" "at most 32,768"
echo "seconds of the opens alone: first $(field seconds "$first"), second $(field seconds "$second")," \
    "10000 restored $(field seconds "$restored")"
exit $status
