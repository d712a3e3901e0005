#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers. With --run, runs every
# benchmark binary (build/bench/bin/bench_*) one after another and ends with the
# "ratio <path> <median>" lines of all of them (ours divided by the reference),
# also kept in build/bench/ratios.txt. Benchmarks are not part of the test run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.env"
build="${VELMARO_BUILD_DIR:-$root/build/bench}"

run=false
for argument in "$@"; do
  case "$argument" in
    --run) run=true ;;
    *) echo "usage: tools/bench.sh [--run]" >&2; exit 2 ;;
  esac
done

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_TESTS=OFF -DVELMARO_BENCH=ON \
  -DVELMARO_ORT_PREFIX="$VELMARO_ORT_PREFIX"
cmake --build "$build"
shopt -s nullglob
benches=("$build"/bin/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
  echo "no benchmarks yet"
  exit 0
fi
if ! $run; then
  printf '%s\n' "${benches[@]}"
  exit 0
fi

ratios="$build/ratios.txt"
: > "$ratios"
failed=0
for bench in "${benches[@]}"; do
  echo "== $(basename "$bench")"
  if ! "$bench" | tee "$build/$(basename "$bench").log"; then
    echo "$(basename "$bench") failed" >&2
    failed=1
  fi
  grep '^ratio ' "$build/$(basename "$bench").log" >> "$ratios" || true
done
echo "== all ratios (ours / reference)"
cat "$ratios"
exit $failed
