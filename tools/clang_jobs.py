"""The project's sources from build/compile_commands.json as clang command lines.

The build itself uses g++; the clang-based checks (lock contracts, clang-tidy) read the same
flags, turned into what clang 16 understands.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# clang 16 implements what libstdc++ 12's <expected> needs but does not announce it.
CLANG_FIXES = ["-U__cpp_concepts", "-D__cpp_concepts=202002L"]


def sources(folders, only):
    """(source path, clang arguments without the compiler, directory) of each compiled source
    under one of `folders`, limited to paths under `only` when given."""
    root = os.getcwd()
    only = [os.path.normpath(p) for p in only]
    for e in json.load(open("build/compile_commands.json")):
        src = os.path.relpath(e["file"], root)
        if not any(src.startswith(f + "/") for f in folders):
            continue
        if only and not any(src == p or src.startswith(p + "/") for p in only):
            continue
        args = shlex.split(e["command"])[1:]
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            # Only the check's own findings count; the compiler's warnings are g++'s to judge.
            if a in ("-c", "-MD", "-MMD", "-Werror") or a == e["file"]:
                continue
            if a.startswith("-std="):
                a = "-std=c++2b"
            out.append(a)
        yield src, out, e["directory"], e["file"]


def run_all(jobs, name):
    """Runs (source, command, directory) jobs in parallel; prints the findings and a summary line."""
    def run(job):
        src, cmd, cwd = job
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        return src, r.returncode, r.stdout + r.stderr

    failed = 0
    with ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        for src, code, out in pool.map(run, jobs):
            if code != 0:
                failed += 1
                print(out, end="")
    print(f"{name}: {len(jobs)} files, {failed} with findings")
    return 1 if failed else 0
