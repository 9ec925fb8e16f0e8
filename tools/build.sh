#!/bin/sh
# Configures and builds Brindle in build/ (Release with debug info).
set -eu
cd "$(dirname "$0")/.."
"$(pwd)/tools/install-deps.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
