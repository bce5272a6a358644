#!/bin/sh
# Times opening small clips through the library against other tools on the same files, in one process each:
#   - the first open of 2,000 clips against mediainfo (at most half its time);
#   - the second open, in a new process that finds the state records, against gst-discoverer-1.0 --use-cache on
#     its second run, when its cache is warm (no slower);
#   - the cost of a clip in a project of 10,000 against one of 1,000 (at most 1.3 times);
#   - the memory that one more restored importer takes (at most 32 KiB).
# Prints the measured figures and their ratios; the exit status is 1 when a figure misses its bar.
#
#     Benchmarks/open.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/open-clips (build/ by default). Needs ffmpeg, mediainfo, gst-discoverer-1.0 and the
# GStreamer plug-ins that read MP4; installs them with apt-get when they are missing.
set -eu

BUILD=${1:-$(dirname "$0")/../build}
OPEN="$BUILD/bin/open-clips"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/open-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

missing=""
for package in ffmpeg bc mediainfo gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad gstreamer1.0-libav; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
if [ -n "$missing" ]; then
    # shellcheck disable=SC2086 # one word a package
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y --no-install-recommends $missing; else sudo apt-get install -y --no-install-recommends $missing; fi
fi
if [ ! -x "$OPEN" ]; then
    echo "open.sh: $OPEN is not built" >&2
    exit 1
fi

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
least() { if [ "$(echo "$1 < $2" | bc -l)" -eq 1 ]; then echo "$1"; else echo "$2"; fi; }
# fastest RUNS COMMAND...: the least wall time of RUNS runs of the command, in seconds; its output goes to
# $WORK/output. Other work on the machine only ever slows a run down.
fastest() {
    runs=$1
    shift
    best=""
    while [ "$runs" -gt 0 ]; do
        start=$(now)
        if ! "$@" >"$WORK/output" 2>"$WORK/errors"; then
            cat "$WORK/errors" >&2
            exit 1
        fi
        took=$(elapsed "$start" "$(now)")
        best=${best:-$took}
        best=$(least "$best" "$took")
        runs=$((runs - 1))
    done
    echo "$best"
}
# field NAME LINE: the value of NAME=VALUE in an open-clips line.
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
status=0
# verdict RATIO BAR: "within" when RATIO <= BAR, else "MISSED" (and the run fails).
verdict() {
    if [ "$(echo "$1 <= $2" | bc -l)" -eq 1 ]; then echo "within"; else echo "MISSED"; fi
}
check() { [ "$(echo "$1 <= $2" | bc -l)" -eq 1 ] || status=1; }

# copies COUNT FOLDER: COUNT copies of the clip, each a file of its own.
copies() {
    mkdir -p "$2"
    i=0
    while [ $i -lt "$1" ]; do
        cp "$WORK/clip.mp4" "$2/clip$i.mp4"
        i=$((i + 1))
    done
}

echo "making 13,000 small clips"
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$WORK/clip.mp4"
copies 2000 "$WORK/project"
copies 1000 "$WORK/small"
copies 10000 "$WORK/large"
# Every tool then reads files that are in the page cache, as the second open of a project does.
sync
cat "$WORK"/project/* "$WORK"/small/* "$WORK"/large/* >/dev/null

export INTAKEHUB_HOME="$WORK/home"
ours=$(fastest 1 "$OPEN" "$WORK/project")
first=$(cat "$WORK/output")
theirs=$(fastest 1 mediainfo "$WORK/project")
r=$(ratio "$ours" "$theirs")
check "$r" 0.5
echo "first open of 2000 clips: intakehub ${ours}s, mediainfo ${theirs}s; ratio $r, $(verdict "$r" 0.5) the bar of 0.5"

# The second open, and the second run of the peer, each the best of five.
ours=$(fastest 5 "$OPEN" "$WORK/project")
second=$(cat "$WORK/output")
export XDG_CACHE_HOME="$WORK/xdg"
described=$(gst-discoverer-1.0 --use-cache "$WORK/project" 2>&1 | grep -c "Width: 160" || true)
if [ "$described" -ne 2000 ]; then
    echo "open.sh: gst-discoverer-1.0 described $described of 2000 clips: are its plug-ins installed?" >&2
    exit 1
fi
theirs=$(fastest 5 gst-discoverer-1.0 --use-cache "$WORK/project")
r=$(ratio "$ours" "$theirs")
check "$r" 1
echo "second open of 2000 clips: intakehub ${ours}s, gst-discoverer-1.0 --use-cache ${theirs}s; ratio $r, $(verdict "$r" 1) the bar of 1"

# First opens, each the better of two runs into a state folder of its own; the time of the opens alone.
perSmall=""
perLarge=""
for run in 1 2; do
    export INTAKEHUB_HOME="$WORK/home-small-$run"
    small=$("$OPEN" "$WORK/small")
    export INTAKEHUB_HOME="$WORK/home-large-$run"
    large=$("$OPEN" "$WORK/large")
    took=$(echo "scale=6; $(field seconds "$small") * 1000 / 1000" | bc -l)
    perSmall=$(least "${perSmall:-$took}" "$took")
    took=$(echo "scale=6; $(field seconds "$large") * 1000 / 10000" | bc -l)
    perLarge=$(least "${perLarge:-$took}" "$took")
done
r=$(ratio "$perLarge" "$perSmall")
check "$r" 1.3
echo "first open of a clip: ${perLarge} ms in a project of 10000, ${perSmall} ms in one of 1000; ratio $r, $(verdict "$r" 1.3) the bar of 1.3"

restored=$("$OPEN" "$WORK/large")
bytes=$(( $(field bytes "$restored") / 9999 ))
check "$bytes" 32768
echo "memory of a restored importer: $bytes bytes (10000 held), $(verdict "$bytes" 32768) the bar of 32768"
echo "seconds of the opens alone: first $(field seconds "$first"), second $(field seconds "$second"), restored 10000 $(field seconds "$restored")"
exit $status
