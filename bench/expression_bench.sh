#!/bin/sh
# "Filter with an Expression..." against tcpdump on the same file, in one
# run: a capture of PACKETS generated packets (10,000,000 by default), hot
# cache, the list sorted by Comments first; the expression is on addresses
# and ports. Prints both times and the ratio, and the text filter's time and
# memory beside the expression filter's.
#
#   bench/expression_bench.sh [BUILD_DIR] [PACKETS] [EXPRESSION]
set -eu
BUILD="${1:-build}"
PACKETS="${2:-10000000}"
EXPRESSION="${3:-net 10.0.0.0/16 and port 80}"
DATA="${BENCH_DATA:-/tmp/brindle-bench}"
mkdir -p "$DATA"
FILE="$DATA/mixed-$PACKETS.pcap"
[ -f "$FILE" ] || "$BUILD/bench/gen_capture" "$PACKETS" "$FILE"
export TZ=UTC
cat "$FILE" > /dev/null # hot cache

echo "file: $FILE ($(stat -L -c %s "$FILE") bytes, $PACKETS packets), expression: $EXPRESSION"
best=""
for _ in 1 2 3; do
    start=$(date +%s.%N)
    tcpdump -r "$FILE" -w /dev/null "$EXPRESSION" 2>/dev/null
    s=$(echo "$(date +%s.%N) - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$s < $best" | bc)" = 1 ]; then best="$s"; fi
done
kept=$(tcpdump -r "$FILE" -w - "$EXPRESSION" 2>/dev/null | tcpdump -r - 2>/dev/null | wc -l)
printf "%-18s %7.3f s wall  kept %s packets\n" "tcpdump -w /dev/null" "$best" "$kept"
"$BUILD/bench/expression_filter_bench" "$FILE" "$EXPRESSION" | tee "$DATA/expression.txt"
ours=$(awk '$1 == "expression" { print $3 }' "$DATA/expression.txt")
echo "ratio tcpdump/expression filter: $(echo "scale=2; $best / $ours" | bc) (target >= 4), expression filter $ours s (target <= 1 s)"
