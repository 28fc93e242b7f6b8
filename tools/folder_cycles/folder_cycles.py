#!/usr/bin/env python3
"""Fails when the folders under src/ include each other in a cycle.

A folder is the first part of a file's path below src/; host/gtk and platform/x11 count as
folders of their own (they are the display's side of host and platform). Files at the top of
src/ (the programs' entries) belong to no folder. Only #include "..." lines naming a file that
exists under src/ count. Prints every cycle with one include per step that closes it.
Usage: folder_cycles.py [repository root]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
OWN_FOLDERS = {("host", "gtk"), ("platform", "x11")}


def folder(rel):
    parts = rel.split("/")
    if len(parts) < 2:
        return None
    if len(parts) > 2 and (parts[0], parts[1]) in OWN_FOLDERS:
        return parts[0] + "/" + parts[1]
    return parts[0]


def read_edges(src):
    """{folder: {included folder: first (file, include) seen}}"""
    edges = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cc")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            source = folder(rel)
            if source is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                target = folder(inc)
                if target and target != source and os.path.isfile(os.path.join(src, inc)):
                    edges.setdefault(source, {}).setdefault(target, (rel, inc))
    return edges


def strongly_connected(edges):
    """Tarjan's algorithm without recursion; returns the components of more than one folder."""
    nodes = sorted(set(edges) | {t for out in edges.values() for t in out})
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, {})))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        print(f"no src/ folder in {root}", file=sys.stderr)
        return 2
    edges = read_edges(src)
    cycles = strongly_connected(edges)
    for component in cycles:
        print("cycle: " + " ".join(component))
        members = set(component)
        for source in component:
            for target, (rel, inc) in sorted(edges.get(source, {}).items()):
                if target in members:
                    print(f"  {source} -> {target}: src/{rel} includes \"{inc}\"")
    if cycles:
        print(f"{len(cycles)} include cycle(s) between the folders of src/")
        return 1
    print("no include cycle between the folders of src/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
