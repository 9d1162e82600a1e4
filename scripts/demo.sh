#!/usr/bin/env bash
# The first command of the README: installs what a fresh machine lacks,
# builds the plug-in and take_export (native preset) and exports the
# built-in walk to walk.bvh at the top of the checkout.
#   bash scripts/demo.sh [build-dir]     (default: build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/native}"

bash scripts/install-deps.sh

cmake --preset native -B "$build_dir"
cmake --build "$build_dir" --target export_bvh take_export -j"$(nproc)"
"$build_dir/take_export" --demo -o walk.bvh

echo
echo "The walk is in $(pwd)/walk.bvh; open it in any BVH viewer or animation tool."
