#!/bin/sh
# Times the XMP export of a sequence of 2,000 and of 16,000 clip items with as many markers, and checks that the
# time per item stays the same within 1.5 times: the cost grows linearly with items and markers.
#
#     Benchmarks/sequence-metadata.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/sequence-metadata (build/ by default). Needs bc; installs it with apt-get when it is missing
# (as root). The exit status is 1 when the ratio misses its bar.
set -eu

BUILD=${1:-$(dirname "$0")/../build}
PROGRAM="$BUILD/bin/sequence-metadata"
ITEMS=2000

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
need_packages bc
need_built "$PROGRAM"

# The program prints "N items: T us per item" for N and 8N, then "ratio: R".
OUTPUT=$("$PROGRAM" "$ITEMS")
echo "$OUTPUT"
per_item() { echo "$OUTPUT" | sed -n "s/^$1 items: \([0-9.]*\) us per item$/\1/p"; }
small=$(per_item "$ITEMS")
large=$(per_item "$((ITEMS * 8))")
RATIO=$(echo "$OUTPUT" | sed -n 's/^ratio: //p')
judge "$RATIO" 1.5
figure "sequence metadata of 16,000 items and markers against 2,000" "$large µs an item" "$small µs an item" \
    "$RATIO times" "linear: at most 1.5"
exit $status
