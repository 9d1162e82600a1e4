#!/usr/bin/env bash
# Draws the pictures of the built-in walk that README.md and
# docs/take_export.md show, with take_export --preview: the contact sheet,
# and one stride seen from the side (the side-view row of a seven-pose sheet
# of frames 0 to 30).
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

"$take_export" --demo --preview "$work/demo-contact-sheet.svg" >/dev/null
"$take_export" --demo --frames 31 --preview-poses 7 --preview "$work/stride.svg" >/dev/null
# The sheet's second row of poses, by a view box over it.
sed '2s|width="[^"]*" height="[^"]*" viewBox="[^"]*"|width="1098" height="262" viewBox="0 326 1098 262"|' \
    "$work/stride.svg" >"$work/walk-stride.svg"

for picture in demo-contact-sheet.svg walk-stride.svg; do
    if $check; then
        if ! cmp -s "$work/$picture" "docs/$picture"; then
            echo "docs/$picture is not what take_export draws now: run bash scripts/readme-pictures.sh" >&2
            exit 1
        fi
    else
        cp "$work/$picture" "docs/$picture"
    fi
done
