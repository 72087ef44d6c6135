#!/usr/bin/env python3
"""Checks the layers of src/ over the #include lines of its sources.

Every include is read as the compiler reads it, "..." and <...> alike, #include
and #include_next, whatever blanks, comments and continued lines stand in it,
and none inside a comment; it is resolved as the compiler
does (beside the including file, then below src/); what lies outside src/ is
left alone. The sources are the files of src/ with a C or C++ suffix (.inc
fragments included) and every file of src/ that one of them includes, whatever
its name; an include through a macro (#include NAME), which the check cannot
follow, is a fault of its own. Each folder is a node of its own (src/plugin/common/gui and
src/plugin/common/gui/wizard are two), and these rules hold:

1. Host layers, lowest first: a folder includes its own group and lower
   layers only, never a higher layer nor another group of its layer:

       system  <-  business, burner, gui/skin  <-  gui  <-  app, plugin

2. A plug-in (src/plugin/<name>) includes its own folders and
   src/plugin/common only; src/plugin/common includes no plug-in.

3. Inside the plug-ins the subjects that have a role keep to
   model <- render <- gui, over everything a folder reaches through its
   includes, not only what it names:
       model:  model, geometry, position  (reaches of the host system and business only)
       render: render, text               (reaches of the host system, business, gui/skin)
       gui:    gui and its sub-folders
   Every other subject (engine, project storage, templates, the autofill, ...)
   lies below gui: it reaches no gui subject and none of the host's windows
   (the host's gui outside gui/skin); its controllers report through an
   interface, not a window.

4. No folders include one another in a cycle, of any length. The check
   cannot tell which include is new, so a cycle's message names its folders,
   a way round, and every edge between them with each of its include lines
   (file:line), the edges with the fewest lines first: the include that
   closed the cycle is among them.

5. Every folder of src/ that holds sources belongs to a layer, and src/
   stands on its own: no source includes a file outside src/ that lies in the
   source root (tests/, tools/, ...).

Known exceptions are named below with their reason; the lists may only
shrink: an entry that no longer occurs fails the check too. The lists of
upward includes, of window includes and of cycles are empty.

Usage: check_layers.py <source root>   (the folder holding src/)
"""

import os
import re
import sys

HOST_LAYERS = [  # (folder prefix, rank); the longest matching prefix wins
    ("system", 0),
    ("business", 1),
    ("burner", 1),
    ("gui/skin", 1),
    ("gui", 2),
    ("app", 3),
    ("plugin", 3),
]

ROLES = {"model": 0, "geometry": 0, "position": 0, "render": 1, "text": 1, "gui": 2}
ROLE_NAMES = ["model", "render", "gui"]
# The host groups a role may reach; a subject without a role may reach every
# host group but the host's windows (the group "gui").
ROLE_HOST = {0: {"system", "business"}, 1: {"system", "business", "gui/skin"}}
NO_ROLE_HOST_FORBIDDEN = {"gui"}

# (including folder, included folder) pairs allowed against rule 1, each with
# its reason. None today.
KNOWN_UPWARD = set()

# Cycles allowed today, each as the sorted tuple of its folders. None today.
ALLOWED_CYCLES = set()

# Includes of the host's windows from plug-in subjects below gui, allowed with
# their reason: (including folder, host group) -> reason. They are left out of
# every reach. None today: such a subject reaches the windows through an
# interface of the plug-ins' own (as the engine's boxes go through
# IPluginWindows and progress through IPluginProgress).
KNOWN_WINDOW_INCLUDES = {}

# An include as the compiler reads it: the logical line (continued lines
# joined, each comment a blank) "#include" or "#include_next", then the file.
INCLUDE = re.compile(r'^\s*#\s*(include(?:_next)?)\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".cc", ".cxx", ".inl", ".inc", ".ipp", ".tcc")
# An include that names no file but a macro, whose file only the preprocessor knows.
MACRO_INCLUDE = re.compile(r'^\s*#\s*(include(?:_next)?)\s+(?!["<])(\S.*?)\s*$')


def directive_lines(text):
    """Yields (line number, logical line) of a source as the preprocessor sees
    its directives: a backslash at a line's end joins the next line to it, and
    each comment is one blank (a block comment over several lines too, so the
    line goes on after it). String and character literals are kept whole, so a
    "/*" inside one opens no comment. The number is the line the logical line
    starts on."""
    # Joined lines, each character with the line it stands on.
    chars, where = [], []
    number, i, n = 1, 0, len(text)
    while i < n:
        c = text[i]
        if c == "\\" and i + 1 < n and text[i + 1] == "\n":
            number += 1
            i += 2
            continue
        if c == "\\" and text.startswith("\r\n", i + 1):
            number += 1
            i += 3
            continue
        chars.append(c)
        where.append(number)
        if c == "\n":
            number += 1
        i += 1
    out, out_where = [], []
    i, n = 0, len(chars)
    while i < n:
        c = chars[i]
        if c == "/" and i + 1 < n and chars[i + 1] == "*":
            end = i + 2
            while end + 1 < n and not (chars[end] == "*" and chars[end + 1] == "/"):
                end += 1
            out.append(" ")
            out_where.append(where[i])
            i = end + 2
            continue
        if c == "/" and i + 1 < n and chars[i + 1] == "/":
            while i < n and chars[i] != "\n":
                i += 1
            continue
        if c == '"' or (c == "'" and not (i > 0 and (chars[i - 1].isalnum() or chars[i - 1] == "_"))):
            # a literal (a quote after a digit separates digits: 1'000)
            end = i + 1
            while end < n and chars[end] != c and chars[end] != "\n":
                end += 2 if chars[end] == "\\" else 1
            end = min(end + 1, n)
            out.extend(chars[i:end])
            out_where.extend(where[i:end])
            i = end
            continue
        out.append(c)
        out_where.append(where[i])
        i += 1
    start = 0
    joined = "".join(out)
    for line in joined.split("\n"):
        if line:
            yield out_where[start], line
        start += len(line) + 1


def host_group(folder):
    best = None
    for prefix, rank in HOST_LAYERS:
        if folder == prefix or folder.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, rank)
    return best


def plugin_parts(folder):
    """(plug-in name, subject) of a folder below plugin/, else None."""
    parts = folder.split("/")
    if parts[0] != "plugin" or len(parts) < 2:
        return None
    return parts[1], (parts[2] if len(parts) > 2 else "")


def role_of(folder):
    parts = plugin_parts(folder)
    return None if parts is None else ROLES.get(parts[1])


def source_folders(src):
    """Every folder below src that holds a source file, relative to src."""
    for directory, dirs, files in os.walk(src):
        dirs.sort()
        if any(name.endswith(SOURCE_SUFFIXES) for name in files):
            yield os.path.relpath(directory, src)


def includes(src):
    """Yields (file, line number, folder, included folder, include text,
    outside) for every include that finds a file of the source root. The first
    file found wins, as with the compiler (beside the including file, then
    below src/). A file outside src/ has no included folder; outside names it
    relative to the source root (else it is None). Files beyond the source root
    (a library's headers) are left alone. An include through a macro comes with
    neither an included folder nor outside, its text the macro. A file of src/
    that is included is read too, whatever its suffix."""
    root = os.path.dirname(os.path.abspath(src))
    src_abs = os.path.abspath(src)
    pending = []
    for directory, dirs, files in os.walk(src):
        dirs.sort()
        pending += [os.path.abspath(os.path.join(directory, name)) for name in sorted(files)
                    if name.endswith(SOURCE_SUFFIXES)]
    read = set(pending)
    for path in pending:  # grows by the included files of other names
        directory = os.path.dirname(path)
        shown_path = os.path.relpath(path, src_abs)
        here = os.path.relpath(directory, src_abs)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, line in directive_lines(text):
            m = INCLUDE.match(line)
            if not m:
                macro = MACRO_INCLUDE.match(line)
                if macro:
                    yield (shown_path, number, here, None, f"{macro.group(1)} {macro.group(2)}", None)
                continue
            directive, quoted, angled = m.group(1), m.group(2), m.group(3)
            text = quoted or angled
            bases = (directory, src_abs) if quoted else (src_abs,)
            for base in bases:
                target = os.path.abspath(os.path.join(base, text))
                if os.path.isfile(target):
                    break
            else:
                continue  # a library's header, or generated
            shown = f'{directive} "{text}"' if quoted else f"{directive} <{text}>"
            in_src = os.path.relpath(target, src_abs)
            in_root = os.path.relpath(target, root)
            if not in_src.startswith(".."):
                if target not in read:
                    read.add(target)
                    pending.append(target)
                yield (shown_path, number, here, os.path.dirname(in_src) or ".", shown, None)
            elif not in_root.startswith(".."):
                yield (shown_path, number, here, None, shown, in_root)


def strongly_connected(nodes, edges):
    """Tarjan's components of the graph, iteratively (no recursion limit)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for root in sorted(nodes):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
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
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                result.append(sorted(component))
    return result


def shortest_path(edges, start, goals, within=None):
    """The shortest folder path from start to one of goals (breadth first)."""
    previous = {start: None}
    queue = [start]
    for node in queue:
        for child in sorted(edges.get(node, ())):
            if child in previous or (within is not None and child not in within):
                continue
            previous[child] = node
            if child in goals:
                path = [child]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return path[::-1]
            queue.append(child)
    return None


def describe(path, where):
    return " -> ".join(f"{a} ({where[(a, b)]})" for a, b in zip(path, path[1:])) + f" -> {path[-1]}"


def check(src, window_includes=None):
    if window_includes is None:
        window_includes = KNOWN_WINDOW_INCLUDES
    faults = []
    used_upward = set()
    used_windows = set()
    edges = {}   # folder -> folders it includes
    where = {}   # (folder, folder) -> the first include line that makes the edge
    lines = {}   # (folder, folder) -> every include line that makes the edge
    nodes = set()
    for path, number, here, there, text, outside in includes(src):
        nodes.add(here)
        line = f"{path}:{number}: #{text}"
        if there is None and outside is None:
            faults.append(f"{line}: an include through a macro, which the layer check cannot follow; "
                          f"name the file in quotes or angle brackets")
            continue
        if outside is not None:
            faults.append(f"{line}: src/ includes {outside}, which lies outside src/")
            continue
        if here == there:
            continue
        edges.setdefault(here, set()).add(there)
        nodes.add(there)
        where.setdefault((here, there), line)
        lines.setdefault((here, there), []).append(line)

        # Rules 1 and 2 hold for each include by itself.
        a, b = host_group(here), host_group(there)
        if a and b and a[0] != b[0]:
            if b[1] > a[1]:
                if (here, there) in KNOWN_UPWARD:
                    used_upward.add((here, there))
                else:
                    faults.append(f"{line}: {a[0]} (layer {a[1]}) includes the higher {b[0]} (layer {b[1]})")
            elif b[1] == a[1] and not (a[0].startswith("plugin") and b[0].startswith("plugin")):
                faults.append(f"{line}: {a[0]} includes {b[0]} of its own layer")
        pa, pb = plugin_parts(here), plugin_parts(there)
        if pa is not None and pb is not None:
            if pa[0] == "common" and pb[0] != "common":
                faults.append(f"{line}: the plug-ins' common folder includes plug-in {pb[0]}")
            elif pb[0] not in (pa[0], "common"):
                faults.append(f"{line}: plug-in {pa[0]} includes plug-in {pb[0]}")

    # Rule 3, over what each plug-in folder reaches.
    reach_edges = {}
    for a, targets in edges.items():
        for b in targets:
            group = host_group(b) if plugin_parts(b) is None else None
            if group and (a, group[0]) in window_includes:
                used_windows.add((a, group[0]))
            else:
                reach_edges.setdefault(a, set()).add(b)
    for here in sorted(nodes):
        pa = plugin_parts(here)
        if pa is None or not pa[1]:
            continue
        role = ROLES.get(pa[1])
        if role == ROLES["gui"]:
            continue
        name = ROLE_NAMES[role] if role is not None else "role-less"
        higher = {n for n in nodes if role_of(n) is not None and
                  role_of(n) > (role if role is not None else ROLES["render"])}
        if role is None:
            higher = {n for n in nodes if role_of(n) == ROLES["gui"]}
        allowed_host = ROLE_HOST.get(role)
        forbidden_host = {n for n in nodes if plugin_parts(n) is None and host_group(n) and (
            (allowed_host is not None and host_group(n)[0] not in allowed_host) or
            (allowed_host is None and host_group(n)[0] in NO_ROLE_HOST_FORBIDDEN))}
        for goals, what in ((higher, "subject"), (forbidden_host, "host folder")):
            path = shortest_path(reach_edges, here, goals)
            if path:
                faults.append(f"the {name} subject {here} reaches the {what} {path[-1]}: "
                              f"{describe(path, where)}")

    # Rule 5: a folder of no layer (the layers' rules would pass it unseen).
    for folder in sorted(set(source_folders(src)) | nodes):
        if host_group(folder) is None:
            shown = "src/" if folder == "." else folder
            faults.append(f"{shown}: a folder of no layer; sources go into system, business, burner, "
                          f"gui (gui/skin), app or plugin")

    # Rule 4.
    for component in strongly_connected(nodes, edges):
        if len(component) < 2:
            continue
        if tuple(component) in ALLOWED_CYCLES:
            continue
        # Which include is the new one only the history knows: every edge
        # between the folders is named with its lines, the fewest first (a new
        # include often adds one line against folders that lean the other way).
        members = set(component)
        inside = sorted(((a, b) for a in component for b in edges.get(a, ()) if b in members),
                        key=lambda e: (len(lines[e]), e))
        start = component[0]
        ways = [shortest_path(edges, b, {start}, within=members) for b in sorted(edges.get(start, ()))
                if b in members]
        way = [start] + min((w for w in ways if w), key=len)
        listed = "".join(f"\n    {a} -> {b}: " + "; ".join(lines[(a, b)]) for a, b in inside)
        faults.append(f"{len(component)} folders include one another in a cycle "
                      f"({', '.join(component)}): {' -> '.join(way)}; one of these includes closes it "
                      f"(each edge with its include lines, the fewest first):{listed}")
    for cycle in sorted(ALLOWED_CYCLES):
        if list(cycle) not in strongly_connected(nodes, edges):
            faults.append(f"the cycle {', '.join(cycle)} is gone: take it out of ALLOWED_CYCLES in "
                          f"{os.path.basename(__file__)}")
    for a, b in sorted(set(window_includes) - used_windows):
        faults.append(f"{a} no longer includes {b}: take the entry out of KNOWN_WINDOW_INCLUDES in "
                      f"{os.path.basename(__file__)}")
    for a, b in sorted(KNOWN_UPWARD - used_upward):
        faults.append(f"{a} no longer includes {b}: take the entry out of KNOWN_UPWARD in "
                      f"{os.path.basename(__file__)}")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    src = os.path.join(sys.argv[1], "src")
    if not os.path.isdir(src):
        print(f"no src/ in {sys.argv[1]}", file=sys.stderr)
        return 2
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s)")
        return 1
    print("layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
