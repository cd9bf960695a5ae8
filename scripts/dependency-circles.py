#!/usr/bin/env python3
"""Lists the dependency circles between the components of src/.

A component is a header and its source file together (src/model/event_list.h
and src/model/event_list.cpp are one component, "model/event_list"). Component
A depends on B when a file of A includes a header of B with #include "...".
A circle is a strongly connected set of two or more components; each is printed
on one line, largest first, with the folders (layers) it spans.

  scripts/dependency-circles.py [--src DIR] [--edges] [--drop COMPONENT]...

--drop leaves a component out (e.g. --drop host/plugin shows the smaller
circles that a large one through the plug-in state hides).

Exit status 0 always; the count of circles is printed last.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c", ".rc", ".def")


def component_of(rel):
    return os.path.splitext(rel)[0]


def read_graph(src):
    graph = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith(SOURCE_EXT):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            comp = component_of(rel)
            graph.setdefault(comp, set())
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                target_path = os.path.normpath(os.path.join(src, target))
                if not os.path.exists(target_path):
                    # includes relative to the including file
                    target_path = os.path.normpath(os.path.join(folder, target))
                    if not os.path.exists(target_path):
                        continue
                trel = os.path.relpath(target_path, src).replace(os.sep, "/")
                tcomp = component_of(trel)
                if tcomp != comp:
                    graph[comp].add(tcomp)
    for deps in list(graph.values()):
        for d in deps:
            graph.setdefault(d, set())
    return graph


def strongly_connected(graph):
    """Tarjan's algorithm, iterative."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    result = []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    result.append(sorted(group))
    result.sort(key=lambda g: (-len(g), g))
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(here, "..", "src"))
    parser.add_argument("--edges", action="store_true",
                        help="also print the edges inside each circle")
    parser.add_argument("--drop", action="append", default=[],
                        help="leave this component out of the graph")
    args = parser.parse_args()
    graph = read_graph(os.path.normpath(args.src))
    for dropped in args.drop:
        graph.pop(dropped, None)
        for deps in graph.values():
            deps.discard(dropped)
    circles = strongly_connected(graph)
    print(f"{len(graph)} components")
    for group in circles:
        layers = sorted({g.split("/")[0] for g in group})
        print(f"circle of {len(group)} ({', '.join(layers)}): {' '.join(group)}")
        if args.edges:
            members = set(group)
            for g in group:
                inside = sorted(graph[g] & members)
                print(f"    {g} -> {' '.join(inside)}")
    print(f"{len(circles)} circles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
