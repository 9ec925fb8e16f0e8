#!/bin/sh
# Conversations: the window's count (list sorted first, hot cache, every
# core, applications included) on flow-shaped captures of 1,000,000 and
# 10,000,000 packets, with its peak memory, side by side with the leading
# analyser's conversation tables of the same file (tshark -q -z conv,tcp
# -z conv,udp), its time and peak memory. tshark runs at 10,000,000 packets
# only when TSHARK_AT_10M=1: there it takes minutes and gigabytes.
#
#   bench/conversations_bench.sh [BUILD_DIR] [PACKETS...]
set -eu
BUILD="${1:-build}"
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1000000 10000000
DATA="${BENCH_DATA:-/tmp/brindle-bench}"
mkdir -p "$DATA"
export TZ=UTC

for PACKETS in "$@"; do
    FILE="$DATA/flows-$PACKETS.pcap"
    [ -f "$FILE" ] || "$BUILD/bench/gen_capture" --flows "$PACKETS" "$FILE"
    echo "file: $FILE ($(stat -L -c %s "$FILE") bytes, $PACKETS packets)"
    cat "$FILE" > /dev/null # hot cache, for both
    "$BUILD/bench/conversations_bench" "$FILE" | tee "$DATA/conversations.txt"
    ours="$(sed -n 's/^conversations_seconds \([0-9.]*\).*/\1/p' "$DATA/conversations.txt")"
    if command -v tshark >/dev/null 2>&1 && { [ "$PACKETS" -le 1000000 ] || [ "${TSHARK_AT_10M:-0}" = 1 ]; }; then
        /usr/bin/time -f "%e %M" -o "$DATA/tshark-time.txt" tshark -n -q -z conv,tcp -z conv,udp -r "$FILE" > /dev/null 2>&1
        read -r secs kb < "$DATA/tshark-time.txt"
        echo "tshark -z conv,tcp -z conv,udp  $secs s  peak $((kb / 1024)) MB  ratio tshark/window $(echo "scale=1; $secs / $ours" | bc)"
    fi
done
