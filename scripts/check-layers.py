#!/usr/bin/env python3
"""The layering checks of the build, on CMake's target graph (`cmake --graphviz`) and the source tree.

  - the link closure of ZeltDBServer, of BuildClientImage and of the headless helpers (the tool units
    without windows, the shared helper library without windows, the local settings reader, the client
    image library) holds no target of the window layer and neither Qt Gui nor Qt Widgets; nor does that of
    every test program that links the headless test main, test support included;
  - the graph of the tree's targets has no cycle;
  - every library and program of platform/, src/ and server/ includes (#include "...") only its own
    headers and those of the targets it links directly (a header reached through another target's
    dependency does not count), and includes a header of every target of the tree it links directly.

Usage: check-layers.py GRAPH.dot TARGET_FILES SOURCE_DIR  (exit 1 and one line per fault when a check fails;
                                                          TARGET_FILES is the build's
                                                          bramlind-target-files.txt)
       check-layers.py --self-test                        (each check against a small tree that breaks it)
"""

import os
import re
import sys
import tempfile

SERVER = "ZeltDBServer"
IMAGE_BUILDER = "BuildClientImage"
# The targets that must stay headless: the server, the image builder, and the helpers they and the console
# tools may use.
HEADLESS = (SERVER, IMAGE_BUILDER, "Tools", "KTTools", "QVBaseFunctions", "ClientImage")
# The main of the headless code's test programs (a QCoreApplication): every program that links it runs as
# headless code does in production, so its whole link closure, test support included, holds no window
# layer. The window code's test programs link the other main, with Qt Widgets and the icon library.
HEADLESS_TEST_MAIN = "bramlind_test_main_headless"
TEST_MAIN = "bramlind_test_main"
# Targets and libraries a headless target must not carry.
WINDOW_LAYER = {"vcl", "vcldb", "gdiplus", "frames", "icons", "skincolors", "Qt6::Gui", "Qt6::Widgets"}
# The roots whose folders are targets of the product and its layers (tools and tests add include folders
# of their own, so they are not held to the folder rule).
CHECKED_ROOTS = ("platform", "src", "server")
# Libraries a program links for the resource they carry (the start-up reads it), not for their headers.
LINKED_FOR_RESOURCES = {"zelt_icon_lib"}

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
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


def closure(graph, start, passed_over=()):
    """Every target start links, directly or through others, except those below the passed_over ones."""
    seen, stack = set(), [start]
    while stack:
        for dep in graph.get(stack.pop(), ()):
            if dep not in seen and dep not in passed_over:
                seen.add(dep)
                stack.append(dep)
    return seen


def headless_tests(graph):
    """The test programs that link the headless test main."""
    return tuple(sorted(t for t, deps in graph.items() if HEADLESS_TEST_MAIN in deps))


def headless_faults(graph):
    faults = []
    tests = headless_tests(graph)
    if HEADLESS_TEST_MAIN in graph and not tests:
        faults.append(f"no test program links {HEADLESS_TEST_MAIN}")
    for target in HEADLESS + tests:
        if target not in graph:
            faults.append(f"{target} is not in the target graph")
            continue
        for bad in sorted(closure(graph, target) & WINDOW_LAYER):
            path = dependency_path(graph, target, bad)
            faults.append(f"{target} links {bad}: " + " -> ".join(path))
        if target in tests and TEST_MAIN in closure(graph, target):
            faults.append(f"{target} links both test mains: " + " -> ".join(dependency_path(graph, target, TEST_MAIN)))
    return faults


def dependency_path(graph, start, goal, passed_over=()):
    previous, queue = {start: None}, [start]
    while queue:
        node = queue.pop(0)
        if node == goal:
            break
        for dep in sorted(graph.get(node, ())):
            if dep not in previous and dep not in passed_over:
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


def read_target_files(listing):
    """Target name -> (its folder relative to the source tree, its own .cpp and .h files or None for all of
    the folder), from the listing the build writes (bramlind_write_target_files)."""
    targets = {}
    with open(listing, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, folder, files = line.split("\t")
            targets[name] = (folder, files.split(";") if files else None)
    return targets


def sources_of(source_dir, folder, files=None):
    if files is not None:
        return sorted(files)
    path = os.path.join(source_dir, folder)
    return sorted(name for name in os.listdir(path) if name.endswith((".cpp", ".h")))


def included_by(source_dir, folder, files):
    """Each file of a target with the project headers it includes by name."""
    result = {}
    for name in sources_of(source_dir, folder, files):
        with open(os.path.join(source_dir, folder, name), encoding="utf-8", errors="replace") as f:
            result[name] = INCLUDE.findall(f.read())
    return result


def include_faults(graph, source_dir, targets):
    """An include reaches only the target's own headers and those of the targets it links directly; every
    target of the tree it links directly is included from somewhere in it."""
    offered = {}  # header name -> the targets that hold a header of that name
    placed = {}  # header path in the tree -> the targets that hold it
    for target, (folder, files) in targets.items():
        for name in sources_of(source_dir, folder, files):
            if name.endswith(".h"):
                offered.setdefault(name, set()).add(target)
                placed.setdefault(f"{folder}/{name}", set()).add(target)

    def owners_of(header, folder):
        # As the compiler looks: next to the including file, then below each include root; a bare name
        # found in neither is matched by its file name alone.
        for base in (folder,) + CHECKED_ROOTS:
            owners = placed.get(os.path.normpath(os.path.join(base, header)))
            if owners:
                return owners
        return offered.get(os.path.basename(header))

    faults = []
    for target, (folder, files) in sorted(targets.items()):
        direct = graph.get(target, set())
        allowed = {target} | direct
        reached = set()
        for name, included in included_by(source_dir, folder, files).items():
            for header in included:
                owners = owners_of(header, folder)
                if not owners:
                    continue  # not a header of the tree (a generated one)
                reached |= owners
                if owners & allowed:
                    continue
                others = ", ".join(sorted(owners))
                faults.append(f"{folder}/{name} includes {header} of {others}, which {target} does not link directly")
        for dep in sorted((direct & set(targets)) - LINKED_FOR_RESOURCES):
            dep_folder, dep_files = targets[dep]
            has_headers = any(n.endswith(".h") for n in sources_of(source_dir, dep_folder, dep_files))
            if has_headers and dep not in reached:
                faults.append(f"{target} links {dep} but includes none of its headers")
    return faults


def run(dot_file, target_listing, source_dir):
    graph = read_graph(dot_file)
    targets = {name: place for name, place in read_target_files(target_listing).items()
               if place[0].split("/")[0] in CHECKED_ROOTS}
    faults = headless_faults(graph)
    faults += cycle_faults(graph, set(targets) & set(graph))
    faults += include_faults(graph, source_dir, targets)
    return faults


# ---- the self-test: a tiny tree and graph per check, each of which the check must refuse ----

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_tree(root, libraries, sources):
    """libraries: name -> (folder, [deps]) or (folder, [deps], [files]); sources: relative path -> text.
    Returns the dot file and the target listing."""
    nodes = {}
    lines = ['digraph "Test" {']
    listing = []

    def node(label):
        if label not in nodes:
            nodes[label] = f"node{len(nodes)}"
            lines.append(f'    "{nodes[label]}" [ label = "{label}", shape = octagon ];')
        return nodes[label]

    for name, (folder, _, *files) in libraries.items():
        listing.append(f"{name}\t{folder}\t{';'.join(files[0]) if files else ''}")
        node(name)
    for name, (_, deps, *_) in libraries.items():
        for dep in deps:
            lines.append(f'    "{node(name)}" -> "{node(dep)}" [ style = solid ] // {name} -> {dep}')
    lines.append("}")
    for path, text in sources.items():
        write(os.path.join(root, path), text)
    dot = os.path.join(root, "graph.dot")
    write(dot, "\n".join(lines) + "\n")
    targets = os.path.join(root, "targets.txt")
    write(targets, "\n".join(listing) + "\n")
    return dot, targets


def self_test():
    sound_libraries = {
        "rtl": ("platform/rtl", ["Qt6::Core"]),
        "vcl": ("platform/vcl", ["rtl", "Qt6::Widgets"]),
        "tools": ("src/tools", ["vcl", "rtl"]),
        SERVER: ("server/program", ["rtl"]),
        "Tools": ("src/Tools", ["rtl"]),
        "KTTools": ("src/KTTools", ["Tools", "rtl"]),
        "QVBaseFunctions": ("src/QVBaseFunctions", ["KTTools", "rtl"]),
        "ClientImage": ("src/ClientImage", ["KTTools", "rtl"]),
        IMAGE_BUILDER: ("tools/client-image", ["ClientImage"]),
        "bramlind_test_support": ("tests/support", ["Qt6::Core"]),
        HEADLESS_TEST_MAIN: ("tests/support", ["bramlind_test_support"]),
        TEST_MAIN: ("tests/support", ["bramlind_test_support", "Qt6::Widgets"]),
        "test_Tools": ("tests/src/Tools", ["Tools", "rtl", HEADLESS_TEST_MAIN]),
        "test_tools": ("tests/src/tools", ["tools", TEST_MAIN]),
    }
    sound_sources = {
        "platform/rtl/Rtl.h": "#pragma once\n",
        "platform/vcl/Forms.h": '#include "Rtl.h"\n',
        "src/tools/Tools.cpp": '#include "Forms.h"\n#include "Tools.h"\n#include "moc_Tools.cpp"\n',
        "src/tools/Tools.h": '#include "Rtl.h"\n',
        "server/program/main.cpp": '#include "Rtl.h"\n#include <QCoreApplication>\n',
        "src/Tools/PathTools.h": '#include "Rtl.h"\n',
        "src/KTTools/KTToolsProgram.h": "#pragma once\n",
        "src/KTTools/KTToolsProgram.cpp": '#include "KTToolsProgram.h"\n#include "PathTools.h"\n#include "Rtl.h"\n',
        "src/QVBaseFunctions/QVBaseFunctions.cpp": '#include "KTToolsProgram.h"\n#include "Rtl.h"\n',
        "src/ClientImage/ClientImage.cpp": '#include "KTToolsProgram.h"\n#include "Rtl.h"\n',
    }
    cases = [
        ("a sound tree", {}, {}, None),
        ("the server linking the window layer through a library",
         {SERVER: ("server/program", ["tools"])}, {"server/program/main.cpp": '#include "Tools.h"\n'},
         "ZeltDBServer links vcl: ZeltDBServer -> tools -> vcl"),
        ("the server linking Qt Widgets", {SERVER: ("server/program", ["rtl", "Qt6::Widgets"])}, {},
         "ZeltDBServer links Qt6::Widgets"),
        ("the settings reader reaching the window layer through a helper library",
         {"KTTools": ("src/KTTools", ["Tools", "rtl", "vcl"])},
         {"src/KTTools/KTToolsProgram.cpp": '#include "PathTools.h"\n#include "Rtl.h"\n#include "Forms.h"\n'},
         "QVBaseFunctions links vcl: QVBaseFunctions -> KTTools -> vcl"),
        ("the image builder reaching the window layer through the image library",
         {"ClientImage": ("src/ClientImage", ["KTTools", "rtl", "tools"])},
         {"src/ClientImage/ClientImage.cpp": '#include "KTToolsProgram.h"\n#include "Rtl.h"\n#include "Tools.h"\n'},
         "BuildClientImage links vcl: BuildClientImage -> ClientImage -> tools -> vcl"),
        ("the headless helpers' test program linking a window library",
         {"test_Tools": ("tests/src/Tools", ["Tools", "tools", HEADLESS_TEST_MAIN])}, {},
         "test_Tools links vcl: test_Tools -> tools -> vcl"),
        ("the headless helpers' test program linking Qt Gui",
         {"test_Tools": ("tests/src/Tools", ["Tools", "Qt6::Gui", HEADLESS_TEST_MAIN])}, {},
         "test_Tools links Qt6::Gui"),
        ("the headless test main reaching Qt Widgets through the test support",
         {"bramlind_test_support": ("tests/support", ["Qt6::Widgets"])}, {},
         "test_Tools links Qt6::Widgets: test_Tools -> " + HEADLESS_TEST_MAIN + " -> bramlind_test_support -> Qt6::Widgets"),
        ("a headless test program that also links the window code's main",
         {"test_Tools": ("tests/src/Tools", ["Tools", "rtl", HEADLESS_TEST_MAIN, TEST_MAIN])}, {},
         "test_Tools links Qt6::Widgets: test_Tools -> " + TEST_MAIN + " -> Qt6::Widgets"),
        ("two libraries naming each other", {"rtl": ("platform/rtl", ["Qt6::Core", "tools"])}, {},
         "library cycle: rtl -> tools -> rtl"),
        ("a header of a library that is not linked", {},
         {"platform/rtl/Rtl.cpp": '#include "Tools.h"\n'},
         "platform/rtl/Rtl.cpp includes Tools.h of tools, which rtl does not link directly"),
        ("a header in a subfolder path", {},
         {"server/program/Server.h": '#include "vcl/Forms.h"\n'},
         "server/program/Server.h includes vcl/Forms.h of vcl, which ZeltDBServer does not link directly"),
        ("a header named by its path whose file name a linked library also has", {},
         {"src/tools/Rtl.h": "#pragma once\n", "server/program/main.cpp": '#include "tools/Rtl.h"\n'},
         "server/program/main.cpp includes tools/Rtl.h of tools, which ZeltDBServer does not link directly"),
        ("a header of a library linked only through another",
         {SERVER: ("server/program", ["tools"])},
         {"server/program/main.cpp": '#include "Tools.h"\n#include "Rtl.h"\n'},
         "server/program/main.cpp includes Rtl.h of rtl, which ZeltDBServer does not link directly"),
        ("a library linked and never included", {"tools": ("src/tools", ["vcl", "rtl"])},
         {"src/tools/Tools.cpp": '#include "Tools.h"\n'},
         "tools links vcl but includes none of its headers"),
        ("a second library of one folder including the first without linking it",
         {"tools": ("src/tools", ["rtl"], ["Tools.cpp", "Tools.h"]),
          "toolsgui": ("src/tools", ["vcl"], ["Window.cpp"])},
         {"src/tools/Window.cpp": '#include "Forms.h"\n#include "Tools.h"\n',
          "src/tools/Tools.cpp": '#include "Tools.h"\n'},
         "src/tools/Window.cpp includes Tools.h of tools, which toolsgui does not link directly"),
    ]
    failed = 0
    for title, libraries, sources, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            dot, targets = make_tree(root, {**sound_libraries, **libraries}, {**sound_sources, **sources})
            faults = run(dot, targets, root)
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
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    faults = run(argv[1], argv[2], argv[3])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
