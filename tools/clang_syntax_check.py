#!/usr/bin/env python3
"""Checks with the build's own compiler and flags, but without compiling, every
source of the product that a build target does not compile.

The fuzz build (tools/fuzz.sh) compiles with clang only the libraries its
targets link; this check gives clang's warnings (as errors, with the build's
-Werror) on the rest of the product: each such source of the source tree, with
its command from the build's compile_commands.json, runs with -fsyntax-only.
Tests, benchmarks and generated sources are not product sources. The Qt moc
steps of the product run first, as a source may include what moc writes.

Usage: clang_syntax_check.py BUILD_DIR TARGET [JOBS]
"""

import concurrent.futures
import json
import pathlib
import shlex
import subprocess
import sys

NOT_PRODUCT = ("tests", "bench")
# Flags that name an output; a syntax check writes none.
OUTPUT_FLAGS = {"-o", "-MF", "-MT", "-MQ"}


def ninja(build, *arguments):
    return subprocess.run(["ninja", "-C", str(build), *arguments], check=True, capture_output=True,
                          text=True).stdout


def compiled_by(build, target):
    """The sources that building the target compiles."""
    sources = set()
    for line in ninja(build, "-t", "commands", target).splitlines():
        words = shlex.split(line)
        if "-c" in words:
            sources.add(str(pathlib.Path(words[words.index("-c") + 1]).resolve()))
    return sources


def product_sources(build, root):
    """Source-tree product sources with their compile commands, by file name."""
    entries = {}
    for entry in json.loads((build / "compile_commands.json").read_text(encoding="utf-8")):
        file = pathlib.Path(entry["file"]).resolve()
        if build in file.parents or root not in file.parents:
            continue
        if file.relative_to(root).parts[0] in NOT_PRODUCT:
            continue
        entries[str(file)] = entry
    return entries


def syntax_command(entry):
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in OUTPUT_FLAGS:
            skip = True
        elif word not in ("-c", "-MD", "-MMD"):
            command.append(word)
    return command + ["-fsyntax-only"]


def check(entry):
    result = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stdout + result.stderr


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    target = sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) == 4 else 2
    root = pathlib.Path(__file__).resolve().parent.parent

    names = [line.split(":")[0] for line in ninja(build, "-t", "targets", "all").splitlines()]
    mocs = [name for name in names if name.endswith("_autogen") and not name.startswith("tests/") and "/" in name]
    if mocs:
        ninja(build, *mocs)

    compiled = compiled_by(build, target)
    unchecked = [entry for file, entry in sorted(product_sources(build, root).items()) if file not in compiled]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, status, output in pool.map(check, unchecked):
            if status != 0:
                failed += 1
                print(f"{file}: clang -fsyntax-only failed\n{output}", end="")
    print(f"clang syntax check: {len(unchecked)} product sources not built for {target}, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
