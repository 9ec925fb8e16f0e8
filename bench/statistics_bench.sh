#!/bin/sh
# Capture statistics: the window's computation on 1,000,000 and 10,000,000
# packets, and brindle-cli stats side by side with what a user would run
# instead (tshark's protocol hierarchy, capinfos), on the same files.
#
#   bench/statistics_bench.sh [BUILD_DIR] [PACKETS...]
set -eu
BUILD="${1:-build}"
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1000000 10000000
DATA="${BENCH_DATA:-/tmp/brindle-bench}"
mkdir -p "$DATA"
export TZ=UTC

best_of_three() {
    best=""
    for _ in 1 2 3; do
        /usr/bin/time -f "%e" -o "$DATA/time.txt" "$@" >/dev/null 2>&1 || true
        secs="$(tail -1 "$DATA/time.txt")"
        if [ -z "$best" ] || [ "$(echo "$secs < $best" | bc)" = 1 ]; then best="$secs"; fi
    done
    echo "$best"
}

for PACKETS in "$@"; do
    FILE="$DATA/mixed-$PACKETS.pcap"
    [ -f "$FILE" ] || "$BUILD/bench/gen_capture" "$PACKETS" "$FILE"
    echo "file: $FILE ($(stat -L -c %s "$FILE") bytes, $PACKETS packets)"
    "$BUILD/bench/statistics_bench" "$FILE"
    cli="$(best_of_three "$BUILD/tools/brindle-cli" stats "$FILE")"
    echo "brindle-cli stats      $cli s"
    if command -v capinfos >/dev/null 2>&1; then
        cap="$(best_of_three capinfos "$FILE")"
        echo "capinfos               $cap s   ratio brindle/capinfos $(echo "scale=3; $cli / $cap" | bc)"
    fi
    if command -v tshark >/dev/null 2>&1; then
        phs="$(best_of_three timeout 900 tshark -n -q -z io,phs -r "$FILE")"
        echo "tshark -z io,phs       $phs s   ratio brindle/tshark $(echo "scale=3; $cli / $phs" | bc)"
    fi
done
