#!/usr/bin/env bash
# Time and peak memory of take_export on an hour-long take in each input
# form: the built-in walk at 120 frames per second for one hour (432,000
# frames), given directly, as JSON per channel ("samples"), and as JSON
# per frame with "joints" before and after "frames". Prints the table of
# docs/performance.md (Reading a JSON take).
#
#   bash scripts/measure-long-takes.sh [NATIVE_BUILD [I386_BUILD]]
#
# Defaults: build/native and build/i386 (the i386 row is left out when that
# build has no take_export); FRAMES=N measures a take of N frames instead.
# Needs GNU time (/usr/bin/time) and python3. The inputs (about 720 MB) and
# the output go to a directory under $TMPDIR, removed at the end. Each row is the fastest of three runs (RUNS=N for
# another count), in wall-clock seconds, with that run's peak memory; run it
# on an otherwise idle machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
native="${1:-$root/build/native}"
i386="${2:-$root/build/i386}"
frames="${FRAMES:-432000}"
runs="${RUNS:-3}"
fps=120

for tool in /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "measure-long-takes: $tool is missing" >&2; exit 1; }
done
[ -x "$native/take_export" ] || { echo "measure-long-takes: no take_export in $native" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/long-takes.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The walk as take_export saves it (per channel), then the same take per
# frame: each frame the joints' values in the order of "joints", position
# before rotation, as the format lays them out.
"$native/take_export" --demo --frames "$frames" --fps "$fps" --save-take "$work/samples.json" -q
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
with open(f"{work}/samples.json") as file:
    take = json.load(file)
samples = take.pop("samples")
series = []
for joint in take["joints"]:
    for group in ("position", "rotation"):
        if group in joint["channels"]:
            series.extend(samples[joint["name"]][group])
count = len(series[0])
def frame_lines():
    for frame in range(count):
        yield "[" + ", ".join(repr(values[frame]) for values in series) + "]"
def write(path, frames_first):
    head = {key: value for key, value in take.items() if key != "joints"}
    with open(path, "w") as out:
        out.write("{\n")
        parts = [f"  {json.dumps(key)}: {json.dumps(value)}" for key, value in head.items()]
        joints = '  "joints": ' + json.dumps(take["joints"])
        if frames_first:
            out.write('  "frames": [\n')
            out.write(",\n".join(frame_lines()))
            out.write("\n  ],\n" + ",\n".join(parts + [joints]) + "\n}\n")
        else:
            out.write(",\n".join(parts + [joints]) + ',\n  "frames": [\n')
            out.write(",\n".join(frame_lines()))
            out.write("\n  ]\n}\n")
write(f"{work}/frames-after-joints.json", False)
write(f"{work}/frames-before-joints.json", True)
EOF

megabytes() { echo "$(( ($(stat -c %s "$1") + 500000) / 1000000 )) MB"; }

# "| label | size | seconds s | peak kB |" of the fastest of $runs runs,
# the one least disturbed by the rest of the machine.
row() {
    local label="$1" size="$2"
    shift 2
    local best="" run
    for ((run = 0; run < runs; ++run)); do
        if ! /usr/bin/time -f '%e %M' -o "$work/measured" "$@" -o "$work/out.bvh" >/dev/null 2>"$work/errors"; then
            echo "measure-long-takes: $label failed:" >&2
            cat "$work/errors" >&2
            exit 1
        fi
        rm -f "$work/out.bvh"
        local measured
        measured="$(tail -n 1 "$work/measured")"
        if [ -z "$best" ] || awk -v a="${measured% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
            best="$measured"
        fi
    done
    printf '| %s | %s | %s s | %s kB |\n' "$label" "$size" "${best% *}" \
        "$(printf '%d' "${best#* }" | sed ':a;s/\B[0-9]\{3\}\>/ &/;ta')"
}

echo "| Input | Size | Time | Maximum resident memory |"
echo "|---|---|---|---|"
row '`--demo` (no JSON)' '–' "$native/take_export" --demo --frames "$frames" --fps "$fps"
row '`samples`' "$(megabytes "$work/samples.json")" "$native/take_export" --take "$work/samples.json"
row '`frames` after `joints`' "$(megabytes "$work/frames-after-joints.json")" \
    "$native/take_export" --take "$work/frames-after-joints.json"
row '`frames` before `joints`' "$(megabytes "$work/frames-before-joints.json")" \
    "$native/take_export" --take "$work/frames-before-joints.json"
if [ -x "$i386/take_export" ]; then
    row '`samples`, i386 build' "$(megabytes "$work/samples.json")" "$i386/take_export" --take "$work/samples.json"
fi
