#!/usr/bin/env python3
"""Lists the folder-to-folder includes of src/ and fails on a forbidden edge or a cycle.

A folder may include only folders on a lower floor:

    platform -> engine, data -> binding, settings -> session -> uikit
             -> view, compare, print, options, utilities -> app

Folders on the same floor never include each other. Usage: tools/check-includes.py [--list] [SRC_DIR]
(exit status 0 when the includes keep to the floors, 1 otherwise).
"""

import os
import re
import sys

FLOORS = {
    "platform": 0,
    "engine": 1,
    "data": 1,
    "binding": 2,
    "settings": 2,
    "session": 3,
    "uikit": 4,
    "view": 5,
    "compare": 5,
    "print": 5,
    "options": 5,
    "utilities": 5,
    "app": 6,
}

# Edges that still cross a floor. An edge listed here that no longer occurs is reported too, so the list only
# ever shrinks; it is empty now.
PENDING = {}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.MULTILINE)


def folder_edges(src):
    """{(from, to): [file, ...]} for every quoted include of another folder of src."""
    edges = {}
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if target != folder and os.path.isdir(os.path.join(src, target)):
                    edges.setdefault((folder, target), []).append(f"{folder}/{name}")
    return edges


def find_cycle(edges):
    """One cycle of folders as a list, or None."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if state.get(nxt) is None:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if state.get(node) is None:
            found = visit(node)
            if found:
                return found
    return None


def check(src, listing=False, out=sys.stdout):
    edges = folder_edges(src)
    problems = []
    for (a, b), files in sorted(edges.items()):
        if listing:
            print(f"{a} -> {b}  ({len(files)} includes)", file=out)
        if a not in FLOORS or b not in FLOORS:
            problems.append(f"{a} -> {b}: folder without a floor (add it to FLOORS): {files[0]}")
        elif FLOORS[b] >= FLOORS[a] and (a, b) not in PENDING:
            problems.append(f"{a} -> {b}: {b} is not below {a}: {', '.join(sorted(set(files)))}")
    for (a, b), why in sorted(PENDING.items()):
        if (a, b) not in edges:
            problems.append(f"{a} -> {b} no longer occurs: remove it from the pending list ({why})")
    cycle = find_cycle({e: f for e, f in edges.items() if e not in PENDING})
    if cycle:
        problems.append("cycle: " + " -> ".join(cycle))
    for p in problems:
        print("check-includes: " + p, file=out)
    return not problems


def main(argv):
    listing = "--list" in argv
    rest = [a for a in argv if a != "--list"]
    src = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    return 0 if check(src, listing) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
