#!/bin/sh
# Times writing one XMP packet with `intakehub xmp --write` against exiftool, on the same clips, and the cost of a
# write into a large clip against a small one. Prints the measured times and their ratios.
#
#     Benchmarks/xmp-write.sh [PATH/TO/intakehub]
#
# Needs ffmpeg and exiftool; installs them with apt-get when they are missing.
set -eu

HOST=${1:-$(dirname "$0")/../build/bin/intakehub}
CLIPS=200
WORK=$(mktemp -d "${TMPDIR:-/tmp}/xmp-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

for tool in ffmpeg exiftool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        if [ "$(id -u)" -eq 0 ]; then apt-get install -y ffmpeg libimage-exiftool-perl; else sudo apt-get install -y ffmpeg libimage-exiftool-perl; fi
    fi
done

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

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

echo "write into $CLIPS clips: intakehub ${ours}s, exiftool ${theirs}s, ratio exiftool/intakehub $(ratio "$theirs" "$ours")"
echo "write into $(du -h "$WORK/large.mov" | cut -f1) clip: ${large}s; into a small clip: ${small}s; ratio $(ratio "$large" "$small")"
