#!/usr/bin/env bash
# How much faster take_export converts many files with its workers than one
# after another: COUNT copies of a one-minute clip of the built-in walk
# (1,800 frames at 30 fps), converted with --jobs 1 and then with one
# worker per core, on a tmpfs so that the disk does not enter the figures.
# Usage: scripts/measure-batch-speedup.sh [build dir, default build/native] [count, default 1000]
set -euo pipefail
build=${1:-build/native}
count=${2:-1000}
take_export="$(cd "$build" && pwd)/take_export"
work=$(mktemp -d /dev/shm/batch_speedup.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
"$take_export" --demo -q --frames 1800 --fps 30 -o "$work/in/clip0.bvh"
for ((i = 1; i < count; ++i)); do
    cp "$work/in/clip0.bvh" "$work/in/clip$i.bvh"
done
cores=$(nproc)
run() {
    rm -f "$work"/out/*
    local start end
    start=$(date +%s.%N)
    (cd "$work" && "$take_export" --take in/*.bvh --output-dir out --jobs "$1" -q)
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
serial=$(run 1)
parallel=$(run "$cores")
awk -v n="$count" -v s="$serial" -v p="$parallel" -v c="$cores" 'BEGIN {
    printf "%d one-minute clips: %.2f s with 1 worker, %.2f s with %d workers; speed-up %.2f (goal: 0.7 x %d = %.1f)\n",
           n, s, p, c, s / p, c, 0.7 * c }'
