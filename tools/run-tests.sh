#!/bin/sh
# Builds Brindle and runs every test, headless. Live capture tests need root
# (they make their own network namespaces); without it they are skipped.
set -eu
cd "$(dirname "$0")/.."
"$(pwd)/tools/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure
