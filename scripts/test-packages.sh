#!/usr/bin/env bash
# Builds the Debian packages of the native (amd64) and i386 build trees,
# checks them with lintian, installs them with dpkg into a throwaway root
# (both architectures of export-bvh and export-bvh-dev side by side, then
# take-export of each architecture), and uses them there as a user and a
# host developer would. The system's own packages are never installed,
# removed or changed: apt-get only simulates the installation, to see that
# the packages' dependencies can be met.
# Usage: scripts/test-packages.sh [NATIVE_BUILD_DIR [I386_BUILD_DIR]]
# (default build/native and build/i386, already built).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
source_dir=$PWD
native_build=${1:-build/native}
i386_build=${2:-build/i386}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "test-packages: $*" >&2
    exit 1
}

echo "--- building the packages"
for build in "$native_build" "$i386_build"; do
    [ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build tree"
done
# Built first, so that each program's version is the one its packages get.
for build in "$native_build" "$i386_build"; do
    cmake --build "$build" -j4 >/dev/null
    (cd "$build" && cpack -G DEB >/dev/null)
done
native_debs=("$source_dir/$native_build"/packages/*_amd64.deb)
i386_debs=("$source_dir/$i386_build"/packages/*_i386.deb)
# The native build adds the Python module.
[ ${#native_debs[@]} -eq 4 ] && [ ${#i386_debs[@]} -eq 3 ] ||
    fail "expected four amd64 and three i386 packages, got: ${native_debs[*]} ${i386_debs[*]}"
deb() { # deb PACKAGE ARCH: the file of that package
    local file
    for file in "${native_debs[@]}" "${i386_debs[@]}"; do
        if [[ $(basename "$file") == "$1"_*_"$2".deb ]]; then
            echo "$file"
            return
        fi
    done
    fail "no package $1 for $2"
}

runtime_amd64=$(deb export-bvh amd64)
version=$(dpkg-deb --field "$runtime_amd64" Version)
dpkg --validate-version "$version" || fail "invalid version $version"
for file in "${native_debs[@]}" "${i386_debs[@]}"; do
    [ "$(dpkg-deb --field "$file" Version)" = "$version" ] || fail "$file: not version $version"
done
echo "version $version"
# take_export reads FBX and Collada through assimp.
for arch in amd64 i386; do
    dpkg-deb --field "$(deb take-export $arch)" Depends | grep -q 'libassimp5' ||
        fail "take-export for $arch does not depend on libassimp5"
done

echo "--- lintian"
# Errors fail the run; warnings are shown.
lintian --fail-on error "${native_debs[@]}" "${i386_debs[@]}"

echo "--- dependencies"
side_by_side=()
for package in export-bvh export-bvh-dev; do
    for arch in amd64 i386; do
        side_by_side+=("$(deb $package $arch)")
    done
done
take_export_amd64=$(deb take-export amd64)
take_export_i386=$(deb take-export i386)
python_module=$(deb python3-export-bvh amd64)
# Simulated only: what the packages depend on can be installed here.
for set in "${side_by_side[*]} $take_export_amd64 $python_module" "${side_by_side[*]} $take_export_i386"; do
    # shellcheck disable=SC2086
    apt-get install --simulate -qq --no-install-recommends $set >"$work/simulated" 2>&1 ||
        fail "the packages' dependencies cannot be met: $(cat "$work/simulated")"
done
echo "apt-get could install them with their dependencies (simulated)"

echo "--- installing into a throwaway root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# Their dependencies are the system's, outside the root: dpkg does not look
# for them there (its complaints are shown only when it fails).
in_root() {
    if ! dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null "$@" \
        >"$work/dpkg.log" 2>&1; then
        cat "$work/dpkg.log" >&2
        fail "dpkg --root $root $* failed"
    fi
}
in_root --add-architecture i386
in_root --install "${side_by_side[@]}" "$take_export_amd64" "$python_module"
for arch in amd64 i386; do
    [ -f "$root/usr/lib/$(dpkg-architecture -a $arch -qDEB_HOST_MULTIARCH 2>/dev/null)/export_bvh/export_bvh.so" ] ||
        fail "the $arch plug-in is not installed"
done

# take_export of each architecture as installed: it finds the installed
# plug-in of its own architecture (the other one would not load), beside
# it in the same tree, and says its package's version.
run_take_export() {
    local arch=$1 triplet program="$root/usr/bin/take_export"
    triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
    (
        cd "$work"
        rm -f walk.bvh
        listed=$("$program" --list)
        grep -qx 'export_bvh' <<<"$listed" || fail "take_export --list ($arch) lists no export_bvh: $listed"
        grep -qx "plug-in $root/usr/lib/$triplet/export_bvh/export_bvh.so" <<<"$listed" ||
            fail "take_export --list ($arch) did not load the plug-in of $arch: $listed"
        [ "$("$program" --version)" = "take_export $version" ] ||
            fail "take_export --version ($arch) says $("$program" --version), not $version"
        "$program" --demo -q -o walk.bvh
        [ "$(head -n 1 walk.bvh)" = HIERARCHY ] || fail "take_export --demo ($arch) wrote no BVH file"
        grep -qx 'Frames: 120' walk.bvh || fail "take_export --demo ($arch) wrote no 120 frames"
    )
    echo "take_export ($arch): --list, --version and --demo -o walk.bvh work"
}
run_take_export amd64

# The Python module as installed, with the plug-in of export-bvh beside it
# in the same tree: it reads what take_export wrote and writes the same
# file again.
(
    cd "$work"
    PYTHONPATH="$root/usr/lib/python3/dist-packages" ROOT="$root" /usr/bin/python3 - <<'PYTHON' ||
import filecmp
import os
import export_bvh
root = os.environ["ROOT"]
assert export_bvh.__file__.startswith(f"{root}/usr/lib/python3/dist-packages/"), export_bvh.__file__
plugin = export_bvh.plugin_path()
assert plugin == f"{root}/usr/lib/x86_64-linux-gnu/export_bvh/export_bvh.so", plugin
take = export_bvh.read("walk.bvh")
assert take.motion.shape[0] == 120 and take.world_positions().shape == (120, len(take.names), 3)
export_bvh.write(take, "walk-again.bvh")
assert filecmp.cmp("walk.bvh", "walk-again.bvh", shallow=False), "the module wrote another file"
print(f"python3-export-bvh: {export_bvh.__file__} read walk.bvh and wrote it again through {plugin}")
PYTHON
        fail "the installed Python module failed"
)
page="$root/usr/share/man/man1/take_export.1.gz"
[ -f "$page" ] || fail "no take_export(1) in $root/usr/share/man"
zcat "$page" | head -n 1 | grep -qF "\"export_bvh $version\"" ||
    fail "take_export(1) does not show version $version: $(zcat "$page" | head -n 1)"
# The i386 take_export replaces the amd64 one at /usr/bin.
in_root --install "$take_export_i386"
file -L "$root/usr/bin/take_export" | grep -q 'ELF 32-bit' || fail "take_export is not the i386 program now"
run_take_export i386

# A host of each architecture built against the root's /usr finds the
# headers and the plug-in of its own architecture there.
for arch in amd64 i386; do
    triplet=$(dpkg-architecture -a $arch -qDEB_HOST_MULTIARCH 2>/dev/null)
    consumer="$work/consumer-$arch"
    toolchain=()
    if [ $arch = i386 ]; then
        toolchain=("-DCMAKE_TOOLCHAIN_FILE=$source_dir/cmake/i386.cmake")
    fi
    cmake -S test/install_consumer -B "$consumer" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=$root/usr" \
        "${toolchain[@]}" >/dev/null
    found=$(sed -n 's/^export_bvh_DIR:PATH=//p' "$consumer/CMakeCache.txt")
    [ "$found" = "$root/usr/lib/$triplet/cmake/export_bvh" ] || fail "the $arch consumer found export_bvh in $found"
    cmake --build "$consumer" >/dev/null
    "$consumer/consumer" "$consumer/take.bvh"
    echo "install consumer ($arch): built against the root's /usr, exported through its" \
        "/usr/lib/$triplet/export_bvh/export_bvh.so"
done
