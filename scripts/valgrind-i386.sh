#!/usr/bin/env bash
# Runs every GoogleTest binary of the i386 build under Valgrind's memcheck,
# several at a time: any memory error or definite/indirect leak fails.
# Usage: scripts/valgrind-i386.sh [build dir, default build/i386]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/i386}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The allocation-failure host replaces the global allocation functions; with
# nouserintercepts Valgrind leaves the executable's own ones in place (it
# still checks the malloc and free beneath them).
run_one() {
    local test=$1 log=$2/$(basename "$1").log
    if valgrind --soname-synonyms=somalloc=nouserintercepts --error-exitcode=99 \
        --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --show-leak-kinds=definite,indirect --suppressions=scripts/valgrind.supp -q \
        "$test" --gtest_brief=1 --gtest_filter="-$left_out" >"$log" 2>&1; then
        echo "ok      $(basename "$test")"
    else
        echo "FAILED  $(basename "$test") (log below)"
        cat "$log"
        return 1
    fi
}
export -f run_one
# The tests left out (see below), as a GoogleTest filter.
left_out='Threads/*:*.NumbersReadAsStrtodReadsThem'
left_out+=':MalformedTake.RepeatsUpToTheLimitAreWritten:MalformedTake.TreeOverTheRepeatLimitIsWritten'
left_out+=':MalformedTake.MillionDeepChainIsRefused:SceneTake.ADeepChainIsWalkedWithoutRecursion'
export left_out

dirs=()
for dir in "$build/test" "$build/host/tests"; do
    [ -d "$dir" ] && dirs+=("$dir")
done
# Left out: the tests named Threads/..., long takes converted on up to 20
# threads, which under Valgrind's one thread at a time take half a minute;
# the asan and tsan presets run them natively. The readers' comparisons of
# many thousands of numbers with strtod (a minute under Valgrind): plain
# arithmetic, which every other preset checks. The takes at the size
# limits (subtrees repeated up to the limit and over it, chains of a
# million joints): 45 s of Valgrind's time, and the paths they take are
# the same as those of the smaller deep and repeated takes memcheck runs;
# the asan preset runs them whole. And concurrent_handles_test:
# Valgrind runs one thread at a time, so its four spinning threads starve the exporter's thread: 25 s to more than
# 8 minutes from run to run. ThreadSanitizer (the tsan preset) runs it, and
# the other binaries take the same copy and write paths through memcheck.
find "${dirs[@]}" -maxdepth 1 -type f -executable -name '*_test' ! -name concurrent_handles_test |
    sort | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$logs"
