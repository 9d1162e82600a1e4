#!/usr/bin/env bash
# Builds the Debian packages of the native (amd64) and i386 build trees,
# checks them with lintian, installs them (both architectures of export-bvh
# and export-bvh-dev side by side), uses them as a user and a host developer
# would, and removes them again, with whatever they pulled in.
# Usage: scripts/test-packages.sh [NATIVE_BUILD_DIR [I386_BUILD_DIR]]
# (default build/native and build/i386, already built). Installing and
# removing needs root: it runs apt-get with sudo when not run as root.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
source_dir=$PWD
native_build=${1:-build/native}
i386_build=${2:-build/i386}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive "$@"
    else
        sudo DEBIAN_FRONTEND=noninteractive "$@"
    fi
}

our_packages=(export-bvh:amd64 export-bvh:i386 export-bvh-dev:amd64 export-bvh-dev:i386 take-export:amd64 take-export:i386
              python3-export-bvh:amd64)

installed_packages() {
    dpkg-query -W -f '${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 == "ii" { print $2 }' | sort
}

remove_ours() {
    local present=()
    for package in "${our_packages[@]}"; do
        # Installed, or its configuration left behind: anything but "not installed".
        if [[ $(dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null) == ?[^n]* ]]; then
            present+=("$package")
        fi
    done
    if [ ${#present[@]} -gt 0 ]; then
        as_root apt-get purge -y -qq "${present[@]}" >/dev/null
    fi
}

work=$(mktemp -d)
before="$work/before"
cleanup() {
    status=$?
    # Back to the packages the machine had: ours out, then what they pulled in.
    remove_ours || status=1
    if [ -f "$before" ]; then
        pulled_in=$(comm -13 "$before" <(installed_packages))
        if [ -n "$pulled_in" ]; then
            # shellcheck disable=SC2086
            as_root apt-get purge -y -qq $pulled_in >/dev/null || status=1
        fi
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

fail() {
    echo "test-packages: $*" >&2
    exit 1
}

echo "--- building the packages"
for build in "$native_build" "$i386_build"; do
    [ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build tree"
done
for build in "$native_build" "$i386_build"; do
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

echo "--- lintian"
# Errors fail the run; warnings are shown.
lintian --fail-on error "${native_debs[@]}" "${i386_debs[@]}"

echo "--- installing"
remove_ours
installed_packages >"$work/packages"
mv "$work/packages" "$before"
side_by_side=()
for package in export-bvh export-bvh-dev; do
    for arch in amd64 i386; do
        file=$(deb $package $arch)
        side_by_side+=("$file")
    done
done
take_export_amd64=$(deb take-export amd64)
take_export_i386=$(deb take-export i386)
python_module=$(deb python3-export-bvh amd64)
as_root apt-get install -y -qq --no-install-recommends \
    "${side_by_side[@]}" "$take_export_amd64" "$python_module" >/dev/null
for arch in amd64 i386; do
    [ -f "/usr/lib/$(dpkg-architecture -a $arch -qDEB_HOST_MULTIARCH 2>/dev/null)/export_bvh/export_bvh.so" ] ||
        fail "the $arch plug-in is not installed"
done

# take_export from the PATH, for each architecture: it finds the installed
# plug-in of its own architecture (the other one would not load).
run_take_export() {
    local arch=$1
    [ "$(command -v take_export)" = /usr/bin/take_export ] || fail "take_export is not /usr/bin/take_export"
    (
        cd "$work"
        rm -f walk.bvh
        listed=$(take_export --list)
        grep -qx 'export_bvh' <<<"$listed" || fail "take_export --list ($arch) lists no export_bvh: $listed"
        take_export --demo -o walk.bvh >/dev/null
        [ "$(head -n 1 walk.bvh)" = HIERARCHY ] || fail "take_export --demo ($arch) wrote no BVH file"
        grep -qx 'Frames: 120' walk.bvh || fail "take_export --demo ($arch) wrote no 120 frames"
    )
    echo "take_export ($arch): --list and --demo -o walk.bvh work"
}
run_take_export amd64

# The Python module from /usr, with the plug-in of export-bvh: it reads
# what take_export wrote and writes the same file again.
(
    cd "$work"
    env -u PYTHONPATH /usr/bin/python3 - <<'PYTHON' || fail "the installed Python module failed"
import filecmp
import export_bvh
assert export_bvh.__file__.startswith("/usr/lib/python3/dist-packages/"), export_bvh.__file__
plugin = export_bvh.plugin_path()
assert plugin.endswith("/export_bvh.so") and "/usr/lib/x86_64-linux-gnu/export_bvh/" in plugin, plugin
take = export_bvh.read("walk.bvh")
assert take.motion.shape[0] == 120 and take.world_positions().shape == (120, len(take.names), 3)
export_bvh.write(take, "walk-again.bvh")
assert filecmp.cmp("walk.bvh", "walk-again.bvh", shallow=False), "the module wrote another file"
print(f"python3-export-bvh: {export_bvh.__file__} read walk.bvh and wrote it again through {plugin}")
PYTHON
)
[ "$(man -w take_export 2>/dev/null)" = /usr/share/man/man1/take_export.1.gz ] ||
    fail "man finds no take_export(1) in /usr/share/man"
# The i386 take_export replaces the amd64 one at /usr/bin.
as_root apt-get install -y -qq --no-install-recommends "$take_export_i386" >/dev/null
file -L /usr/bin/take_export | grep -q 'ELF 32-bit' || fail "take_export is not the i386 program now"
run_take_export i386

# A host of each architecture built against /usr alone finds the headers
# and the plug-in of its own architecture.
for arch in amd64 i386; do
    triplet=$(dpkg-architecture -a $arch -qDEB_HOST_MULTIARCH 2>/dev/null)
    consumer="$work/consumer-$arch"
    toolchain=()
    if [ $arch = i386 ]; then
        toolchain=("-DCMAKE_TOOLCHAIN_FILE=$source_dir/cmake/i386.cmake")
    fi
    cmake -S test/install_consumer -B "$consumer" -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" >/dev/null
    found=$(sed -n 's/^export_bvh_DIR:PATH=//p' "$consumer/CMakeCache.txt")
    [ "$found" = "/usr/lib/$triplet/cmake/export_bvh" ] || fail "the $arch consumer found export_bvh in $found"
    cmake --build "$consumer" >/dev/null
    "$consumer/consumer" "$consumer/take.bvh"
    echo "install consumer ($arch): built against /usr, exported through /usr/lib/$triplet/export_bvh/export_bvh.so"
done

echo "--- removing"
