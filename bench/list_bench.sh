#!/bin/sh
# The event list of a 1,000,000-packet capture: brindle-cli list against
# tcpdump -nr (and tshark where it finishes) on the same file, in one run,
# plus the in-process rebuild of the event list model.
#
#   bench/list_bench.sh [BUILD_DIR] [PACKETS]
set -eu
BUILD="${1:-build}"
PACKETS="${2:-1000000}"
DATA="${BENCH_DATA:-/tmp/brindle-bench}"
mkdir -p "$DATA"
FILE="$DATA/mixed-$PACKETS.pcap"
[ -f "$FILE" ] || "$BUILD/bench/gen_capture" "$PACKETS" "$FILE"
export TZ=UTC

# Best wall time of three runs, and the peak resident size of the last.
measure() {
    name="$1"; shift
    best=""
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o "$DATA/time.txt" "$@" > /dev/null 2>"$DATA/stderr.txt" || true
        set -- "$@"
        read -r secs kb < "$DATA/time.txt"
        if [ -z "$best" ] || [ "$(echo "$secs < $best" | bc)" = 1 ]; then best="$secs"; fi
    done
    printf "%-22s %8s s %10s KB peak\n" "$name" "$best" "$kb"
    eval "T_$name=$best"
}

echo "file: $FILE ($(stat -L -c %s "$FILE") bytes, $PACKETS packets)"
measure brindle_list "$BUILD/tools/brindle-cli" list "$FILE"
measure tcpdump tcpdump -nr "$FILE"
if command -v tshark >/dev/null 2>&1; then
    measure tshark timeout 600 tshark -n -r "$FILE"
fi
echo "ratio brindle/tcpdump: $(echo "scale=3; $T_brindle_list / $T_tcpdump" | bc)"
if [ -n "${T_tshark:-}" ]; then
    echo "ratio brindle/tshark:  $(echo "scale=3; $T_brindle_list / $T_tshark" | bc)"
fi
"$BUILD/bench/model_rebuild_bench" "$FILE"
