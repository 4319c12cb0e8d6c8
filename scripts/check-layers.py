#!/usr/bin/env python3
"""The layering checks of the build, on CMake's target graph (`cmake --graphviz`) and the source tree.

  - ZeltDBServer's link closure holds no target of the window layer and neither Qt Gui nor Qt Widgets;
  - the graph of the tree's targets has no cycle;
  - every library and program of platform/, src/ and server/ includes (#include "...") only headers of its
    own folder or of the folders of the targets it links, directly or through them.

Usage: check-layers.py GRAPH.dot SOURCE_DIR        (exit 1 and one line per fault when a check fails)
       check-layers.py --self-test                 (each check against a small tree that breaks it)
"""

import os
import re
import sys
import tempfile

SERVER = "ZeltDBServer"
# Targets and libraries a headless server must not carry.
WINDOW_LAYER = {"vcl", "vcldb", "gdiplus", "frames", "icons", "skincolors", "Qt6::Gui", "Qt6::Widgets"}
# The roots whose folders are targets of the product and its layers (tools and tests add include folders
# of their own, so they are not held to the folder rule).
CHECKED_ROOTS = ("platform", "src", "server")

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
TARGET = re.compile(r'\b(?:bramlind_library\s*\(\s*NAME|add_executable\s*\()\s*([A-Za-z0-9_]+)')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_graph(dot_file):
    """The target graph: label -> set of the labels it depends on directly."""
    labels, edges = {}, []
    with open(dot_file, encoding="utf-8") as f:
        for line in f:
            m = NODE.match(line)
            if m:
                labels[m.group(1)] = m.group(2)
                continue
            m = EDGE.match(line)
            if m:
                edges.append((m.group(1), m.group(2)))
    graph = {label: set() for label in labels.values()}
    for a, b in edges:
        graph[labels[a]].add(labels[b])
    return graph


def closure(graph, start):
    seen, stack = set(), [start]
    while stack:
        for dep in graph.get(stack.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def server_faults(graph):
    if SERVER not in graph:
        return [f"{SERVER} is not in the target graph"]
    reached = closure(graph, SERVER)
    faults = []
    for bad in sorted(reached & WINDOW_LAYER):
        path = dependency_path(graph, SERVER, bad)
        faults.append(f"{SERVER} links {bad}: " + " -> ".join(path))
    return faults


def dependency_path(graph, start, goal):
    previous, queue = {start: None}, [start]
    while queue:
        node = queue.pop(0)
        if node == goal:
            break
        for dep in sorted(graph.get(node, ())):
            if dep not in previous:
                previous[dep] = node
                queue.append(dep)
    path, node = [], goal
    while node is not None:
        path.append(node)
        node = previous.get(node)
    return list(reversed(path))


def cycle_faults(graph, targets):
    """Every cycle among the tree's own targets, each reported once by its members."""
    faults, state, stack = [], {}, []
    reported = set()

    def visit(node):
        state[node] = 1
        stack.append(node)
        for dep in sorted(graph.get(node, ())):
            if dep not in targets:
                continue
            if state.get(dep) == 1:
                cycle = stack[stack.index(dep):] + [dep]
                key = frozenset(cycle)
                if key not in reported:
                    reported.add(key)
                    faults.append("library cycle: " + " -> ".join(cycle))
            elif dep not in state:
                visit(dep)
        stack.pop()
        state[node] = 2

    sys.setrecursionlimit(10000)
    for node in sorted(targets):
        if node not in state:
            visit(node)
    return faults


def target_folders(source_dir):
    """Target name -> its folder (relative to the source tree), for every folder of the checked roots."""
    folders = {}
    for root in CHECKED_ROOTS:
        for folder, _, files in os.walk(os.path.join(source_dir, root)):
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                text = re.sub(r"#.*", "", f.read())
            for name in TARGET.findall(text):
                folders[name] = os.path.relpath(folder, source_dir)
    return folders


def sources_of(source_dir, folder):
    path = os.path.join(source_dir, folder)
    return sorted(name for name in os.listdir(path) if name.endswith((".cpp", ".h")))


def include_faults(graph, source_dir, folders):
    # Which folders offer a header of that name.
    offered = {}
    for target, folder in folders.items():
        for name in sources_of(source_dir, folder):
            if name.endswith(".h"):
                offered.setdefault(name, set()).add(folder)
    owner = {folder: target for target, folder in folders.items()}
    faults = []
    for target, folder in sorted(folders.items()):
        allowed = {folder} | {folders[dep] for dep in closure(graph, target) if dep in folders}
        for name in sources_of(source_dir, folder):
            with open(os.path.join(source_dir, folder, name), encoding="utf-8", errors="replace") as f:
                included = INCLUDE.findall(f.read())
            for header in included:
                places = offered.get(os.path.basename(header))
                if not places or places & allowed:
                    continue  # not a header of the tree (a generated one), or one the target may use
                others = ", ".join(sorted(owner[p] for p in places))
                faults.append(f"{folder}/{name} includes {header} of {others}, which {target} does not link")
    return faults


def run(dot_file, source_dir):
    graph = read_graph(dot_file)
    folders = target_folders(source_dir)
    faults = server_faults(graph)
    faults += cycle_faults(graph, set(folders) & set(graph))
    faults += include_faults(graph, source_dir, folders)
    return faults


# ---- the self-test: a tiny tree and graph per check, each of which the check must refuse ----

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_tree(root, libraries, sources):
    """libraries: name -> (folder, [deps]); sources: relative path -> text. Returns the dot file."""
    nodes = {}
    lines = ['digraph "Test" {']

    def node(label):
        if label not in nodes:
            nodes[label] = f"node{len(nodes)}"
            lines.append(f'    "{nodes[label]}" [ label = "{label}", shape = octagon ];')
        return nodes[label]

    for name, (folder, deps) in libraries.items():
        kind = "add_executable(" + name if name == SERVER else "bramlind_library(NAME " + name
        write(os.path.join(root, folder, "CMakeLists.txt"), f"# {name}\n{kind} DEPS {' '.join(deps)})\n")
        node(name)
    for name, (_, deps) in libraries.items():
        for dep in deps:
            lines.append(f'    "{node(name)}" -> "{node(dep)}" [ style = solid ] // {name} -> {dep}')
    lines.append("}")
    for path, text in sources.items():
        write(os.path.join(root, path), text)
    dot = os.path.join(root, "graph.dot")
    write(dot, "\n".join(lines) + "\n")
    return dot


def self_test():
    sound_libraries = {
        "rtl": ("platform/rtl", ["Qt6::Core"]),
        "vcl": ("platform/vcl", ["rtl", "Qt6::Widgets"]),
        "tools": ("src/tools", ["vcl", "rtl"]),
        SERVER: ("server/program", ["rtl"]),
    }
    sound_sources = {
        "platform/rtl/Rtl.h": "#pragma once\n",
        "platform/vcl/Forms.h": '#include "Rtl.h"\n',
        "src/tools/Tools.cpp": '#include "Forms.h"\n#include "Tools.h"\n#include "moc_Tools.cpp"\n',
        "src/tools/Tools.h": '#include "Rtl.h"\n',
        "server/program/main.cpp": '#include "Rtl.h"\n#include <QCoreApplication>\n',
    }
    cases = [
        ("a sound tree", {}, {}, None),
        ("the server linking the window layer through a library",
         {SERVER: ("server/program", ["tools"])}, {}, "ZeltDBServer links vcl: ZeltDBServer -> tools -> vcl"),
        ("the server linking Qt Widgets", {SERVER: ("server/program", ["rtl", "Qt6::Widgets"])}, {},
         "ZeltDBServer links Qt6::Widgets"),
        ("two libraries naming each other", {"rtl": ("platform/rtl", ["Qt6::Core", "tools"])}, {},
         "library cycle: rtl -> tools -> rtl"),
        ("a header of a library that is not linked", {},
         {"platform/rtl/Rtl.cpp": '#include "Tools.h"\n'},
         "platform/rtl/Rtl.cpp includes Tools.h of tools, which rtl does not link"),
        ("a header in a subfolder path", {},
         {"server/program/Server.h": '#include "vcl/Forms.h"\n'},
         "server/program/Server.h includes vcl/Forms.h of vcl, which ZeltDBServer does not link"),
    ]
    failed = 0
    for title, libraries, sources, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            dot = make_tree(root, {**sound_libraries, **libraries}, {**sound_sources, **sources})
            faults = run(dot, root)
        if expected is None:
            ok = not faults
        else:
            ok = any(fault.startswith(expected) for fault in faults)
        if not ok:
            failed += 1
            print(f"self-test failed: {title}: got {faults or 'no fault'}", file=sys.stderr)
    return failed


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    faults = run(argv[1], argv[2])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
