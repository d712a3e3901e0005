#!/usr/bin/env bash
# The workflow services' tests (test_services) once more under ThreadSanitizer, in
# their own build (build/tsan): the card watcher and the import session hand work
# between threads, and a data race there shows only under this sanitizer. So do the
# LAN service and the archive links of the service container (in test_app). Only
# those test binaries and the libraries they need are built; the product's other tests
# stay in the AddressSanitizer build of tools/test.sh, which calls this script last.
#
#   tools/tsan.sh            builds what it needs, then runs the tests
#   tools/tsan.sh --build    only builds (tools/test.sh does that while its other tests run)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.env"
build="${VELMARO_TSAN_BUILD_DIR:-$root/build/tsan}"

# -O1 with line tables: the reports keep file:line in both stacks, and the build takes
# about half the CPU time of -O2 with full debug information.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS="-fsanitize=thread" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DVELMARO_TESTS_WITHOUT_PROGRAM=ON \
  -DVELMARO_UNITY=ON \
  -DVELMARO_ORT_PREFIX="$VELMARO_ORT_PREFIX" >/dev/null
cmake --build "$build" --target test_services test_app
if [[ "${1:-}" == --build ]]; then exit 0; fi

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitizers/tsan.supp"
ctest --test-dir "$build" -L services --output-on-failure --no-tests=error -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir "$build" -R '^(LanServiceTest|ArchiveLinksTest|MoverLinkTest)$' --output-on-failure --no-tests=error \
  -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
