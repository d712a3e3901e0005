#!/usr/bin/env bash
# The set-up script must stop with a clear message, and leave no prefix behind,
# on an unsupported machine, a failed download and a wrong checksum. Stand-in
# `uname` and `npm` commands on PATH play the machine and the registry.
set -uo pipefail

root=$1
# shellcheck source=../../tools/deps.env
source "$root/tools/deps.env"
package_file="${VELMARO_ORT_PACKAGE%@*}-${VELMARO_ORT_PACKAGE##*@}.tgz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

if pkg-config --exists libonnxruntime 2>/dev/null; then
  echo "system ONNX Runtime present: the provisioning path is not used; skipped"
  exit 0
fi

expect_failure() {  # name, expected message fragment, shim folder
  local name=$1 fragment=$2 shims=$3 prefix="$work/$1/prefix" output
  output=$(PATH="$shims:$PATH" VELMARO_ORT_PREFIX="$prefix" \
           bash "$root/tools/setup.sh" --onnxruntime-only 2>&1)
  local status=$?
  if [ $status -eq 0 ]; then
    echo "FAIL $name: set-up succeeded"; failures=$((failures + 1)); return
  fi
  if ! grep -q -- "$fragment" <<<"$output"; then
    echo "FAIL $name: message lacks '$fragment': $output"; failures=$((failures + 1)); return
  fi
  if compgen -G "$prefix*" >/dev/null; then
    echo "FAIL $name: left $(compgen -G "$prefix*")"; failures=$((failures + 1)); return
  fi
  echo "ok   $name: $output"
}

shim() {  # folder, command name, body
  mkdir -p "$1"
  printf '#!/usr/bin/env bash\n%s\n' "$3" >"$1/$2"
  chmod +x "$1/$2"
}

shim "$work/arm" uname 'echo aarch64'
expect_failure unsupported-machine "unsupported machine 'aarch64'" "$work/arm"

shim "$work/offline" npm 'echo "npm error network unreachable" >&2; exit 1'
expect_failure failed-download "download of $VELMARO_ORT_PACKAGE failed" "$work/offline"

shim "$work/tampered" npm "echo tampered >payload; tar -czf $package_file payload; echo $package_file"
expect_failure wrong-checksum "checksum mismatch" "$work/tampered"

[ $failures -eq 0 ]
