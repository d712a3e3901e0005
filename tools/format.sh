#!/usr/bin/env bash
# Applies the layout of .clang-format to the C and C++ sources that git tracks.
#
#   tools/format.sh             reformat every source in place
#   tools/format.sh --check     change nothing; list the sources whose layout
#                               differs and fail when there is one
#   tools/format.sh FILE...     reformat only these files
#
# Layouts differ between clang-format releases, so one release is used:
# clang-format-14 (Debian 12; tools/apt/clang.list), or $CLANG_FORMAT.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
formatter="${CLANG_FORMAT:-clang-format-14}"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
command -v "$formatter" >/dev/null || { echo "format: $formatter not found" >&2; exit 2; }

sources() {
  git -C "$root" ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc' | sed -z "s|^|$root/|"
}

# One line per source whose formatted form differs from the file.
unformatted() {
  local file
  for file in "$@"; do
    "$formatter" --style=file "$file" | cmp -s - "$file" || echo "${file#"$root"/}"
  done
}

case "${1:-}" in
  --check)
    export -f unformatted
    export root formatter jobs
    differing=$(sources | xargs -0 -r -n 50 -P "$jobs" bash -c 'unformatted "$@"' _ | sort)
    if [[ -n "$differing" ]]; then
      echo "$differing"
      echo "format: $(wc -l <<<"$differing") file(s) differ from .clang-format; run tools/format.sh" >&2
      exit 1
    fi
    ;;
  -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' ;;
  "") sources | xargs -0 -r -n 50 -P "$jobs" "$formatter" --style=file -i ;;
  *) "$formatter" --style=file -i "$@" ;;
esac
