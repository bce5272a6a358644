#!/bin/sh
# Times writing one XMP packet with `intakehub xmp --write` against exiftool, on the same clips, and the cost of a
# write into a large clip against a small one:
#   - writing into 200 small clips takes at most half of exiftool's time;
#   - a write into a 1 GiB clip takes at most twice as long as one into a small clip.
# Prints the measured times and their ratios; the exit status is 1 when a figure misses its bar.
#
#     Benchmarks/xmp-write.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/intakehub and the plug-ins (build/ by default). Needs ffmpeg, exiftool and bc; installs them
# with apt-get when they are missing (as root).
set -eu

BUILD=${1:-$(dirname "$0")/../build}
HOST="$BUILD/bin/intakehub"
CLIPS=200
WORK=$(mktemp -d "${TMPDIR:-/tmp}/xmp-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages ffmpeg libimage-exiftool-perl bc
need_built "$HOST"

cat >"$WORK/title.xmp" <<'PACKET'
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">Benchmark title</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>
PACKET

echo "making $CLIPS small clips and a 1 GiB clip"
mkdir -p "$WORK/ours" "$WORK/theirs"
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -t 2 -pix_fmt yuv420p "$WORK/small.mp4"
i=0
while [ $i -lt $CLIPS ]; do
    cp "$WORK/small.mp4" "$WORK/ours/clip$i.mp4"
    cp "$WORK/small.mp4" "$WORK/theirs/clip$i.mp4"
    i=$((i + 1))
done
# Uncompressed frames make a large movie quickly; the small one is the same kind of movie.
ffmpeg -loglevel error -f lavfi -i testsrc=size=1280x720:rate=25 -frames:v 583 -c:v rawvideo -pix_fmt uyvy422 \
    "$WORK/large.mov"
ffmpeg -loglevel error -f lavfi -i testsrc=size=1280x720:rate=25 -frames:v 2 -c:v rawvideo -pix_fmt uyvy422 \
    "$WORK/small.mov"
export INTAKEHUB_HOME="$WORK/home"
# Fixtures that ffmpeg has just written are still dirty in the page cache; a write that syncs the file would
# otherwise pay for flushing them. Media on a user's disk is clean.
sync

start=$(now)
"$HOST" xmp --write "$WORK/title.xmp" "$WORK"/ours/*.mp4
ours=$(elapsed "$start" "$(now)")

start=$(now)
exiftool -q -overwrite_original -XMP-dc:Title="Benchmark title" "$WORK"/theirs/*.mp4
theirs=$(elapsed "$start" "$(now)")

start=$(now)
"$HOST" xmp --write "$WORK/title.xmp" "$WORK/large.mov"
large=$(elapsed "$start" "$(now)")
start=$(now)
"$HOST" xmp --write "$WORK/title.xmp" "$WORK/small.mov"
small=$(elapsed "$start" "$(now)")

r=$(ratio "$ours" "$theirs")
judge "$r" 0.5
echo "write into $CLIPS clips: intakehub ${ours}s, exiftool ${theirs}s, ratio $r (bar 0.5): $verdict"
figure "an XMP packet written into $CLIPS small MP4 clips" "$(short "$ours") s" "exiftool $(short "$theirs") s" \
    "$(fraction "$r") of exiftool's time" "at most 0.5"
size=$(printf '%.2g GiB' "$(echo "$(stat -c %s "$WORK/large.mov") / 1073741824" | bc -l)")
r=$(ratio "$large" "$small")
judge "$r" 2
echo "write into $size clip: ${large}s; into a small clip: ${small}s; ratio $r (bar 2): $verdict"
figure "an XMP packet written into a $size MOV clip" "$(short "$large") s" \
    "the same into a small clip $(short "$small") s" "$(fraction "$r") times" "at most 2"
exit $status
