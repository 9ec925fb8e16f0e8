#!/usr/bin/env bash
# Save As (copy plus MD5 signature file, in-process) against `cp` plus
# `md5sum` of the same capture; Load (libpcap check, kernel copy, packet
# count) against `cp --reflink=auto`, and Load with a signature beside the
# file (one user-space pass that copies and hashes) against `cp` plus
# `md5sum`; and the HTML report of 1,000,000 rows (100 pages). How a page of
# the report serves in a browser: bench/report_browser.sh.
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

# Save Displayed Packets As beside Save As of the same file, one after the
# other in each run: every packet shown (in reverse order, as after a sort),
# and every tenth packet.
saveas_times=()
all_times=()
tenth_times=()
for _ in $(seq "$RUNS"); do
    rm -f "$WORK"/ours.cap "$WORK"/ours.md5; sync
    saveas_times+=("$("$BENCH" saveas "$WORKING" "$WORK/ours.cap")")
    rm -f "$WORK"/ours.cap "$WORK"/ours.md5; sync
    all_times+=("$("$BENCH" displayed "$WORKING" "$WORK/ours.cap" 1)")
    rm -f "$WORK"/ours.cap "$WORK"/ours.md5; sync
    tenth_times+=("$("$BENCH" displayed "$WORKING" "$WORK/ours.cap" 10)")
done
"$BENCH" displayed "$WORKING" "$WORK/ours.cap" 1 >/dev/null
cmp -s "$WORKING" "$WORK/ours.cap" || { echo "every packet shown: the saved file differs from the capture" >&2; exit 1; }
rm -f "$WORK"/ours.cap "$WORK"/ours.md5
saveas_best=$(best "${saveas_times[@]}")
echo "Save As:                            ${saveas_best} s   (runs: ${saveas_times[*]})"
echo "Save Displayed, all rows (sorted):  $(best "${all_times[@]}") s   (runs: ${all_times[*]}; ratio $(echo "scale=2; $(best "${all_times[@]}") / $saveas_best" | bc))"
echo "Save Displayed, every tenth packet: $(best "${tenth_times[@]}") s   (runs: ${tenth_times[*]}; ratio $(echo "scale=2; $(best "${tenth_times[@]}") / $saveas_best" | bc))"

# Load, without and with a signature file beside the chosen file.
"$BENCH" saveas "$WORKING" "$WORK/saved.cap" >/dev/null
cat "$WORK/saved.cap" > /dev/null
reflink_times=()
load_times=()
cpmd5_times=()
signed_times=()
for _ in $(seq "$RUNS"); do
    mv "$WORK/saved.md5" "$WORK/aside.md5"
    rm -f "$WORK/loaded.cap"; sync
    start=$(now)
    cp --reflink=auto "$WORK/saved.cap" "$WORK/loaded.cap"
    reflink_times+=("$(echo "$(now) - $start" | bc)")
    rm -f "$WORK/loaded.cap"; sync
    load_times+=("$("$BENCH" load "$WORK/saved.cap" "$WORK/loaded.cap")")
    mv "$WORK/aside.md5" "$WORK/saved.md5"
    rm -f "$WORK/loaded.cap"; sync
    start=$(now)
    cp "$WORK/saved.cap" "$WORK/loaded.cap"
    md5sum "$WORK/saved.cap" | cut -c1-32 | cmp -s - <(head -c 32 "$WORK/saved.md5"; echo) || true
    cpmd5_times+=("$(echo "$(now) - $start" | bc)")
    rm -f "$WORK/loaded.cap"; sync
    signed_times+=("$("$BENCH" load "$WORK/saved.cap" "$WORK/loaded.cap")")
done
cmp -s "$WORK/saved.cap" "$WORK/loaded.cap" || { echo "loaded copy differs" >&2; exit 1; }
rm -f "$WORK"/saved.cap "$WORK"/saved.md5 "$WORK"/loaded.cap
reflink_best=$(best "${reflink_times[@]}")
load_best=$(best "${load_times[@]}")
cpmd5_best=$(best "${cpmd5_times[@]}")
signed_best=$(best "${signed_times[@]}")
echo "cp --reflink=auto:          ${reflink_best} s   (runs: ${reflink_times[*]})"
echo "Load (check, copy, count):  ${load_best} s   (runs: ${load_times[*]})"
echo "ratio:                      $(echo "scale=2; $load_best / $reflink_best" | bc)"
echo "cp + md5sum:                ${cpmd5_best} s   (runs: ${cpmd5_times[*]})"
echo "Load with signature check:  ${signed_best} s   (runs: ${signed_times[*]})"
echo "ratio:                      $(echo "scale=2; $signed_best / $cpmd5_best" | bc)"

report_times=()
for _ in $(seq "$RUNS"); do
    report_times+=("$("$BENCH" report "$WORK/pkttmp.html" 1000000)")
done
pages=("$WORK"/pkttmp*.html)
echo "report, 1000000 rows: $(best "${report_times[@]}") s   (runs: ${report_times[*]}; ${#pages[@]} pages, $(cat "${pages[@]}" | wc -c) bytes; goal: under 2 s)"
