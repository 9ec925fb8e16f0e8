#!/usr/bin/env bash
# Save As (copy plus MD5 signature file, in-process) against `cp` plus
# `md5sum` of the same capture, and the HTML report of 1,000,000 rows.
#
#   bench/files_bench.sh [BUILD_DIR] [PACKETS] [RUNS]
#
# The capture comes from gen_capture when it is built, else it is random bytes
# behind a savefile header (about 400 MB). Every timing starts with the
# capture in the page cache; the best of RUNS is kept for each side.
set -euo pipefail

BUILD=${1:-$(dirname "$0")/../build}
PACKETS=${2:-1000000}
RUNS=${3:-3}
BENCH="$BUILD/bench/files_bench"
GEN="$BUILD/bench/gen_capture"
[ -x "$BENCH" ] || { echo "build files_bench in $BUILD" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/files_bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
WORKING="$WORK/pcapture.cap"

if [ -x "$GEN" ]; then
    "$GEN" "$PACKETS" "$WORKING" >/dev/null
    SOURCE="gen_capture $PACKETS packets"
else
    printf '\xd4\xc3\xb2\xa1\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x00\x00' > "$WORKING"
    head -c $((400 * 1024 * 1024)) /dev/urandom >> "$WORKING"
    SOURCE="random bytes behind a savefile header"
fi
SIZE=$(stat -c %s "$WORKING")
cat "$WORKING" > /dev/null

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

cp_times=()
ours_times=()
for _ in $(seq "$RUNS"); do
    rm -f "$WORK"/cp.cap "$WORK"/ours.cap "$WORK"/ours.md5
    sync
    start=$(now)
    cp "$WORKING" "$WORK/cp.cap"
    md5sum "$WORK/cp.cap" | cut -c1-32 > "$WORK/cp.md5"
    cp_times+=("$(echo "$(now) - $start" | bc)")
    sync
    ours_times+=("$("$BENCH" saveas "$WORKING" "$WORK/ours.cap")")
done
cmp -s "$WORK/cp.cap" "$WORK/ours.cap" || { echo "copies differ" >&2; exit 1; }
[ "$(cat "$WORK/ours.md5")" = "$(cat "$WORK/cp.md5")" ] || { echo "signatures differ" >&2; exit 1; }
rm -f "$WORK"/cp.cap "$WORK"/ours.cap

cp_best=$(best "${cp_times[@]}")
ours_best=$(best "${ours_times[@]}")
echo "capture: $SOURCE, $SIZE bytes"
echo "cp + md5sum:          ${cp_best} s   (runs: ${cp_times[*]})"
echo "Save As (copy + MD5): ${ours_best} s   (runs: ${ours_times[*]})"
echo "ratio:                $(echo "scale=2; $ours_best / $cp_best" | bc)   (goal: at most 1.20)"

report_times=()
for _ in $(seq "$RUNS"); do
    report_times+=("$("$BENCH" report "$WORK/pkttmp.html" 1000000)")
done
echo "report, 1000000 rows: $(best "${report_times[@]}") s   (runs: ${report_times[*]}; $(stat -c %s "$WORK/pkttmp.html") bytes; goal: under 2 s)"
