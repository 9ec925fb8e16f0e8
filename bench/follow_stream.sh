#!/bin/sh
# Follow Stream of one TCP connection of about 1 GB, hot cache: the first
# screen, the whole pass and Save As of end A's bytes, engine and window,
# beside cat of the capture to a file in the same folder.
# Usage: follow_stream.sh BUILD_DIR [FOLDER [MEGABYTES]]
set -eu
build=$1
folder=${2:-/tmp/bench}
megabytes=${3:-1024}
capture=$folder/follow-$megabytes.pcap
mkdir -p "$folder"
[ -s "$capture" ] || "$build/bench/follow_stream_bench" --generate "$capture" "$megabytes"
cat "$capture" >/dev/null
trap 'rm -f "$folder/follow-a.bin" "$folder/follow-cat.out"' EXIT
for run in 1 2 3; do
    rm -f "$folder/follow-a.bin" "$folder/follow-cat.out"
    sync
    start=$(date +%s.%N)
    cat "$capture" >"$folder/follow-cat.out"
    end=$(date +%s.%N)
    echo "run $run: cat_to_file_s $(echo "$end - $start" | bc)"
    rm -f "$folder/follow-cat.out"
    sync
    "$build/bench/follow_stream_bench" "$capture" "$folder/follow-a.bin"
    rm -f "$folder/follow-a.bin"
    sync
    "$build/bench/follow_stream_window_bench" "$capture" "$folder/follow-a.bin"
done
