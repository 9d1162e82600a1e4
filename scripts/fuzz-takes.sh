#!/usr/bin/env bash
# Fuzzes the exporter with random takes for a while, starting from the seed
# corpus in fuzz/corpus (left unchanged: new inputs go to a scratch corpus).
# Usage: scripts/fuzz-takes.sh [seconds, default 60] [jobs, default 1]
# Needs the fuzz build: cmake --workflow --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
fuzzer=build/fuzz/fuzz/take_fuzzer
work=$(mktemp -d "${TMPDIR:-/tmp}/take_fuzz.XXXXXX")

# A failing input is kept in $work for replay: $fuzzer <file>.
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
         -artifact_prefix="$work/")
if [ "$jobs" -gt 1 ]; then
    options+=(-jobs="$jobs" -workers="$jobs")
fi
if (cd "$work" && "$OLDPWD/$fuzzer" "${options[@]}" "$work" "$OLDPWD/fuzz/corpus"); then
    rm -rf "$work"
else
    echo "take_fuzzer failed; inputs and logs kept in $work" >&2
    exit 1
fi
