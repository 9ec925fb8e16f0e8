#!/bin/sh
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# them (any report fails the run), then fuzzes the row builder, the packet
# parser and the capture helper's report and argument parsing for a bounded
# time with clang's libFuzzer.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_SANITIZE=ON -DBRINDLE_BENCH=OFF >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure

FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDLE_FUZZ=ON -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_frames fuzz_capture_file fuzz_helper_reports
mkdir -p build-fuzz/corpus-frames build-fuzz/corpus-files build-fuzz/corpus-reports
./build-fuzz/tools/fuzz/fuzz_frames -artifact_prefix=build-fuzz/ -max_total_time="$FUZZ_SECONDS" -max_len=2048 \
    build-fuzz/corpus-frames tests/fuzz-regressions/frames
./build-fuzz/tools/fuzz/fuzz_capture_file -artifact_prefix=build-fuzz/ -max_total_time="$((FUZZ_SECONDS / 2))" -max_len=8192 \
    build-fuzz/corpus-files tests/fuzz-regressions/files
./build-fuzz/tools/fuzz/fuzz_helper_reports -artifact_prefix=build-fuzz/ -max_total_time="$((FUZZ_SECONDS / 2))" -max_len=8192 \
    build-fuzz/corpus-reports tests/fuzz-regressions/reports
