#!/usr/bin/env bash
# The main job, shown through the example host: the importer plug-ins that were loaded, what the library reads of a
# short clip made with ffmpeg, a frame of it written as a picture (beside the build's bin/ folder, as demo-frame.png),
# XMP written into the clip and read back, then the clip's audio conformed and its waveform drawn (beside the frame,
# as demo-waveform.png).
set -euo pipefail
host=$1

echo "== the importer plug-ins"
"$host" console ML.DumpImporterList x

work=$(mktemp -d "${TMPDIR:-/tmp}/intakehub-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The clip's sound swells from silence to 0.8 of full scale and fades again, so that its waveform has a shape to show.
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
    -f lavfi -i "aevalsrc=0.8*sin(2*PI*440*t)*sin(PI*t/2):s=48000:d=2" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
cat >"$work/title.xmp" <<'PACKET'
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">A clip brought in by IntakeHub</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>
PACKET

echo "== clip.mp4 opened through its importer"
"$host" info "$work/clip.mp4"

echo "== frame 25 of clip.mp4, as a picture"
picture="$(cd "$(dirname "$host")/.." && pwd)/demo-frame.png"
"$host" frames "$work/clip.mp4" --list 25 -o "$picture"
echo "$picture"

echo "== XMP written into clip.mp4 and read back"
"$host" xmp --write "$work/title.xmp" "$work/clip.mp4"
"$host" xmp "$work/clip.mp4" | sed -e '/^ *$/d' -e '/<?xpacket end/d'

echo "== clip.mp4's audio conformed, then its waveform drawn"
"$host" conform "$work/clip.mp4"
waveform="$(cd "$(dirname "$host")/.." && pwd)/demo-waveform.png"
"$host" waveform "$work/clip.mp4" -o "$waveform"
