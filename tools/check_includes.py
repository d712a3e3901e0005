#!/usr/bin/env python3
"""Refuses #include lines that cross the module graph.

The allowed graph is cmake/ModuleGraph.txt (one line per module: folder, CMake
target, the modules it may use). A source file in a module may include headers
of its own module and of the modules its line lists, and of no others: a module
reached only through another one must be listed too, so that every dependency
is written down where the module is. Any other `#include "<module folder>/..."`
is reported with the file and line, and the check fails. Files outside the
module folders (tests, benchmarks, tools) are not checked.

Usage: check_includes.py [source root]   (default: the tree this script is in)
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"}


def read_graph(path):
    uses = {}
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].split()
        if not line:
            continue
        if len(line) < 2:
            raise SystemExit(f"{path}:{number}: a module line needs a folder and a target")
        if line[0] in uses:
            raise SystemExit(f"{path}:{number}: '{line[0]}' has a second line")
        uses[line[0]] = line[2:]
    for folder, listed in uses.items():
        for used in listed:
            if used not in uses:
                raise SystemExit(f"{path}: '{folder}' uses '{used}', which has no line of its own")
    return uses


def check_acyclic(uses):
    """Fails on a cycle in the graph."""
    done = set()

    def visit(folder, path):
        if folder in path:
            raise SystemExit("module graph has a cycle: " + " -> ".join(path + [folder]))
        if folder in done:
            return
        for used in uses[folder]:
            visit(used, path + [folder])
        done.add(folder)

    for folder in uses:
        visit(folder, [])


def module_of(relative, folders):
    """The module whose folder holds a path: the longest matching folder."""
    best = None
    for folder in folders:
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def violations(root):
    uses = read_graph(root / "cmake" / "ModuleGraph.txt")
    check_acyclic(uses)
    found = []
    for folder in sorted(uses):
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            owner = module_of(relative, uses)
            if owner != folder:
                continue  # a module folder inside this one checks it
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = module_of(match.group(1), uses)
                if target is None or target == owner or target in uses[owner]:
                    continue
                found.append(f"{relative}:{number}: {owner} may not include {match.group(1)} "
                             f"(module {target}; see cmake/ModuleGraph.txt)")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = violations(root.resolve())
    for message in found:
        print(message, file=sys.stderr)
    if found:
        print(f"check_includes: {len(found)} include(s) cross the module graph", file=sys.stderr)
        return 1
    print("check_includes: every include follows cmake/ModuleGraph.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
