#!/usr/bin/env bash
# Compiler and linker launcher that logs the CPU time (user + system) of every
# compile and link, to see where a build's time goes:
#   cmake --preset native -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/compile-times.sh \
#         -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/compile-times.sh
#   COMPILE_TIMES=/tmp/times.log cmake --build --preset native
#   sort -rn /tmp/times.log | head                  # the costliest units
#   awk '{ s[$2] += $1 } END { for (d in s) print s[d], d }' /tmp/times.log | sort -rn   # per directory
# Each line: CPU seconds, the build directory it ran in, the file it wrote.
set -uo pipefail
log=${COMPILE_TIMES:-/tmp/compile-times.log}
output=
previous=
for argument in "$@"; do
    [ "$previous" = -o ] && output=$argument
    previous=$argument
done
times_file=$(mktemp)
exec 3>&2
TIMEFORMAT="%U %S"
{ time "$@" 2>&3; } 2>"$times_file"
status=$?
read -r user system <"$times_file"
rm -f "$times_file"
echo "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') $PWD $output" >>"$log"
exit $status
