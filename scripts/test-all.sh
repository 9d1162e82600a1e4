#!/usr/bin/env bash
# Installs what a fresh machine lacks, then configures, builds and runs every
# test of every preset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

for preset in native i386; do
    echo "=== $preset"
    cmake --workflow --preset "$preset"
done
