#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz; only the libraries they link are
# compiled, and the rest of the product is checked by clang for warnings without
# being compiled (tools/clang_syntax_check.py).
#
#   tools/fuzz.sh TARGET [SECONDS]   fuzz one target (default 600 s), keeping what it
#                                    learns in build/fuzz/corpus/TARGET; a Python
#                                    target tests/fuzz/TARGET_fuzz.py gets the seconds
#                                    and a seed (VELMARO_FUZZ_SEED, else a random one)
#   tools/fuzz.sh --check            the clang warning check of the product; every
#                                    target once over its corpus, then a short
#                                    fixed-seed run; and every tests/fuzz/*_fuzz.py
#   tools/fuzz.sh --build            only builds the targets (tools/test.sh does that
#                                    while its other tests run)
#   tools/fuzz.sh --list             the target names
#
# A target's corpus is its seeds (written by the target from the tests' own
# fixtures), the regression inputs kept in tests/fuzz/corpus/TARGET, and, for
# TARGET runs, whatever earlier runs found. A crash input lands in
# build/fuzz/findings/TARGET; keep it small in tests/fuzz/corpus/TARGET once mended.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.env"
source "$root/tools/phase.sh"
build="${VELMARO_FUZZ_BUILD_DIR:-$root/build/fuzz}"
check_seconds="${VELMARO_FUZZ_CHECK_SECONDS:-8}"
jobs="${VELMARO_FUZZ_JOBS:-2}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

targets() {
  local file
  for file in "$root"/tests/fuzz/*_fuzz.cpp; do
    file=$(basename "$file")
    echo "${file%_fuzz.cpp}"
  done
}

is_target() {
  [[ -f "$root/tests/fuzz/$1_fuzz.cpp" ]]
}

build_targets() {
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
    -DVELMARO_SANITIZE=ON \
    -DVELMARO_FUZZ=ON \
    -DVELMARO_WERROR=ON \
    -DVELMARO_ORT_PREFIX="$VELMARO_ORT_PREFIX" >/dev/null || return
  cmake --build "$build" --target velmaro_fuzz
}

# What no target links is still checked by clang, with -Werror, for warnings.
check_syntax() {
  /usr/bin/python3 "$root/tools/clang_syntax_check.py" "$build" velmaro_fuzz "$jobs"
}

# The folders a target starts from: its fresh seeds and its kept regression inputs.
start_corpus() {
  local target=$1 seeds="$build/seeds/$1" kept="$root/tests/fuzz/corpus/$1"
  rm -rf "$seeds"
  VELMARO_FUZZ_WRITE_SEEDS="$seeds" "$build/fuzz/$target"
  echo "$seeds"
  if [[ -d "$kept" ]]; then echo "$kept"; fi
}

# Every input of the corpus once, then a run from a fixed seed; the inputs it finds
# are thrown away so that every check starts from the same corpus.
check_target() {
  local target=$1 log="$build/logs/$1.log" scratch
  local -a corpus
  mapfile -t corpus < <(start_corpus "$target")
  scratch=$(mktemp -d)
  mkdir -p "$build/logs" "$build/findings/$target"
  # Both runs keep what fails in the build folder, never in the current one, and
  # give up on an input that takes longer than 30 s instead of libFuzzer's 1,200 s.
  local -a limits=(-timeout=30 -rss_limit_mb=2048 -artifact_prefix="$build/findings/$target/")
  if "$build/fuzz/$target" -runs=0 "${limits[@]}" "${corpus[@]}" >"$log" 2>&1 &&
     "$build/fuzz/$target" -seed=1 -max_total_time="$check_seconds" "${limits[@]}" \
       "$scratch" "${corpus[@]}" >>"$log" 2>&1; then
    echo "fuzz $target: ok ($(grep -o 'Done [0-9]* runs' "$log" | tail -1 | cut -d' ' -f2) runs)"
    rm -rf "$scratch"
  else
    rm -rf "$scratch"
    echo "fuzz $target: FAILED, log $log"
    tail -40 "$log"
    return 1
  fi
}

check_python() {
  local script=$1 name log
  name=$(basename "$script" .py)
  log="$build/logs/$name.log"
  if /usr/bin/python3 "$script" "$check_seconds" 1 >"$log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED, log $log"
    tail -40 "$log"
    return 1
  fi
}

check_targets() {
  targets | xargs -P "$jobs" -I{} bash -c 'check_target {}'
}

check_all() {
  phase fuzz-build build_targets
  local failed=0
  phase clang-syntax check_syntax || failed=1
  mkdir -p "$build/logs"
  export -f check_target start_corpus check_python
  export root build check_seconds
  phase fuzz-check check_targets || failed=1
  shopt -s nullglob
  local scripts=("$root"/tests/fuzz/*_fuzz.py)
  if ((${#scripts[@]})); then
    printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} bash -c 'check_python {}' || failed=1
  fi
  return $failed
}

fuzz_one() {
  local target=$1 seconds=${2:-600} work="$build/corpus/$1"
  if [[ -f "$root/tests/fuzz/${target}_fuzz.py" ]]; then
    exec /usr/bin/python3 "$root/tests/fuzz/${target}_fuzz.py" "$seconds" "${VELMARO_FUZZ_SEED:-$RANDOM}"
  fi
  if ! is_target "$target"; then
    echo "no fuzz target $target; there are: $(targets | tr '\n' ' ')" >&2
    exit 2
  fi
  if [[ ! -x "$build/fuzz/$target" ]]; then build_targets; fi
  local -a corpus
  mapfile -t corpus < <(start_corpus "$target")
  mkdir -p "$work" "$build/findings/$target"
  exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$work" "${corpus[@]}"
}

case "${1:-}" in
  --check) check_all ;;
  --build) build_targets ;;
  --list) targets ;;
  ""|-h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  *) fuzz_one "$@" ;;
esac
