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
# (the seconds are shared out among the targets, which run side by side as far
# as the cores allow: on 2 cores 60 s take 30 s)
# Needs the fuzz build: cmake --workflow --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}

# One line per target: the target, its seed corpus, its dictionary (- for none).
targets=(
    "take_fuzzer        fuzz/corpus           -"
    "json_take_fuzzer   fuzz/json_take_corpus fuzz/json_take.dict"
    "json_events_fuzzer fuzz/json_take_corpus fuzz/json_take.dict"
    "bvh_input_fuzzer   fuzz/bvh_input_corpus -"
    "sensor_csv_fuzzer  fuzz/sensor_csv_corpus -"
    "scene_input_fuzzer fuzz/scene_input_corpus -"
)
share=$(( seconds / ${#targets[@]} ))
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

# The targets run side by side, as many at a time as there are cores (a
# target's share is wall time, so more at once than cores would give each
# fewer runs); each one's output is shown once it is done.
fuzz_target() {
    local target corpus dictionary
    read -r target corpus dictionary <<<"${targets[$1]}"
    # assimp's own leaks on broken files are its, not the glue's: see the file.
    if [ "$target" = scene_input_fuzzer ]; then
        export LSAN_OPTIONS="suppressions=$PWD/scripts/assimp-leaks.supp"
    fi
    if [ "$dictionary" = - ]; then
        fuzz_one "$target" "$corpus"
    else
        fuzz_one "$target" "$corpus" -dict="$PWD/$dictionary"
    fi
}
at_once=$(( $(nproc) / jobs ))
[ "$at_once" -ge 1 ] || at_once=1
logs=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-takes.XXXXXX")
status=0
for (( first = 0; first < ${#targets[@]}; first += at_once )); do
    pids=()
    for (( i = first; i < first + at_once && i < ${#targets[@]}; ++i )); do
        fuzz_target $i >"$logs/$i.log" 2>&1 &
        pids+=("$i:$!")
    done
    for entry in "${pids[@]}"; do
        i=${entry%%:*}
        wait "${entry#*:}" || status=1
        cat "$logs/$i.log"
    done
done
rm -rf "$logs"
exit $status
