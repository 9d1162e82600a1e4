#!/usr/bin/env bash
# Whether two builds of take_export write the same bytes: every example and
# interop fixture (JSON takes, the sensor file on the walk's skeleton, each
# scene file with all its animations), the built-in walk at several lengths
# and any further take files given, each exported by both builds at the
# default precision and at 17 digits, and the outputs (and the messages)
# compared byte for byte. For a change that must not move a single bit of
# the output, such as a faster rotation conversion.
#
#   bash scripts/compare-take-outputs.sh OLD_BUILD NEW_BUILD [TAKE_FILE...]
#
# A build is a directory with take_export and export_bvh.so beside it
# (build/native, build/i386). Prints one line per export and the count of
# differences; exit status 1 when any output differs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: compare-take-outputs.sh OLD_BUILD NEW_BUILD [TAKE_FILE...]" >&2; exit 2; }
old="$1" new="$2"
shift 2
for build in "$old" "$new"; do
    [ -x "$build/take_export" ] || { echo "compare-take-outputs: no take_export in $build" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/compare-take-outputs.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Each case: a name and take_export's arguments without the output.
cases=()
add() { cases+=("$*"); }
for take in "$root"/host/examples/*.json "$root"/interop/fixtures/*.json; do
    add "$(basename "$take")" --take "$take"
done
"$new/take_export" --demo --frames 1 -o "$work/skeleton.bvh" -q
add walk_sensors --take "$root/host/examples/walk_sensors.csv" --skeleton "$work/skeleton.bvh" \
    --calibrate 0:0.4 --root-motion feet
for frames in 1 2 3 257 5000; do
    add "demo_$frames" --demo --frames "$frames" --fps 120
done
scenes=("$root"/interop/fixtures/scene/* "$root"/host/tests/formats/scene/files/* "$@")
for scene in "${scenes[@]}"; do
    add "$(basename "$scene")" --take "$scene" --animation all --output-dir
done

# Each again at 17 significant digits, where the written numbers show more
# of the converted values.
for entry in "${cases[@]}"; do
    read -r name args <<<"$entry"
    cases+=("$name.17 --precision 17 $args")
done

differences=0
for entry in "${cases[@]}"; do
    read -r name args <<<"$entry"
    for side in old new; do
        build="$old"
        [ "$side" = new ] && build="$new"
        mkdir -p "$work/$side/$name"
        # Scene files end in --output-dir, the others get -o.
        if [[ "$args" == *--output-dir ]]; then
            # shellcheck disable=SC2086
            "$build/take_export" $args "$work/$side/$name/out" -q >"$work/$side/$name/stdout" \
                2>"$work/$side/$name/stderr" && status=0 || status=$?
        else
            # shellcheck disable=SC2086
            "$build/take_export" $args -o "$work/$side/$name/out.bvh" -q >"$work/$side/$name/stdout" \
                2>"$work/$side/$name/stderr" && status=0 || status=$?
        fi
        echo "$status" >"$work/$side/$name/status"
    done
    # The messages name the build's own paths nowhere but in the outputs' directory.
    sed -i "s|$work/old/|$work/SIDE/|g" "$work/old/$name/stderr"
    sed -i "s|$work/new/|$work/SIDE/|g" "$work/new/$name/stderr"
    files=$(find "$work/new/$name" -type f | wc -l)
    if diff -r "$work/old/$name" "$work/new/$name" >/dev/null; then
        echo "same  $name ($files files, status $(cat "$work/new/$name/status"))"
    else
        echo "DIFFERENT  $name"
        differences=$((differences + 1))
    fi
done
echo "$differences of ${#cases[@]} exports differ"
[ "$differences" -eq 0 ]
