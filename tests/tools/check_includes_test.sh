#!/usr/bin/env bash
# Runs tools/check_includes.py on small trees made here: a downward include of a
# listed module passes; an upward one, one that skips the graph, one of a module
# reached only through a listed one, and a cycle in the graph fail with a message
# naming the file and line; then the real tree must pass.
set -uo pipefail

python=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

make_tree() {  # folder; a tree of three modules: low <- mid <- top, and a side module
  mkdir -p "$1/cmake" "$1/low" "$1/mid/deep" "$1/top" "$1/side"
  cat >"$1/cmake/ModuleGraph.txt" <<'GRAPH'
# folder  target    uses
low       t_low
mid       t_mid     low
mid/deep  t_deep    mid
top       t_top     mid low
side      t_side    low
GRAPH
  echo '#pragma once' >"$1/low/Low.h"
  printf '#include "low/Low.h"\n' >"$1/mid/Mid.h"
  printf '#include "mid/Mid.h"\n#include "low/Low.h"\n#include <vector>\n' >"$1/top/Top.cpp"
  printf '#include "mid/Mid.h"\n' >"$1/mid/deep/Deep.cpp"
  printf '#include "low/Low.h"\n' >"$1/side/Side.cpp"
}

expect() {  # name, expected status (pass|fail), expected message fragment, tree
  local name=$1 wanted=$2 fragment=$3 tree=$4 output status
  output=$("$python" "$root/tools/check_includes.py" "$tree" 2>&1)
  status=$?
  if { [ "$wanted" = pass ] && [ $status -ne 0 ]; } || { [ "$wanted" = fail ] && [ $status -eq 0 ]; }; then
    echo "FAIL $name: status $status: $output"; failures=$((failures + 1)); return
  fi
  if ! grep -qF -- "$fragment" <<<"$output"; then
    echo "FAIL $name: message lacks '$fragment': $output"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

make_tree "$work/clean"
expect downward-includes pass "every include follows" "$work/clean"

make_tree "$work/upward"
printf '#pragma once\n\n#include "mid/Mid.h"\n' >"$work/upward/low/Low.h"
expect upward-include fail "low/Low.h:3: low may not include mid/Mid.h" "$work/upward"

make_tree "$work/sideways"
printf '#include "low/Low.h"\n#include "top/Top.h"\n' >"$work/sideways/side/Side.cpp"
expect sideways-include fail "side/Side.cpp:2: side may not include top/Top.h" "$work/sideways"

make_tree "$work/skipping"
printf '#include "low/Low.h"\n' >"$work/skipping/mid/deep/Deep.cpp"
expect include-of-a-module-reached-through-another fail \
  "mid/deep/Deep.cpp:1: mid/deep may not include low/Low.h" "$work/skipping"

make_tree "$work/nested"
printf '#include "mid/deep/Deep.h"\n' >"$work/nested/mid/Mid.cpp"
expect include-of-a-nested-module fail "mid/Mid.cpp:1: mid may not include mid/deep/Deep.h" "$work/nested"

make_tree "$work/cycle"
sed -i 's/^low       t_low$/low       t_low     top/' "$work/cycle/cmake/ModuleGraph.txt"
expect cycle-in-the-graph fail "module graph has a cycle" "$work/cycle"

make_tree "$work/unknown"
echo 'extra t_extra mid nowhere' >>"$work/unknown/cmake/ModuleGraph.txt"
expect unknown-module-in-the-graph fail "'extra' uses 'nowhere'" "$work/unknown"

make_tree "$work/twice"
echo 'top t_top low' >>"$work/twice/cmake/ModuleGraph.txt"
expect module-listed-twice fail "'top' has a second line" "$work/twice"

expect this-tree pass "every include follows" "$root"

[ $failures -eq 0 ]
