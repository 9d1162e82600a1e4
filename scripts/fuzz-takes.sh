#!/usr/bin/env bash
# Fuzzes each libFuzzer target for a share of the time, starting from its
# seed corpus (left unchanged: new inputs go to a scratch corpus):
#   take_fuzzer       the exporter, with random takes    (fuzz/corpus)
#   json_take_fuzzer  take_export's JSON take reader      (fuzz/json_take_corpus)
#   json_events_fuzzer  its JSON parser against nlohmann's (fuzz/json_take_corpus)
#   bvh_input_fuzzer  take_export's BVH reader            (fuzz/bvh_input_corpus)
#   sensor_csv_fuzzer take_export's sensor file reader    (fuzz/sensor_csv_corpus)
#   scene_input_fuzzer  its glTF, FBX and Collada glue    (fuzz/scene_input_corpus)
# Usage: scripts/fuzz-takes.sh [seconds in all, default 60] [jobs per target, default 1]
# Needs the fuzz build: cmake --workflow --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
share=$(( seconds / 6 )) # six targets
[ "$share" -ge 1 ] || share=1

fuzz_one() {
    local target=$1 corpus=$2
    shift 2
    local fuzzer=build/fuzz/fuzz/$target
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/$target.XXXXXX")
    # A failing input is kept in $work for replay: $fuzzer <file>.
    local options=(-max_total_time="$share" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
                   -artifact_prefix="$work/" "$@")
    if [ "$jobs" -gt 1 ]; then
        options+=(-jobs="$jobs" -workers="$jobs")
    fi
    echo "--- $target for $share s"
    if (cd "$work" && "$OLDPWD/$fuzzer" "${options[@]}" "$work" "$OLDPWD/$corpus"); then
        rm -rf "$work"
    else
        echo "$target failed; inputs and logs kept in $work" >&2
        return 1
    fi
}

fuzz_one take_fuzzer fuzz/corpus
fuzz_one json_take_fuzzer fuzz/json_take_corpus -dict="$PWD/fuzz/json_take.dict"
fuzz_one json_events_fuzzer fuzz/json_take_corpus -dict="$PWD/fuzz/json_take.dict"
fuzz_one bvh_input_fuzzer fuzz/bvh_input_corpus
fuzz_one sensor_csv_fuzzer fuzz/sensor_csv_corpus
# assimp's own leaks on broken files are its, not the glue's: see the file.
(export LSAN_OPTIONS="suppressions=$PWD/scripts/assimp-leaks.supp"; fuzz_one scene_input_fuzzer fuzz/scene_input_corpus)
