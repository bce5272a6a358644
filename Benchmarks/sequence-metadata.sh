#!/bin/sh
# Times the XMP export of a sequence of 2,000 and of 16,000 clip items with as many markers, and checks that the
# time per item stays the same within 1.5 times: the cost grows linearly with items and markers.
#
#     Benchmarks/sequence-metadata.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/sequence-metadata (build/ by default). The exit status is 1 when the ratio misses its bar.
set -eu

BUILD=${1:-$(dirname "$0")/../build}
OUTPUT=$("$BUILD/bin/sequence-metadata" 2000)
echo "$OUTPUT"
RATIO=$(echo "$OUTPUT" | sed -n 's/^ratio: //p')
awk -v ratio="$RATIO" 'BEGIN { exit !(ratio <= 1.5) }'
