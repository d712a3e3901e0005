#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers; run the binaries in
# build/bench/bin (bench_*) by hand. Benchmarks are not part of the test run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.env"
build="${VELMARO_BUILD_DIR:-$root/build/bench}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_TESTS=OFF -DVELMARO_BENCH=ON \
  -DVELMARO_ORT_PREFIX="$VELMARO_ORT_PREFIX"
cmake --build "$build"
ls "$build"/bin/bench_* 2>/dev/null || echo "no benchmarks yet"
