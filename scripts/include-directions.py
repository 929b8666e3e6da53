#!/usr/bin/env python3
"""Checks that the folders of the source tree include each other in one direction only.

Each folder's files may include headers of other folders, by paths from the project root
("host/base/host_limits.h"). Folder A depends on folder B when a file of A includes one of
B. The check fails when the folders' dependencies close a loop: two folders that include
each other (siblings, or a parent and its child), or a longer ring. With --graph it prints
each folder's dependencies and how many includes make each one.

usage: include-directions.py [--graph] [ROOT [FOLDER...]]
ROOT is the project root (default: this script's parent folder); FOLDERs limit the check to
the folders below them (default: every folder of sources).
"""
import collections
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".c", ".cc", ".rc")
SKIPPED = {"build", ".git", ".ci"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def source_files(root, tops):
    for top in tops:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def dependencies(root, tops):
    """{folder: Counter(folder it includes: includes)} over the files below `tops`."""
    edges = collections.defaultdict(collections.Counter)
    for path in source_files(root, tops):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = os.path.dirname(path)
        for included in INCLUDE.findall(text):
            there = os.path.dirname(os.path.normpath(included))
            if there and there != here and os.path.isfile(os.path.join(root, included)):
                edges[here][there] += 1
    return edges


def loops(edges):
    """Each loop of folders once, as the list of its folders, found by depth-first search."""
    found, state, trail = [], {}, []

    def visit(folder):
        state[folder] = "open"
        trail.append(folder)
        for target in sorted(edges.get(folder, ())):
            if state.get(target) == "open":
                found.append(trail[trail.index(target):] + [target])
            elif target not in state:
                visit(target)
        trail.pop()
        state[folder] = "done"

    for folder in sorted(edges):
        if folder not in state:
            visit(folder)
    return found


def main(argv):
    graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    tops = args[1:] or sorted(
        d for d in os.listdir(root)
        if os.path.isdir(os.path.join(root, d)) and d not in SKIPPED and not d.startswith("."))
    edges = dependencies(root, tops)
    if graph:
        for folder in sorted(edges):
            targets = ", ".join(f"{t} ({n})" for t, n in sorted(edges[folder].items()))
            print(f"{folder} -> {targets}")
    found = loops(edges)
    for ring in found:
        steps = [f"{a} includes {b} ({edges[a][b]})" for a, b in zip(ring, ring[1:])]
        print("folders in a loop: " + "; ".join(steps), file=sys.stderr)
    if not found:
        print(f"{len(edges)} folders of {', '.join(tops)}: every include goes one way")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
