#!/usr/bin/env bash
# Fails when a C++ source of the project is not laid out as .clang-format
# says; `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${1:-clang-format}
find bvh plugin imu host test tools bench fuzz interop python -name node_modules -prune -o \
    \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
    sort -z | xargs -0 "$clang_format" --dry-run --Werror
