#!/usr/bin/env bash
# Loads the i386 plug-in on an older Debian release: debootstraps the suite
# (i386, with its g++ and Boost) into a directory, builds
# tools/old_system/old_system_host there with that release's own compiler
# and runtime, exports the built-in walk through the plug-in, and compares
# the file with the one the same host writes on this machine. Needs root and
# the Debian mirror; not part of CI (the chroot is a few hundred MB).
#
#   scripts/old-system-load.sh [SUITE [CHROOT [I386_BUILD_DIR]]]
set -euo pipefail
cd "$(dirname "$0")/.."

suite=${1:-bullseye}
root=${2:-/tmp/export_bvh-$suite-i386}
build=$(cd "${3:-build/i386}" && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}

if [ ! -x "$root/usr/bin/g++" ]; then
    command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
    debootstrap --arch=i386 --variant=minbase --include=g++,libboost-dev "$suite" "$root" "$mirror" >/dev/null
fi

work="$root/tmp/old_system_load"
rm -rf "$work"
mkdir -p "$work/src"
cp -r plugin imu host "$work/src/"
# The built-in walk and what it is built with.
demo_sources=(demo/demo_take.cpp demo/walk_cycle.cpp take/take_builder.cpp take/joint_names.cpp
              support/quoted_text.cpp support/utf8_text.cpp take/memory_budget.cpp)
cp tools/old_system/old_system_host.cpp "$work/src/"
cp "$build/export_bvh.so" "$work/"

echo "== $suite: $(chroot "$root" ldd --version | head -n 1); $(chroot "$root" g++ --version | head -n 1)"
chroot "$root" g++ -std=c++17 -O1 -I/tmp/old_system_load/src \
    -o /tmp/old_system_load/host /tmp/old_system_load/src/old_system_host.cpp \
    "${demo_sources[@]/#//tmp/old_system_load/src/host/}" -ldl
chroot "$root" /tmp/old_system_load/host /tmp/old_system_load/export_bvh.so /tmp/old_system_load/walk.bvh

# The same host binary on this machine, with this machine's runtime: the
# walk is computed by the host, whose floating point the other release's
# compiler and libm may round differently from take_export's, so the
# plug-in's output is compared for the same host.
"$work/host" "$work/export_bvh.so" "$work/walk-here.bvh" >/dev/null
cmp "$work/walk.bvh" "$work/walk-here.bvh"
echo "the walk exported on $suite is byte-identical to the one the same host exports here"
