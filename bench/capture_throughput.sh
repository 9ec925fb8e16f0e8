#!/usr/bin/env bash
# Capture throughput: frames injected on one end of a veth pair (both ends in
# namespaces made here, so nothing leaves the machine) and captured on the
# other end at the same time by our capture (capture_record: the session and
# its capture helper, as the window runs them) and by `tcpdump -w`. For each frame size: frames sent, frames in each file, and the
# kernel's drop count for each capturer.
#
#   bench/capture_throughput.sh [BUILD_DIR] [SECONDS]
#
# Needs root. Optional third column set: FRAMES_PER_SECOND pacing runs, given
# as RATES="500000" in the environment (default: one paced run of 512-byte
# frames at 500000/s after the unpaced runs).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/veth_namespaces.sh"

BUILD=${1:-$(dirname "$0")/../build}
SECONDS_PER_RUN=${2:-5}
RECORD="$BUILD/bench/capture_record"
INJECT="$BUILD/bench/capture_inject"
[ "$(id -u)" = 0 ] || { echo "capture_throughput: needs root" >&2; exit 1; }
[ -x "$RECORD" ] && [ -x "$INJECT" ] || { echo "build capture_record and capture_inject in $BUILD" >&2; exit 1; }
command -v tcpdump >/dev/null || { echo "tcpdump not installed" >&2; exit 1; }

SUFFIX=$$
CAP_NS=qmkb-cap-$SUFFIX
SND_NS=qmkb-snd-$SUFFIX
CAP_IF=qmbc$SUFFIX
SND_IF=qmbs$SUFFIX
WORK=$(mktemp -d)

cleanup() {
    remove_veth_namespaces "$CAP_NS" "$SND_NS"
    rm -rf "$WORK"
}
trap cleanup EXIT

make_veth_namespaces "$CAP_NS" "$SND_NS" "$CAP_IF" "$SND_IF"
ip -n "$CAP_NS" link set "$CAP_IF" up
ip -n "$SND_NS" link set "$SND_IF" up

# One run: frame size, pacing rate (0 = as fast as the sender goes).
run() {
    local size=$1 rate=$2
    local ours="$WORK/ours.cap" theirs="$WORK/tcpdump.cap"
    rm -f "$ours" "$theirs"
    ip netns exec "$CAP_NS" "$RECORD" "$CAP_IF" "$ours" >"$WORK/ours.out" 2>"$WORK/ours.err" &
    local ours_pid=$!
    ip netns exec "$CAP_NS" tcpdump -i "$CAP_IF" -Z root -w "$theirs" 2>"$WORK/tcpdump.err" &
    local tcpdump_pid=$!
    sleep 1.5
    local sent_line
    if [ "$rate" = 0 ]; then
        sent_line=$(ip netns exec "$SND_NS" "$INJECT" "$SND_IF" "$size" "$SECONDS_PER_RUN")
    else
        sent_line=$(ip netns exec "$SND_NS" "$INJECT" "$SND_IF" "$size" "$SECONDS_PER_RUN" "$rate")
    fi
    sleep 1.5 # the kernel hands over its last block after the read timeout
    kill -INT "$ours_pid" "$tcpdump_pid"
    wait "$ours_pid" "$tcpdump_pid" || true
    local sent achieved
    read -r sent achieved <<<"$sent_line"
    local ours_written ours_received ours_dropped
    read -r ours_written ours_received ours_dropped <"$WORK/ours.out"
    local ours_in_file theirs_in_file theirs_dropped
    ours_in_file=$("$RECORD" --count "$ours")
    theirs_in_file=$("$RECORD" --count "$theirs")
    theirs_dropped=$(sed -n 's/^\([0-9]*\) packets dropped by kernel$/\1/p' "$WORK/tcpdump.err")
    printf '%6s %10s %11s %10s | %10s %8s | %10s %8s\n' "$size" \
        "$([ "$rate" = 0 ] && echo max || echo "$rate")" "$sent" "$achieved" \
        "$ours_in_file" "$ours_dropped" "$theirs_in_file" "${theirs_dropped:-?}"
}

printf '%6s %10s %11s %10s | %19s | %19s\n' "" "" "" "" "capture helper" "tcpdump -w"
printf '%6s %10s %11s %10s | %10s %8s | %10s %8s\n' bytes "rate" "sent" "sent/s" \
    "in file" "dropped" "in file" "dropped"
run 64 0
run 512 0
for rate in ${RATES:-500000}; do
    run 512 "$rate"
done
