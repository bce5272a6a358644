#!/usr/bin/env bash
# Fails when a C or C++ source of the project does not match .clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.c' | xargs -r clang-format --dry-run --Werror
