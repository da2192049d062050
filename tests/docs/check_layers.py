#!/usr/bin/env python3
"""The layers of CONTRIBUTING.md's table hold for the code: every module of
src/ is listed in exactly one row, every include names a module of its own
layer or of a layer below it, and no modules include each other in a loop.

Usage: check_layers.py --contributing CONTRIBUTING.md --src src
"""

import argparse
import os
import re
import sys


def layers_of(contributing):
    """[(layer, {module path without extension})] in the table's order, top first."""
    rows, in_table = [], False
    for line in contributing.splitlines():
        if line.startswith("| Layer |"):
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if set(cells[0]) <= set("-"):
            continue
        modules, folder = set(), ""
        for token in re.findall(r"`([^`]+)`", cells[1]):
            if token.endswith("/"):
                folder = token
            else:
                modules.add(folder + os.path.splitext(token)[0])
        rows.append((cells[0], modules))
    return rows


def includes_of(src):
    """{module: set of modules it includes}, module names relative to src."""
    found = {}
    for folder, _, names in os.walk(src):
        for name in names:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            module = os.path.splitext(os.path.relpath(path, src))[0].replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            targets = {os.path.splitext(t)[0] for t in re.findall(r'^#include "([^"]+)"', text, re.M)}
            found.setdefault(module, set()).update(targets - {module})
    return found


def loops(graph):
    """The modules on include loops, as one loop each found."""
    state, found = {}, []

    def visit(node, path):
        state[node] = "open"
        for target in sorted(graph.get(node, ())):
            if state.get(target) == "open":
                found.append(path[path.index(target):] + [target])
            elif target not in state:
                visit(target, path + [target])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--contributing", required=True)
    parser.add_argument("--src", required=True)
    args = parser.parse_args()
    with open(args.contributing, encoding="utf-8") as f:
        rows = layers_of(f.read())
    graph = includes_of(args.src)
    problems = []
    layer_of = {}
    for index, (layer, modules) in enumerate(rows):
        for module in modules:
            if module in layer_of:
                problems.append(f"{module} is listed in two layers")
            layer_of[module] = index
    for module in sorted(graph):
        if module not in layer_of:
            problems.append(f"src/{module} is in no layer of the table")
    for module in sorted(set(layer_of) - set(graph)):
        problems.append(f"the table lists {module}, which src/ does not hold")
    for module, targets in sorted(graph.items()):
        for target in sorted(targets):
            if module in layer_of and target in layer_of and layer_of[target] < layer_of[module]:
                problems.append(f"src/{module} ({rows[layer_of[module]][0]}) includes {target} "
                                f"({rows[layer_of[target]][0]}), a layer above it")
    for loop in loops(graph):
        problems.append("modules include each other in a loop: " + " -> ".join(loop))
    for problem in problems:
        print(problem)
    print(f"{len(graph)} modules in {len(rows)} layers: " + ("the layers hold" if not problems else
                                                          f"{len(problems)} problem" + ("s" if len(problems) != 1 else "")))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
