#!/usr/bin/env python3
"""The layering checks of the build, on CMake's target graph (`cmake --graphviz`) and the source tree.

  - the link closure of ZeltDBServer, of BuildClientImage and of the headless helpers (the tool units
    without windows, the shared helper library without windows, the local settings reader, the client
    image library) holds no target of the window layer and neither Qt Gui nor Qt Widgets; nor does that of
    every test program that links the headless test main, test support included;
  - what the server and the image builder link, and what shared/ links, holds nothing of the set-up's own
    folders (src/), and shared/ holds nothing of the server (server/) either: what both halves use lives in
    shared/ (the tools that show the product's windows may link src/);
  - the graph of the tree's targets has no cycle, nor has that of the product's folders (src/<folder>: a folder
    links one of another folder's libraries only where no library of that folder reaches back), so that the
    folders read bottom-up;
  - every library and program of platform/, shared/, src/, server/ and tools/ includes only its own headers and
    those of the targets it links directly (a header reached through another target's dependency does not
    count), whether written "...", <...> or through a macro the file defines (one the check cannot follow is a
    fault; what a comment or a raw text holds is no include); it includes a header of every target of the
    tree and of every outside library of known headers (Qt's modules, OpenSSL, SQLite, libzip, libacl, xcb,
    fontconfig) it links directly; and a static library links PUBLIC exactly what its headers include,
    PRIVATE what only its .cpp files include;
  - the table in docs/architecture.md of what each library links directly (between its two marker lines) is
    the one the build's graph gives; --write-table writes it there first.

The build refuses a header of a library that is not linked at all (each library offers an include folder of
its own headers only, see cmake/Bramlind.cmake); what passes the compiler, the checks above still see.

Usage: check-layers.py GRAPH.dot TARGET_FILES SOURCE_DIR [--write-table]
                                                         (exit 1 and one line per fault when a check fails;
                                                          TARGET_FILES is the build's
                                                          bramlind-target-files.txt; --write-table first
                                                          rewrites the table of docs/architecture.md)
       check-layers.py --self-test                        (each check against a small tree that breaks it)
"""

import difflib
import os
import re
import sys
import tempfile

SERVER = "ZeltDBServer"
IMAGE_BUILDER = "BuildClientImage"
# The targets that must stay headless: the server, the image builder, and the helpers they and the console
# tools may use.
HEADLESS = (SERVER, IMAGE_BUILDER, "Tools", "KTTools", "QVBaseFunctions", "ClientImage")
SETUP = "ZeltClientSetup"
# The main of the headless code's test programs (a QCoreApplication): every program that links it runs as
# headless code does in production, so its whole link closure, test support included, holds no window
# layer. The window code's test programs link the other main, with Qt Widgets and the icon library.
HEADLESS_TEST_MAIN = "bramlind_test_main_headless"
TEST_MAIN = "bramlind_test_main"
# Targets and libraries a headless target must not carry.
WINDOW_LAYER = {"vcl", "vcldb", "gdiplus", "frames", "icons", "SkinColors", "Qt6::Gui", "Qt6::Widgets"}
# The roots whose folders are targets of the product, its layers and its tools: each is held to the include
# rules below. A library's headers are in include/<its folder>/ and are named by that path ("vcl/Forms.h").
CHECKED_ROOTS = ("platform", "shared", "src", "server", "tools")
# The top folders whose libraries the dependency table lists.
LIBRARY_ROOTS = ("platform", "shared", "src", "server")
# The top folders, and the folders that may link nothing of the set-up's own: the server's side (its folder and
# the image builder's) and what both halves share, which may link nothing of the server either.
SETUP_ROOT, SERVER_ROOT, SHARED_ROOT = "src", "server", "shared"
IMAGE_BUILDER_FOLDER = "tools/BuildClientImage"
# Libraries a program links for the resource they carry (the start-up reads it), not for their headers.
LINKED_FOR_RESOURCES = {"ZeltIconLib"}

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"(?:,\s*shape\s*=\s*(\w+))?')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"(?:\s*\[\s*style\s*=\s*(\w+)\s*\])?')
# How CMake's graph draws a link: PUBLIC solid (or no style), PRIVATE dotted, INTERFACE dashed.
LINK_KINDS = {None: "PUBLIC", "solid": "PUBLIC", "dotted": "PRIVATE", "dashed": "INTERFACE"}
STATIC_LIBRARY = "octagon"
DIRECTIVE = re.compile(r'^[ \t]*#[ \t]*(include|define)\b[ \t]*(.*)$', re.M)
NAMED = re.compile(r'^"([^"]+)"|^<([^>]+)>')
MACRO = re.compile(r'^([A-Za-z_]\w*)[ \t]+(\S.*?)\s*$')
IDENTIFIER = re.compile(r'^[A-Za-z_]\w*$')
# Libraries outside the tree whose headers are known by their names; Qt's modules are known by the folders
# of their headers, which the target listing names.
EXTERNAL_HEADERS = {
    "OpenSSL::Crypto": lambda h: h.startswith("openssl/"),
    "OpenSSL::SSL": lambda h: h.startswith("openssl/"),
    "SQLite::SQLite3": lambda h: h in ("sqlite3.h", "sqlite3ext.h"),
    "PkgConfig::LIBZIP": lambda h: h in ("zip.h", "zipconf.h"),
    "PkgConfig::XCB": lambda h: h.startswith("xcb/"),
    "PkgConfig::FONTCONFIG": lambda h: h.startswith("fontconfig/"),
    "ACL::ACL": lambda h: h in ("sys/acl.h", "acl/libacl.h"),
}


def read_graph(dot_file):
    """The target graph: label -> set of the labels it depends on directly; (label, dep) -> its link kind
    (PUBLIC, PRIVATE, INTERFACE); label -> the shape CMake draws it with (octagon: a static library)."""
    labels, shapes, edges = {}, {}, []
    with open(dot_file, encoding="utf-8") as f:
        for line in f:
            m = NODE.match(line)
            if m:
                labels[m.group(1)] = m.group(2)
                shapes[m.group(2)] = m.group(3)
                continue
            m = EDGE.match(line)
            if m:
                edges.append((m.group(1), m.group(2), LINK_KINDS.get(m.group(3), "PUBLIC")))
    graph = {label: set() for label in labels.values()}
    kinds = {}
    for a, b, kind in edges:
        graph[labels[a]].add(labels[b])
        kinds[(labels[a], labels[b])] = kind
    return graph, kinds, shapes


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


def shared_layer_faults(graph, targets):
    """Every target of the server's side (server/, the image builder) whose link closure reaches a target of
    src/, and every target of shared/ whose closure reaches one of src/ or server/."""
    def top(name):
        return targets[name][0].split("/")[0]

    faults = []
    for target, (folder, _, _) in sorted(targets.items()):
        if top(target) == SHARED_ROOT:
            refused, side = (SETUP_ROOT, SERVER_ROOT), "shared/"
        elif top(target) == SERVER_ROOT or folder == IMAGE_BUILDER_FOLDER or folder.startswith(IMAGE_BUILDER_FOLDER + "/"):
            refused, side = (SETUP_ROOT,), "the server's side"
        else:
            continue
        for dep in sorted(closure(graph, target)):
            if dep in targets and top(dep) in refused:
                path = " -> ".join(dependency_path(graph, target, dep))
                faults.append(f"{target} of {folder} links {dep} of {targets[dep][0]}, which {side} may not link: {path}")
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


def cycle_faults(graph, targets, what="library"):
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
                    faults.append(what + " cycle: " + " -> ".join(cycle))
            elif dep not in state:
                visit(dep)
        stack.pop()
        state[node] = 2

    sys.setrecursionlimit(10000)
    for node in sorted(targets):
        if node not in state:
            visit(node)
    return faults


def folder_cycle_faults(graph, targets):
    """Every cycle among the product's folders (src/<folder>), drawn from the links between their libraries."""
    def folder(name):
        parts = targets[name][0].split("/")
        return "/".join(parts[:2]) if parts[0] == "src" and len(parts) > 1 else None

    folders = {}
    for name in targets:
        if folder(name) is None or name not in graph:
            continue
        links = folders.setdefault(folder(name), set())
        for dep in graph[name]:
            if dep in targets and folder(dep) not in (None, folder(name)):
                links.add(folder(dep))
    return cycle_faults(folders, set(folders), "folder")


def read_target_files(listing):
    """Target name -> (its folder relative to the source tree, its own .cpp and .h files or None for all of
    the folder, the folders of the files it compiles from elsewhere), and Qt module -> the folder of its
    headers, from the listing the build writes (bramlind_write_target_files)."""
    targets, modules = {}, {}
    with open(listing, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("\t")
            if fields[0].startswith("Qt6::"):
                modules[fields[0]] = fields[1]
                continue
            name, folder, files = fields[:3]
            borrowed = fields[3].split(";") if len(fields) > 3 and fields[3] else []
            targets[name] = (folder, files.split(";") if files else None, borrowed)
    return targets, modules


def sources_of(source_dir, folder, files=None):
    """A target's own files relative to its folder: those listed, or the folder's .cpp files and the headers
    of its include/<folder>/."""
    if files is not None:
        return sorted(files)
    path = os.path.join(source_dir, folder)
    own = [name for name in os.listdir(path) if name.endswith((".cpp", ".h"))]
    include = os.path.join("include", os.path.basename(folder))
    if os.path.isdir(os.path.join(path, include)):
        own += [os.path.join(include, name) for name in os.listdir(os.path.join(path, include)) if name.endswith(".h")]
    return sorted(own)


def without_comments(text):
    """The text with its lines joined where they end in a backslash, every comment blanked and the inside of
    every raw string blanked, so that what a comment or a text holds is never taken for a directive."""
    text = text.replace("\\\n", "")
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(" " + "\n" * text.count("\n", i, end))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                                 or text[i - 1] in "uU8L"):
            m = re.compile(r'R"([^()\\\s]{0,16})\(').match(text, i)
            if not m:
                out.append(c)
                i += 1
                continue
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def includes_of(text):
    """The headers a file includes: (name, written in angle brackets), and the includes the check cannot
    name (through a macro it cannot follow). Comments and texts do not count; an include through a macro
    the file defines as a header's name counts as that header."""
    text = without_comments(text)
    macros, found, unnamed = {}, [], []
    for kind, rest in DIRECTIVE.findall(text):
        if kind == "define":
            m = MACRO.match(rest)
            if m:
                macros[m.group(1)] = m.group(2)
            continue
        seen = set()
        while IDENTIFIER.match(rest) and rest in macros and rest not in seen:
            seen.add(rest)
            rest = macros[rest]
        m = NAMED.match(rest)
        if m:
            found.append((m.group(1), False) if m.group(1) else (m.group(2), True))
        else:
            unnamed.append(rest.strip())
    return found, unnamed


def included_by(source_dir, folder, files):
    """Each file of a target with the headers it includes and the includes the check cannot name."""
    result = {}
    for name in sources_of(source_dir, folder, files):
        with open(os.path.join(source_dir, folder, name), encoding="utf-8", errors="replace") as f:
            result[name] = includes_of(f.read())
    return result


def external_owner(header, label, modules):
    """Whether header is one of the outside library label's."""
    if label in modules:
        module_folder = modules[label]
        module = os.path.basename(module_folder)
        return header.startswith(module + "/") or ("/" not in header and os.path.isfile(os.path.join(module_folder, header)))
    if label in EXTERNAL_HEADERS:
        return EXTERNAL_HEADERS[label](header)
    return False


def known_external(label, modules):
    return label in modules or label in EXTERNAL_HEADERS


def include_faults(graph, kinds, shapes, source_dir, targets, modules):
    """An include reaches only the target's own headers and those of the targets it links directly; every
    target of the tree and every known outside library it links directly is included from somewhere in it;
    a static library links PUBLIC exactly what its headers include (PRIVATE what only its .cpp files do)."""
    offered = {}  # header file name -> the targets that hold a header of that name
    placed = {}  # header path in the tree -> the targets that hold it
    named = {}  # the name a header is included by (below an include folder) -> the targets that hold it
    for target, (folder, files, _) in targets.items():
        for name in sources_of(source_dir, folder, files):
            if name.endswith(".h"):
                offered.setdefault(os.path.basename(name), set()).add(target)
                placed.setdefault(f"{folder}/{name}", set()).add(target)
                if name.startswith("include/"):
                    named.setdefault(name[len("include/"):], set()).add(target)

    def owners_of(header, including, angle):
        # As the compiler looks: next to the including file (not for angle brackets), then in each include
        # folder; a bare name found in neither is matched by its file name alone.
        if not angle:
            owners = placed.get(os.path.normpath(os.path.join(os.path.dirname(including), header)))
            if owners:
                return owners
        owners = named.get(os.path.normpath(header))
        if owners:
            return owners
        return None if angle else offered.get(os.path.basename(header))

    faults = []
    for target, (folder, files, borrowed) in sorted(targets.items()):
        direct = graph.get(target, set())
        allowed = {target} | direct | {t for t, place in targets.items() if place[0] in borrowed}
        externals = {dep for dep in direct if known_external(dep, modules)}
        reached = {}  # dep -> the first header file of the target that includes it, or "" for .cpp only
        for name, (included, unnamed) in included_by(source_dir, folder, files).items():
            for rest in unnamed:
                faults.append(f"{folder}/{name} includes {rest}, which names no header the check can follow")
            for header, angle in included:
                owners = owners_of(header, f"{folder}/{name}", angle)
                if not owners:
                    owners = {dep for dep in externals if external_owner(header, dep, modules)}
                    if not owners:
                        continue  # a system header, or a generated one
                for owner in owners:
                    if name.endswith(".h"):
                        reached.setdefault(owner, name)
                        if not reached[owner]:
                            reached[owner] = name
                    else:
                        reached.setdefault(owner, "")
                if owners & allowed:
                    continue
                others = ", ".join(sorted(owners))
                faults.append(f"{folder}/{name} includes {header} of {others}, which {target} does not link directly")
        for dep in sorted(((direct & set(targets)) | externals) - LINKED_FOR_RESOURCES):
            if dep in targets:
                dep_folder, dep_files, _ = targets[dep]
                if not any(n.endswith(".h") for n in sources_of(source_dir, dep_folder, dep_files)):
                    continue
            if dep not in reached:
                faults.append(f"{target} links {dep} but includes none of its headers")
                continue
            if shapes.get(target) != STATIC_LIBRARY:
                continue
            kind = kinds.get((target, dep))
            if kind == "PUBLIC" and not reached[dep]:
                faults.append(f"{target} links {dep} PUBLIC, but only its .cpp files include it: link it PRIVATE")
            elif kind == "PRIVATE" and reached[dep]:
                faults.append(f"{target} links {dep} PRIVATE, but its header {reached[dep]} includes it: link it PUBLIC")
    return faults


def run(dot_file, target_listing, source_dir):
    graph, kinds, shapes = read_graph(dot_file)
    listed, modules = read_target_files(target_listing)
    targets = {name: place for name, place in listed.items() if place[0].split("/")[0] in CHECKED_ROOTS}
    faults = headless_faults(graph)
    faults += cycle_faults(graph, set(targets) & set(graph))
    faults += folder_cycle_faults(graph, targets)
    faults += shared_layer_faults(graph, targets)
    faults += include_faults(graph, kinds, shapes, source_dir, targets, modules)
    return faults



# ---- the table of what each library links, kept in docs/architecture.md between two marker lines ----

DEPENDENCY_DOC = "docs/architecture.md"
TABLE_BEGIN = "<!-- dependency table: written from the build by `bash scripts/check-layers.sh --write-table` -->"
TABLE_END = "<!-- end of the dependency table -->"


def dependency_table(graph, kinds, shapes, targets):
    """The table of what each static library of platform/, shared/, src/ and server/ links of the tree directly, PUBLIC
    (INTERFACE counted with it) and PRIVATE apart: a library's row above the rows of all it links, the
    libraries of one height by name; each cell in the same order."""
    libraries = {t for t, place in targets.items()
                 if t in graph and shapes.get(t) == STATIC_LIBRARY and place[0].split("/")[0] in LIBRARY_ROOTS}
    heights = {}

    def height(name, passing=()):
        # The longest chain of the tree's libraries below name; a cycle (a fault of its own) ends a chain.
        if name not in heights:
            below = [height(dep, passing + (name,)) for dep in graph[name] if dep in libraries and dep not in passing]
            heights[name] = 1 + max(below, default=-1)
        return heights[name]

    def order(names):
        return sorted(names, key=lambda n: (-height(n), n.lower(), n))

    def cell(names):
        return ", ".join(f"`{n}`" for n in order(names)) or "—"

    rows = ["| library | public (its headers include them) | private (only its sources do) |", "|---|---|---|"]
    for name in order(libraries):
        deps = [dep for dep in graph[name] if dep in targets]
        public = [dep for dep in deps if kinds.get((name, dep)) != "PRIVATE"]
        private = [dep for dep in deps if kinds.get((name, dep)) == "PRIVATE"]
        rows.append(f"| `{name}` | {cell(public)} | {cell(private)} |")
    return "\n".join(rows) + "\n"


def table_in(text):
    """The start and end of the table's block between the markers in text, or None without both markers."""
    begin = text.find(TABLE_BEGIN + "\n")
    end = text.find(TABLE_END, begin + 1) if begin >= 0 else -1
    if begin < 0 or end < 0:
        return None
    return begin + len(TABLE_BEGIN) + 1, end


def table_faults(doc_path, table, shown_as=DEPENDENCY_DOC):
    """A fault, with the difference, when the table between the markers of doc_path is not the build's."""
    try:
        with open(doc_path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        return [f"{shown_as}: cannot be read ({e.strerror})"]
    block = table_in(text)
    if block is None:
        return [f"{shown_as}: no dependency table between the lines {TABLE_BEGIN} and {TABLE_END}"]
    written = text[block[0]:block[1]]
    if written == table:
        return []
    diff = difflib.unified_diff(written.splitlines(), table.splitlines(), f"{shown_as} (as written)",
                                "the build's links", lineterm="", n=0)
    return [f"{shown_as}: the dependency table differs from the build; `bash scripts/check-layers.sh --write-table` "
            "rewrites it:\n" + "\n".join(diff)]


def write_table(doc_path, table):
    """Puts the build's table between the markers of doc_path; False (and a message) without the markers."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    block = table_in(text)
    if block is None:
        print(f"{doc_path}: no lines {TABLE_BEGIN} and {TABLE_END} to write the table between", file=sys.stderr)
        return False
    if text[block[0]:block[1]] != table:
        with open(doc_path, "w", encoding="utf-8") as f:
            f.write(text[:block[0]] + table + text[block[1]:])
    return True


def build_table(dot_file, target_listing):
    graph, kinds, shapes = read_graph(dot_file)
    listed, _ = read_target_files(target_listing)
    targets = {name: place for name, place in listed.items() if place[0].split("/")[0] in CHECKED_ROOTS}
    return dependency_table(graph, kinds, shapes, targets)

# ---- the self-test: a tiny tree and graph per check, each of which the check must refuse ----

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def is_program(name):
    return name in (SERVER, IMAGE_BUILDER, SETUP) or name.startswith("test_")


def make_tree(root, libraries, sources):
    """libraries: name -> (folder, [deps]) or (folder, [deps], [files]), a dep "x PRIVATE" linked PRIVATE
    (a program links everything PRIVATE, as CMake draws it); sources: relative path -> text. The tree has a
    Qt Network of one header. Returns the dot file and the target listing."""
    nodes = {}
    lines = ['digraph "Test" {']
    listing = []

    def node(label):
        if label not in nodes:
            nodes[label] = f"node{len(nodes)}"
            shape = "egg" if is_program(label) else STATIC_LIBRARY if label in libraries else "septagon"
            lines.append(f'    "{nodes[label]}" [ label = "{label}", shape = {shape} ];')
        return nodes[label]

    for name, (folder, _, *files) in libraries.items():
        listing.append(f"{name}\t{folder}\t{';'.join(files[0]) if files else ''}\t")
        node(name)
    for name, (_, deps, *_) in libraries.items():
        for dep in deps:
            dep, _, kind = dep.partition(" ")
            style = "dotted" if kind == "PRIVATE" or is_program(name) else "solid"
            lines.append(f'    "{node(name)}" -> "{node(dep)}" [ style = {style} ] // {name} -> {dep}')
    lines.append("}")
    for path, text in sources.items():
        write(os.path.join(root, path), text)
    network = os.path.join(root, "qt", "QtNetwork")
    write(os.path.join(network, "QTcpSocket"), "")
    listing.append(f"Qt6::Network\t{network}")
    dot = os.path.join(root, "graph.dot")
    write(dot, "\n".join(lines) + "\n")
    targets = os.path.join(root, "targets.txt")
    write(targets, "\n".join(listing) + "\n")
    return dot, targets


def self_test():
    sound_libraries = {
        "rtl": ("platform/rtl", ["Qt6::Core"]),
        "vcl": ("platform/vcl", ["rtl", "Qt6::Widgets"]),
        "tools": ("src/tools", ["vcl PRIVATE", "rtl"]),
        "zeltdb": ("server/zeltdb", ["rtl", "SQLite::SQLite3", "Qt6::Network PRIVATE"]),
        SERVER: ("server/ZeltDBServer", ["rtl"]),
        SETUP: ("src/ZeltClientSetup", ["tools"]),
        "Tools": ("shared/Tools", ["rtl"]),
        "KTTools": ("shared/KTTools", ["Tools PRIVATE", "rtl PRIVATE"]),
        "QVBaseFunctions": ("src/QVBaseFunctions", ["KTTools PRIVATE", "rtl PRIVATE"]),
        "ClientImage": ("shared/ClientImage", ["KTTools PRIVATE", "rtl PRIVATE"]),
        IMAGE_BUILDER: ("tools/BuildClientImage", ["ClientImage"]),
        "bramlind_test_common": ("tests/support", ["Qt6::Core"]),
        HEADLESS_TEST_MAIN: ("tests/support", ["bramlind_test_common"]),
        TEST_MAIN: ("tests/support", ["bramlind_test_common", "Qt6::Widgets"]),
        "test_Tools": ("tests/src/Tools", ["Tools", "rtl", HEADLESS_TEST_MAIN]),
        "test_tools": ("tests/src/tools", ["tools", TEST_MAIN]),
    }
    sound_sources = {
        "platform/rtl/include/rtl/Rtl.h": "#pragma once\n",
        "platform/vcl/include/vcl/Forms.h": '#include "rtl/Rtl.h"\n',
        "src/tools/Tools.cpp": '#include "vcl/Forms.h"\n#include "tools/Tools.h"\n#include "moc_Tools.cpp"\n',
        "src/tools/include/tools/Tools.h": '#include "rtl/Rtl.h"\n',
        "server/zeltdb/include/zeltdb/Store.h": '#include "rtl/Rtl.h"\n#include <sqlite3.h>\n',
        "server/zeltdb/Store.cpp": '#include "zeltdb/Store.h"\n#include <QTcpSocket>\n',
        "server/ZeltDBServer/main.cpp": '#include "rtl/Rtl.h"\n#include <QCoreApplication>\n',
        "src/ZeltClientSetup/main.cpp": '#include "tools/Tools.h"\n',
        "shared/Tools/include/Tools/PathTools.h": '#include "rtl/Rtl.h"\n',
        "shared/KTTools/include/KTTools/KTToolsProgram.h": "#pragma once\n",
        "shared/KTTools/KTToolsProgram.cpp": '#include "KTTools/KTToolsProgram.h"\n#include "Tools/PathTools.h"\n'
                                             '#include "rtl/Rtl.h"\n',
        "src/QVBaseFunctions/QVBaseFunctions.cpp": '#include "KTTools/KTToolsProgram.h"\n#include "rtl/Rtl.h"\n',
        "shared/ClientImage/include/ClientImage/ClientImage.h": "#pragma once\n",
        "shared/ClientImage/ClientImage.cpp": '#include "KTTools/KTToolsProgram.h"\n#include "rtl/Rtl.h"\n',
        "tools/BuildClientImage/main.cpp": '#include "ClientImage/ClientImage.h"\n',
    }
    ktprogram = '#include "KTTools/KTToolsProgram.h"\n#include "Tools/PathTools.h"\n#include "rtl/Rtl.h"\n'
    wrong_in_server = "server/ZeltDBServer/main.cpp includes vcl/Forms.h of vcl, which ZeltDBServer does not link directly"
    cases = [
        ("a sound tree", {}, {}, None),
        ("the server linking the window layer through a library",
         {SERVER: ("server/ZeltDBServer", ["tools"])}, {"server/ZeltDBServer/main.cpp": '#include "tools/Tools.h"\n'},
         "ZeltDBServer links vcl: ZeltDBServer -> tools -> vcl"),
        ("the server linking Qt Widgets", {SERVER: ("server/ZeltDBServer", ["rtl", "Qt6::Widgets"])}, {},
         "ZeltDBServer links Qt6::Widgets"),
        ("the settings reader reaching the window layer through a helper library",
         {"KTTools": ("shared/KTTools", ["Tools PRIVATE", "rtl PRIVATE", "vcl PRIVATE"])},
         {"shared/KTTools/KTToolsProgram.cpp": ktprogram + '#include "vcl/Forms.h"\n'},
         "QVBaseFunctions links vcl: QVBaseFunctions -> KTTools -> vcl"),
        ("the image builder reaching the window layer through the image library",
         {"ClientImage": ("shared/ClientImage", ["KTTools PRIVATE", "rtl PRIVATE", "tools PRIVATE"])},
         {"shared/ClientImage/ClientImage.cpp": '#include "KTTools/KTToolsProgram.h"\n#include "rtl/Rtl.h"\n'
                                                '#include "tools/Tools.h"\n'},
         "BuildClientImage links vcl: BuildClientImage -> ClientImage -> tools -> vcl"),
        ("the headless helpers' test program linking a window library",
         {"test_Tools": ("tests/src/Tools", ["Tools", "tools", HEADLESS_TEST_MAIN])}, {},
         "test_Tools links vcl: test_Tools -> tools -> vcl"),
        ("the headless helpers' test program linking Qt Gui",
         {"test_Tools": ("tests/src/Tools", ["Tools", "Qt6::Gui", HEADLESS_TEST_MAIN])}, {},
         "test_Tools links Qt6::Gui"),
        ("the headless test main reaching Qt Widgets through the test support",
         {"bramlind_test_common": ("tests/support", ["Qt6::Widgets"])}, {},
         "test_Tools links Qt6::Widgets: test_Tools -> " + HEADLESS_TEST_MAIN + " -> bramlind_test_common -> Qt6::Widgets"),
        ("a headless test program that also links the window code's main",
         {"test_Tools": ("tests/src/Tools", ["Tools", "rtl", HEADLESS_TEST_MAIN, TEST_MAIN])}, {},
         "test_Tools links Qt6::Widgets: test_Tools -> " + TEST_MAIN + " -> Qt6::Widgets"),
        ("two libraries naming each other", {"rtl": ("platform/rtl", ["Qt6::Core", "tools"])}, {},
         "library cycle: rtl -> tools -> rtl"),
        ("two folders whose libraries reach each other, though no two libraries do",
         {"lowA": ("src/A/low", [], ["include/low/LowA.h"]), "highA": ("src/A/high", ["lowB"], ["include/high/HighA.h"]),
          "lowB": ("src/B/low", [], ["include/low/LowB.h"]), "highB": ("src/B/high", ["lowA"], ["include/high/HighB.h"])},
         {"src/A/low/include/low/LowA.h": "#pragma once\n", "src/A/high/include/high/HighA.h": '#include "low/LowB.h"\n',
          "src/B/low/include/low/LowB.h": "#pragma once\n", "src/B/high/include/high/HighB.h": '#include "low/LowA.h"\n'},
         "folder cycle: src/A -> src/B -> src/A"),
        ("a header of a library that is not linked", {},
         {"platform/rtl/Rtl.cpp": '#include "tools/Tools.h"\n'},
         "platform/rtl/Rtl.cpp includes tools/Tools.h of tools, which rtl does not link directly"),
        ("a header of a library that is not linked, by a path relative to the including file", {},
         {"platform/rtl/Rtl.cpp": '#include "../vcl/include/vcl/Forms.h"\n'},
         "platform/rtl/Rtl.cpp includes ../vcl/include/vcl/Forms.h of vcl, which rtl does not link directly"),
        ("a header of a library that is not linked, in a header", {},
         {"server/zeltdb/include/zeltdb/Server.h": '#include "vcl/Forms.h"\n'},
         "server/zeltdb/include/zeltdb/Server.h includes vcl/Forms.h of vcl, which zeltdb does not link directly"),
        ("a header named by its path whose file name a linked library also has", {},
         {"src/tools/include/tools/Rtl.h": "#pragma once\n", "server/ZeltDBServer/main.cpp": '#include "tools/Rtl.h"\n'},
         "server/ZeltDBServer/main.cpp includes tools/Rtl.h of tools, which ZeltDBServer does not link directly"),
        ("a header of a library linked only through another",
         {SERVER: ("server/ZeltDBServer", ["tools"])},
         {"server/ZeltDBServer/main.cpp": '#include "tools/Tools.h"\n#include "rtl/Rtl.h"\n'},
         "server/ZeltDBServer/main.cpp includes rtl/Rtl.h of rtl, which ZeltDBServer does not link directly"),
        ("a library linked and never included", {"tools": ("src/tools", ["vcl PRIVATE", "rtl"])},
         {"src/tools/Tools.cpp": '#include "tools/Tools.h"\n'},
         "tools links vcl but includes none of its headers"),
        ("a program of a folder including its library without linking it",
         {"tools": ("src/tools", ["rtl"], ["Tools.cpp", "include/tools/Tools.h"]),
          "toolsgui": ("src/tools", ["vcl PRIVATE"], ["main.cpp"])},
         {"src/tools/main.cpp": '#include "vcl/Forms.h"\n#include "tools/Tools.h"\n',
          "src/tools/Tools.cpp": '#include "tools/Tools.h"\n'},
         "src/tools/main.cpp includes tools/Tools.h of tools, which toolsgui does not link directly"),
        # Every form of an include counts, and nothing else does.
        ("a header of a library that is not linked, in angle brackets", {},
         {"server/ZeltDBServer/main.cpp": '#include "rtl/Rtl.h"\n#include <vcl/Forms.h>\n'}, wrong_in_server),
        ("a header of a library that is not linked, through a macro", {},
         {"server/ZeltDBServer/main.cpp": '#include "rtl/Rtl.h"\n#define FORMS_HEADER "vcl/Forms.h"\n#include FORMS_HEADER\n'},
         wrong_in_server),
        ("a header of a library that is not linked, through a macro of a macro", {},
         {"server/ZeltDBServer/main.cpp": '#include "rtl/Rtl.h"\n#define A <vcl/Forms.h>\n#define B A\n  #  include B\n'},
         wrong_in_server),
        ("an include through a macro the check cannot follow", {},
         {"server/ZeltDBServer/main.cpp": '#include "rtl/Rtl.h"\n#include BRAMLIND_HEADER(Forms)\n'},
         "server/ZeltDBServer/main.cpp includes BRAMLIND_HEADER(Forms), which names no header the check can follow"),
        ("a link whose one include sits in a block comment", {},
         {"src/tools/Tools.cpp": '#include "tools/Tools.h"\n/*\n#include "vcl/Forms.h"\n*/\n'},
         "tools links vcl but includes none of its headers"),
        ("a link whose one include sits in a line comment continued on the next line", {},
         {"src/tools/Tools.cpp": '#include "tools/Tools.h"\n// see below \\\n#include "vcl/Forms.h"\n'},
         "tools links vcl but includes none of its headers"),
        ("a link whose one include sits in a raw text", {},
         {"src/tools/Tools.cpp": '#include "tools/Tools.h"\nconst char *t = R"x(\n#include "vcl/Forms.h"\n)x";\n'},
         "tools links vcl but includes none of its headers"),
        ("comment marks inside texts and characters, which open no comment", {},
         {"src/tools/Tools.cpp": '#include "tools/Tools.h"\nconst char *a = "/*", c = \'"\';\nint n = 1\'000;\n'
                                 '#include "vcl/Forms.h"\nconst char *b = "*/";\n'},
         None),
        ("a tool including a header of a library it does not link", {},
         {"tools/BuildClientImage/main.cpp": '#include "ClientImage/ClientImage.h"\n#include "vcl/Forms.h"\n'},
         "tools/BuildClientImage/main.cpp includes vcl/Forms.h of vcl, which BuildClientImage does not link directly"),
        # The server's side and shared/ link nothing of the set-up's own folders, nor shared/ of the server's.
        ("a library of the server linking one of the set-up's",
         {"zeltdb": ("server/zeltdb", ["rtl", "SQLite::SQLite3", "Qt6::Network PRIVATE", "tools PRIVATE"])},
         {"server/zeltdb/Store.cpp": '#include "zeltdb/Store.h"\n#include <QTcpSocket>\n#include "tools/Tools.h"\n'},
         "zeltdb of server/zeltdb links tools of src/tools, which the server's side may not link: zeltdb -> tools"),
        ("the image builder linking a library of the set-up's beside the image library",
         {IMAGE_BUILDER: ("tools/BuildClientImage", ["ClientImage", "tools"])},
         {"tools/BuildClientImage/main.cpp": '#include "ClientImage/ClientImage.h"\n#include "tools/Tools.h"\n'},
         "BuildClientImage of tools/BuildClientImage links tools of src/tools, which the server's side may not link"),
        ("the server reaching the set-up's folders through a shared library",
         {"KTTools": ("shared/KTTools", ["Tools PRIVATE", "rtl PRIVATE", "setuptext PRIVATE"]),
          "setuptext": ("src/Text", ["rtl"]), SERVER: ("server/ZeltDBServer", ["rtl", "KTTools"])},
         {"src/Text/include/Text/Text.h": '#include "rtl/Rtl.h"\n',
          "shared/KTTools/KTToolsProgram.cpp": ktprogram + '#include "Text/Text.h"\n',
          "server/ZeltDBServer/main.cpp": '#include "rtl/Rtl.h"\n#include "KTTools/KTToolsProgram.h"\n'},
         "ZeltDBServer of server/ZeltDBServer links setuptext of src/Text, which the server's side may not link: "
         "ZeltDBServer -> KTTools -> setuptext"),
        ("a shared library linking one of the set-up's",
         {"ClientImage": ("shared/ClientImage", ["KTTools PRIVATE", "rtl PRIVATE", "tools PRIVATE"])},
         {"shared/ClientImage/ClientImage.cpp": '#include "KTTools/KTToolsProgram.h"\n#include "rtl/Rtl.h"\n'
                                                '#include "tools/Tools.h"\n'},
         "ClientImage of shared/ClientImage links tools of src/tools, which shared/ may not link: ClientImage -> tools"),
        ("a shared library linking one of the server's",
         {"KTTools": ("shared/KTTools", ["Tools PRIVATE", "rtl PRIVATE", "zeltdb PRIVATE"])},
         {"shared/KTTools/KTToolsProgram.cpp": ktprogram + '#include "zeltdb/Store.h"\n'},
         "KTTools of shared/KTTools links zeltdb of server/zeltdb, which shared/ may not link: KTTools -> zeltdb"),
        ("a tool that shows the product's windows linking the set-up's folders",
         {"ShowInputDialog": ("tools/ShowInputDialog", ["tools PRIVATE"])},
         {"tools/ShowInputDialog/main.cpp": '#include "tools/Tools.h"\n'}, None),
        # Links to outside libraries that nothing includes.
        ("a headless library linking SQLite and never including it",
         {"Tools": ("shared/Tools", ["rtl", "SQLite::SQLite3 PRIVATE"])}, {},
         "Tools links SQLite::SQLite3 but includes none of its headers"),
        ("a headless library linking OpenSSL and never including it",
         {"KTTools": ("shared/KTTools", ["Tools PRIVATE", "rtl PRIVATE", "OpenSSL::Crypto PRIVATE"])}, {},
         "KTTools links OpenSSL::Crypto but includes none of its headers"),
        ("a headless library linking Qt Network and never including it",
         {"QVBaseFunctions": ("src/QVBaseFunctions", ["KTTools PRIVATE", "rtl PRIVATE", "Qt6::Network PRIVATE"])},
         {}, "QVBaseFunctions links Qt6::Network but includes none of its headers"),
        # PUBLIC for what the headers include, PRIVATE for what only the .cpp files do.
        ("a library of the tree linked PUBLIC that only a .cpp file includes",
         {"tools": ("src/tools", ["vcl", "rtl"])}, {},
         "tools links vcl PUBLIC, but only its .cpp files include it: link it PRIVATE"),
        ("a library of the tree linked PRIVATE that a header includes",
         {"tools": ("src/tools", ["vcl PRIVATE", "rtl PRIVATE"])}, {},
         "tools links rtl PRIVATE, but its header include/tools/Tools.h includes it: link it PUBLIC"),
        ("an outside library linked PRIVATE that a header includes",
         {"zeltdb": ("server/zeltdb", ["rtl", "SQLite::SQLite3 PRIVATE", "Qt6::Network PRIVATE"])}, {},
         "zeltdb links SQLite::SQLite3 PRIVATE, but its header include/zeltdb/Store.h includes it: link it PUBLIC"),
        ("an outside library linked PUBLIC that only a .cpp file includes",
         {"zeltdb": ("server/zeltdb", ["rtl", "SQLite::SQLite3", "Qt6::Network"])}, {},
         "zeltdb links Qt6::Network PUBLIC, but only its .cpp files include it: link it PRIVATE"),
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


def table_self_test():
    """The table of a tiny tree as it must read, and its check and rewrite in a small document."""
    libraries = {
        "rtl": ("platform/rtl", ["Qt6::Core"]),
        "vcl": ("platform/vcl", ["rtl", "Qt6::Widgets"]),
        "os": ("platform/os", ["rtl"]),
        "tools": ("src/tools", ["vcl PRIVATE", "rtl", "os PRIVATE"]),
        SETUP: ("src/ZeltClientSetup", ["tools"]),
    }
    expected = ("| library | public (its headers include them) | private (only its sources do) |\n|---|---|---|\n"
                "| `tools` | `rtl` | `os`, `vcl` |\n| `os` | `rtl` | — |\n| `vcl` | `rtl` | — |\n| `rtl` | — | — |\n")
    drifted = expected.replace("| `tools` | `rtl` | `os`, `vcl` |", "| `tools` | `rtl` | `vcl` |")
    before, after = "# The map\n\nWhat each library links:\n\n", "\n## Threads\n"
    failed = []
    with tempfile.TemporaryDirectory() as root:
        dot, listing = make_tree(root, libraries, {})
        table = build_table(dot, listing)
        if table != expected:
            failed.append(f"the table of a tiny tree reads:\n{table}")
        doc = os.path.join(root, "architecture.md")
        cases = [
            ("a document whose table is the build's", before + TABLE_BEGIN + "\n" + expected + TABLE_END + after, None),
            ("a document whose table misses a link", before + TABLE_BEGIN + "\n" + drifted + TABLE_END + after,
             "architecture.md: the dependency table differs from the build"),
            ("a document without the end marker", before + TABLE_BEGIN + "\n" + expected + after,
             "architecture.md: no dependency table between"),
        ]
        for title, text, fault in cases:
            write(doc, text)
            faults = table_faults(doc, table, "architecture.md")
            if (not faults) if fault else faults:
                failed.append(f"{title}: got {faults or 'no fault'}")
            elif fault and not faults[0].startswith(fault):
                failed.append(f"{title}: got {faults}")
        write(doc, before + TABLE_BEGIN + "\n" + drifted + TABLE_END + after)
        if not write_table(doc, table):
            failed.append("the rewrite of a drifted table found no markers")
        with open(doc, encoding="utf-8") as f:
            rewritten = f.read()
        if rewritten != before + TABLE_BEGIN + "\n" + expected + TABLE_END + after:
            failed.append(f"the rewrite of a drifted table gave:\n{rewritten}")
    for fault in failed:
        print(f"self-test failed: {fault}", file=sys.stderr)
    return len(failed)


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() + table_self_test() else 0
    rewrite = argv[4:] == ["--write-table"]
    if len(argv) != 4 and not rewrite:
        print(__doc__, file=sys.stderr)
        return 2
    doc = os.path.join(argv[3], DEPENDENCY_DOC)
    table = build_table(argv[1], argv[2])
    if rewrite and not write_table(doc, table):
        return 1
    faults = run(argv[1], argv[2], argv[3]) + table_faults(doc, table)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
