#!/usr/bin/env bash
# Installs what a fresh machine lacks, then configures, builds and runs every
# test of every preset. Each stage ends with its wall and CPU time.
set -euo pipefail
cd "$(dirname "$0")/.."
TIMEFORMAT="    (%R s wall, %U s user, %S s system)"

time bash scripts/install-deps.sh

# Every build and test run uses all cores; `cmake --workflow` alone builds
# with one job.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The i386 build for the classic std::string builds and tests what that
# string changes: the plug-in and take_export's loading of it.
for preset in native i386 i386-classic-abi; do
    echo "=== $preset"
    time cmake --workflow --preset "$preset"
done

# The Debian packages of both trees: lintian, installed side by side, used
# from /usr, removed again.
echo "=== packages"
time bash scripts/test-packages.sh build/native build/i386

# Reliability: the whole suite under ASan/LSan/UBSan, the concurrency test
# under TSan, a minute of fuzzing, and memcheck over the i386 test binaries.
for preset in asan tsan fuzz; do
    echo "=== $preset"
    time cmake --workflow --preset "$preset"
done
echo "=== fuzzing for 60 s, split across the fuzz targets"
time bash scripts/fuzz-takes.sh 60
echo "=== valgrind memcheck (i386)"
time bash scripts/valgrind-i386.sh build/i386
