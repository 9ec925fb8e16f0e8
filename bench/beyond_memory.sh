#!/bin/bash
# Beyond memory: the list tools on a capture several times larger than the
# memory the program may use, inside a memory control group whose limit also
# holds the page cache, so at most LIMIT of the file stays cached.
#
#   sudo bench/beyond_memory.sh [BUILD_DIR] [PACKETS] [LIMIT] [STEP_LIMIT_SECONDS]
#
# Defaults: build, 30000000 packets (about 12 GB), 2G, 600. Needs root (it
# makes the group) and about 1.1 x the capture's size free under
# BENCH_DATA (default /var/tmp/brindle-beyond). In the group it makes the
# capture with gen_capture, times `cat FILE > /dev/null` before and after,
# then runs beyond_memory_bench (rebuild, the columns' widths that follow it
# as quiet work, sort by Comments, filter, the expression filter, Find to
# the last row, Find within the first thousand rows, statistics, the
# conversations, the HTML
# report, Copy All Rows) and prints each figure as a ratio to cat, with the
# peak resident memory that is not file pages, and the time dd takes to
# write as many bytes as the report did (the disk's floor under it). The group, the capture and
# the bench's files are removed on the way out, also on failure or Ctrl-C.
# Works with cgroup v1 (memory.limit_in_bytes) and v2 (memory.max).
# STEPS="sort report copy-all" (say) runs only those steps after the rebuild;
# keep sort first to time the others on the sorted list.
set -euo pipefail
BUILD="$(cd "${1:-build}" && pwd)"
PACKETS="${2:-30000000}"
LIMIT="${3:-2G}"
STEP_LIMIT="${4:-600}"
DATA="${BENCH_DATA:-/var/tmp/brindle-beyond}/run-$$"
FILE="$DATA/beyond-$PACKETS.pcap"
NAME="brindle-beyond-$$"

limit_bytes="$(numfmt --from=iec "$LIMIT")"
if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    GROUP="/sys/fs/cgroup/$NAME"
    mkdir "$GROUP"
    echo "$limit_bytes" > "$GROUP/memory.max"
    [ -f "$GROUP/memory.swap.max" ] && echo 0 > "$GROUP/memory.swap.max"
else
    GROUP="/sys/fs/cgroup/memory/$NAME"
    mkdir "$GROUP"
    echo "$limit_bytes" > "$GROUP/memory.limit_in_bytes"
    [ -f "$GROUP/memory.memsw.limit_in_bytes" ] && echo "$limit_bytes" > "$GROUP/memory.memsw.limit_in_bytes"
fi

cleanup() {
    local status=$?
    # Whatever still runs in the group goes first; then the files, then the group.
    if [ -f "$GROUP/cgroup.procs" ]; then
        while read -r pid; do kill "$pid" 2>/dev/null || true; done < "$GROUP/cgroup.procs"
        for _ in $(seq 50); do [ -s "$GROUP/cgroup.procs" ] || break; sleep 0.1; done
    fi
    rm -rf "$DATA"
    rmdir "$GROUP" 2>/dev/null || true
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command inside the group (the shell that execs it joins it first).
in_group() { sh -c 'echo $$ > "$0/cgroup.procs" && exec "$@"' "$GROUP" "$@"; }
now() { date +%s.%N; }
seconds_of() { local start; start="$(now)"; "$@"; echo "$(now) - $start" | bc; }

mkdir -p "$DATA"
echo "memory group $GROUP, limit $LIMIT"
echo "making $PACKETS packets in the group ..."
# GEN_FLAGS=--flows makes flow-shaped traffic (connections with handshakes
# and answers) in place of packets of random ends.
gen_s="$(seconds_of in_group "$BUILD/bench/gen_capture" ${GEN_FLAGS:-} "$PACKETS" "$FILE")"
echo "capture: $FILE, $(stat -c %s "$FILE") bytes, made in $gen_s s"
sync "$FILE" # its pages on the disk, so no writeback runs under the timings

cat_before="$(seconds_of in_group sh -c 'cat "$0" > /dev/null' "$FILE")"
echo "cat FILE > /dev/null: $cat_before s"

export TZ=UTC
# A step the memory limit ends (the kernel kills the bench) is said so; the
# steps after it run in a new bench, after a new rebuild (in file order when
# the sort was the step that ended).
remaining="${STEPS:-sort filter expression find-last find-first-thousand statistics conversations report copy-all}"
: > "$DATA/steps.txt"
: > "$DATA/killed.txt"
while [ -n "$remaining" ]; do
    set +e
    in_group env TMPDIR="$DATA" "$BUILD/bench/beyond_memory_bench" "$FILE" "$STEP_LIMIT" \
        "$(echo $remaining | tr ' ' ',')" | tee "$DATA/run.txt"
    status=${PIPESTATUS[0]}
    set -e
    grep '^step ' "$DATA/run.txt" | grep -v '^step rebuild ' >> "$DATA/steps.txt" || true
    grep -q '^step rebuild ' "$DATA/steps.txt" || grep '^step rebuild ' "$DATA/run.txt" >> "$DATA/steps.txt" || true
    [ "$status" = 0 ] && break
    last="$(grep '^starting ' "$DATA/run.txt" | tail -1 | cut -d' ' -f2)"
    echo "beyond_memory_bench ended with status $status during $last (137: killed at the memory limit)"
    [ -n "$last" ] || break
    echo "$last" >> "$DATA/killed.txt"
    next=""
    after=0
    for s in $remaining; do
        [ "$after" = 1 ] && next="$next $s"
        [ "$s" = "$last" ] && after=1
    done
    remaining="${next# }"
    [ "$last" = rebuild ] && break
done

cat_after="$(seconds_of in_group sh -c 'cat "$0" > /dev/null' "$FILE")"
echo "cat FILE > /dev/null again: $cat_after s"
cat_s="$(echo "scale=3; ($cat_before + $cat_after) / 2" | bc)"

# The report writes text several times the capture's size: how long the disk
# takes to write that many bytes alone (dd, past the page cache as the report
# writes) bounds it from below.
report_bytes="$(awk '$1 == "step" && $2 == "report" { print $(NF - 1) }' "$DATA/steps.txt")"
if [ -n "$report_bytes" ]; then
    blocks=$(( (report_bytes + 8388607) / 8388608 ))
    floor_s="$(seconds_of in_group dd if=/dev/zero of="$DATA/floor" bs=8M count="$blocks" oflag=direct status=none)"
    rm -f "$DATA/floor"
    echo "dd of the report's $report_bytes bytes to the disk: $floor_s s ($(echo "scale=3; $floor_s / $cat_s" | bc) x cat)"
fi

echo
echo "figure                 seconds   ratio to cat ($cat_s s)   target   peak anon MB"
awk -v cat="$cat_s" '
    BEGIN {
        target["rebuild"] = "<= 1.3"; target["filter"] = "<= 1.5"; target["expression"] = "<= 1.5"; target["find-last"] = "<= 1.5"
        target["statistics"] = "<= 1.5"; target["conversations"] = "<= 1.5"; target["sort"] = "<= 3"; target["copy-all"] = "<= 3"
        target["report"] = "<= 3"; target["find-first-thousand"] = "<= 0.1 s"; target["widths"] = "quiet"
    }
    $1 == "step" {
        note = ($6 == "gave-up") ? sprintf("  gave up, cancel took %s ms", $8) : ""
        printf "%-22s %8.3f   %8.3f                   %-8s %6d%s\n", $2, $3, $3 / cat, target[$2], $5, note
    }' "$DATA/steps.txt"
while read -r s; do
    echo "$s: killed at the memory limit$([ "$s" = sort ] && echo '; the steps after it ran in file order')"
done < "$DATA/killed.txt"
