#!/usr/bin/env bash
# Fails when a C or C++ source of the project does not match .clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
sources() {
    if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.c'
    else
        # A copy of the tree without git (an unpacked archive): every source but those in what .gitignore ignores.
        find . \( -path ./build -o -path './build-*' -o -path ./.cache -o -path ./.git \) -prune -o -type f \
            \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0
    fi
}
sources | xargs -0 -r clang-format --dry-run --Werror
