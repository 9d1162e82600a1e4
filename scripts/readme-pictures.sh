#!/usr/bin/env bash
# Draws the pictures of the built-in walk that README.md and
# docs/take_export.md show, with take_export --preview: the contact sheet,
# and one stride seen from the side (the side-view row of a seven-pose sheet
# of frames 0 to 30); and the sensor walk's contact sheet of docs/sensors.md.
#
#   bash scripts/readme-pictures.sh [take_export]            rewrites docs/*.svg
#   bash scripts/readme-pictures.sh --check [take_export]    fails if they are stale
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi
take_export=${1:-build/native/take_export}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$take_export" --demo -q --preview "$work/demo-contact-sheet.svg"
"$take_export" --demo -q --frames 31 --preview-poses 7 --preview "$work/stride.svg"
# The sensor walk of docs/sensors.md.
"$take_export" --demo -q --frames 1 -o "$work/skeleton.bvh"
"$take_export" --take host/examples/walk_sensors.csv --skeleton "$work/skeleton.bvh" --calibrate 0:0.4 \
    --root-motion feet -q --preview "$work/sensors-walk.svg"
# The sheet's second row of poses, by a view box over it.
sed '2s|width="[^"]*" height="[^"]*" viewBox="[^"]*"|width="1098" height="262" viewBox="0 326 1098 262"|' \
    "$work/stride.svg" >"$work/walk-stride.svg"

for picture in demo-contact-sheet.svg walk-stride.svg sensors-walk.svg; do
    if $check; then
        if ! cmp -s "$work/$picture" "docs/$picture"; then
            echo "docs/$picture is not what take_export draws now: run bash scripts/readme-pictures.sh" >&2
            exit 1
        fi
    else
        cp "$work/$picture" "docs/$picture"
    fi
done
