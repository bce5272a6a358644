#!/usr/bin/env bash
# The main job, as far as it is built, shown through the example host.
set -euo pipefail
host=$1
"$host" console ML.DumpImporterList
