#!/usr/bin/env python3
"""Checks the layers of src/ over what the compiler reads of it, and over what
each target of src/ links.

What the compiler reads. With the build folder given, every compile command of
a target of src/ (the build's compile_commands.json) is read with its own
flags: its search path (-iquote, -I, -isystem, -idirafter, then the compiler's
own folders) and its forced includes (-include, -imacros, a precompiled header
among them). An include is read as the compiler reads it: "..." and <...>
alike, #include, #include_next and #import, after "#" or "%:", whatever blanks,
comments and continued lines stand in it, none inside a comment or a string
(raw strings included); it is resolved as the compiler resolves it for that
command (beside the including file for "...", then along the search path), and
an include found nowhere is a fault. A forced include counts as an include of
the target's folder. The files a command reaches through the build's generated
files (its batch of sources, moc output) are read too; those files make no
layer edge themselves. Then the check compares with the compiler's own record:
every file of the source tree the compiler read for a command (ninja's record
of the build's dependency files, else the compiler run with -M) must be one the
check reached; a file it did not is a fault that names the line the compiler
read it from (the compiler run with -E). The compiler's record is per command,
so a batch of sources counts as one. The source files of src/ no command reads
(headers nobody includes) are read with the search path of every command.
Without the build folder the check reads the sources alone (beside the
including file, then below src/) and leaves an include it cannot find alone.

What each target links. With the build folder given, the table CMake writes of
the targets of src/ (pelvaro_write_link_table, cmake/Pelvaro.cmake): a target
links, directly or through what it links, only targets whose folders its
folder may include (the rules below) and none of the libraries its layer may
not link (LINK_RULES: the host's windows, Qt Widgets, only from gui/skin up;
nothing of the tests anywhere).

Each folder is a node of its own (src/plugin/common/gui and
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
   source root (tests/, tools/, ...), and no compile command of a target of
   src/ reads one, but for the forced includes named in FORCED_OUTSIDE.

Known exceptions are named below with their reason; the lists may only
shrink: an entry that no longer occurs fails the check too. The lists of
upward includes, of window includes and of cycles are empty.

Usage: check_layers.py <source root> [--build <build folder> [--ninja <ninja>]]
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from collections import namedtuple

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

# Files outside src/ a compile command of src/ may force into its units, each
# folder with its reason: they include library headers only (what they include
# of src/ counts as the target's include).
FORCED_OUTSIDE = {
    "cmake/pch": "the widget libraries' shared precompiled header (Qt and std headers)",
}

# What a host group may not link, directly or through what it links: library
# names as CMake names them (an imported target, or a plain name), each with
# the reason. A group not named here may link every library.
LINK_RULES = {
    "system": {"Qt6::Widgets": "the host's windows lie above the system layer",
               "Qt6::PrintSupport": "printing lies above the system layer (and links Qt Widgets)"},
    "business": {"Qt6::Widgets": "the host's windows lie above the business layer"},
    "burner": {"Qt6::Widgets": "the host's windows lie above the burner layer",
               "Qt6::PrintSupport": "the burner prints nothing (and it links Qt Widgets)"},
}
# Libraries no target of src/ links (src/ stands on its own).
TEST_LIBRARIES = {"Qt6::Test": "the tests' library", "GTest::gtest": "the tests' library",
                  "GTest::gmock": "the tests' library", "GTest::GTest": "the tests' library",
                  "GTest::Main": "the tests' library", "GTest::gtest_main": "the tests' library"}
# (target folder, library) pairs allowed against LINK_RULES, with the reason.
KNOWN_LINKS = {
    ("business/printing", "Qt6::Widgets"): "QPrinter lives in Qt Print Support, which links Qt Widgets",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".cc", ".cxx", ".inl", ".inc", ".ipp", ".tcc")
# A directive that includes, as the compiler reads it: the logical line
# (continued lines joined, each comment a blank) "#" or its digraph "%:", then
# include, include_next or import, then the file.
DIRECTIVE = r'^\s*(?:#|%:)\s*(include_next|include|import)'
INCLUDE = re.compile(DIRECTIVE + r'\s*(?:"([^"]+)"|<([^>]+)>)')
# An include that names no file but a macro, whose file only the preprocessor knows.
MACRO_INCLUDE = re.compile(DIRECTIVE + r'\s+(?!["<])(\S.*?)\s*$')
# The start of a raw string literal: R, after an encoding prefix or none, that
# is no end of a longer name.
RAW_PREFIX = re.compile(r'(?:^|[^A-Za-z0-9_])(?:u8|u|U|L)?R$')


def directive_lines(text):
    """Yields (line number, logical line) of a source as the preprocessor sees
    its directives: a backslash at a line's end joins the next line to it, and
    each comment is one blank (a block comment over several lines too, so the
    line goes on after it). String and character literals are kept whole, raw
    strings (R"delimiter(...)delimiter") to their own end, so a "/*" or a
    quote inside one opens nothing. The number is the line the logical line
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
    joined = "".join(chars)
    out, out_where = [], []
    i, n = 0, len(chars)
    while i < n:
        c = chars[i]
        if c == "/" and i + 1 < n and chars[i + 1] == "*":
            end = joined.find("*/", i + 2)
            end = n if end < 0 else end
            out.append(" ")
            out_where.append(where[i])
            i = end + 2
            continue
        if c == "/" and i + 1 < n and chars[i + 1] == "/":
            end = joined.find("\n", i)
            i = n if end < 0 else end
            continue
        if c == '"' and RAW_PREFIX.search(joined, max(0, i - 4), i):
            # a raw string: its delimiter (at most 16 characters) up to "(",
            # its end at ")delimiter\""; what it holds stays out of the lines
            opening = joined.find("(", i + 1, i + 18)
            if opening >= 0:
                closing = joined.find(")" + joined[i + 1:opening] + '"', opening + 1)
                end = n if closing < 0 else closing + opening - i + 1
                out.append('""')
                out_where.extend((where[i], where[i]))
                # the lines it spans stay lines
                out.extend("\n" * joined.count("\n", i, end))
                out_where.extend(where[k] for k in range(i, end) if chars[k] == "\n")
                i = end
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
    for line in "".join(out).split("\n"):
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


def folder_faults(here, there):
    """What rules 1 and 2 say of one folder including (or linking) another:
    a list of faults, upward ones as ("upward", text)."""
    faults = []
    a, b = host_group(here), host_group(there)
    if a and b and a[0] != b[0]:
        if b[1] > a[1]:
            faults.append(("upward", f"{a[0]} (layer {a[1]}) includes the higher {b[0]} (layer {b[1]})"))
        elif b[1] == a[1] and not (a[0].startswith("plugin") and b[0].startswith("plugin")):
            faults.append(f"{a[0]} includes {b[0]} of its own layer")
    pa, pb = plugin_parts(here), plugin_parts(there)
    if pa is not None and pb is not None:
        if pa[0] == "common" and pb[0] != "common":
            faults.append(f"the plug-ins' common folder includes plug-in {pb[0]}")
        elif pb[0] not in (pa[0], "common"):
            faults.append(f"plug-in {pa[0]} includes plug-in {pb[0]}")
    return faults


def inside(path, folder):
    return folder is not None and (path == folder or path.startswith(folder + os.sep))


# One include as the check reads it: where it stands (the file as shown, its
# line), the folder it counts for (None: a generated file's, which makes no
# edge), the included folder below src/ (None when the file lies elsewhere),
# the include's text, and what is wrong with it: None, "outside" (a file of the
# source root outside src/, named by outside), "macro" or "nowhere".
Include = namedtuple("Include", "path number here there text fault outside")


class Search:
    """Where a compile command's includes are looked for."""

    def __init__(self, quote=(), angle=(), strict=False):
        self.quote = list(quote)   # after the including file's folder, for "..."
        self.angle = list(angle)   # for <...>, and after quote for "..."
        self.strict = strict       # an include found nowhere is a fault
        self.key = (tuple(self.quote), tuple(self.angle), strict)


class Unit:
    """One compile command of a target of src/."""

    def __init__(self, file, directory, args, output, folder, search, forced):
        self.file = file            # the source it compiles (absolute)
        self.directory = directory  # where it runs
        self.args = args            # the command, compiler first
        self.output = output        # the object it writes (absolute)
        self.folder = folder        # its target's folder below src/
        self.search = search
        self.forced = forced        # the files of -include and -imacros, as given


_SYSTEM_FOLDERS = {}


def system_folders(compiler, language):
    """The compiler's own include folders, in its order."""
    key = (compiler, language)
    if key not in _SYSTEM_FOLDERS:
        folders = []
        try:
            run = subprocess.run([compiler, "-x", language, "-E", "-v", "-"], input="", capture_output=True,
                                 text=True, timeout=120)
            listing = False
            for line in run.stderr.splitlines():
                if line.startswith("#include <...> search starts here"):
                    listing = True
                elif line.startswith("End of search list"):
                    listing = False
                elif listing:
                    folders.append(os.path.normpath(line.strip()))
        except (OSError, subprocess.SubprocessError):
            pass
        _SYSTEM_FOLDERS[key] = folders
    return _SYSTEM_FOLDERS[key]


def command_args(entry):
    return list(entry["arguments"]) if entry.get("arguments") else shlex.split(entry["command"])


def units_of(src, build):
    """The compile commands of the build's targets of src/ (those whose objects
    lie in the build's src/ folder)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    build_src = os.path.join(build, "src")
    units = []
    for entry in entries:
        directory = entry["directory"]
        args = command_args(entry)
        output = entry.get("output")
        if output is None and "-o" in args:
            output = args[args.index("-o") + 1]
        if output is None:
            continue
        output = os.path.normpath(os.path.join(directory, output))
        if not inside(output, build_src) or os.sep + "CMakeFiles" + os.sep not in output:
            continue
        folder = os.path.relpath(output.split(os.sep + "CMakeFiles" + os.sep)[0], build_src)
        file = os.path.normpath(os.path.join(directory, entry["file"]))
        iquote, dirs, isystem, after, forced = [], [], [], [], []
        language = "c" if file.endswith(".c") else "c++"
        i = 1
        while i < len(args):
            arg = args[i]
            for flag, into in (("-iquote", iquote), ("-isystem", isystem), ("-idirafter", after),
                               ("-include", forced), ("-imacros", forced), ("-I", dirs)):
                if arg == flag and i + 1 < len(args):
                    into.append(args[i + 1])
                    i += 1
                    break
                if arg.startswith(flag) and len(arg) > len(flag) and flag != "-include":
                    into.append(arg[len(flag):])
                    break
            else:
                if arg == "-x" and i + 1 < len(args):
                    language = args[i + 1]
            i += 1
        absolute = [os.path.normpath(os.path.join(directory, d)) for d in iquote + dirs + isystem + after]
        iquote, rest = absolute[:len(iquote)], absolute[len(iquote):]
        angle = rest + system_folders(args[0], "c" if language == "c" else "c++")
        search = Search(iquote, angle, strict=True)
        units.append(Unit(file, directory, args, output, folder, search, forced))
    return units


class Reader:
    """The includes of the files of a source tree, read once a file and
    resolved once an include and search path."""

    def __init__(self, src, build=None):
        self.src = os.path.abspath(src)
        self.root = os.path.dirname(self.src)
        self.build = os.path.abspath(build) if build else None
        self.parsed = {}
        self.resolved = {}

    def directives(self, path):
        """(line number, directive, quoted, file or None, macro text or None) of a file."""
        if path not in self.parsed:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            found = []
            if self.generated(path):
                # machine-written: its directives stand plainly at a line's start
                lines = enumerate(text.split("\n"), 1)
            else:
                lines = directive_lines(text)
            for number, line in lines:
                m = INCLUDE.match(line)
                if m:
                    found.append((number, m.group(1), m.group(2) is not None, m.group(2) or m.group(3), None))
                    continue
                macro = MACRO_INCLUDE.match(line)
                if macro:
                    found.append((number, macro.group(1), False, None, macro.group(2)))
            self.parsed[path] = found
        return self.parsed[path]

    def generated(self, path):
        return inside(path, self.build) and not inside(path, self.src)

    def in_src(self, path):
        return inside(path, self.src)

    def in_root(self, path):
        return inside(path, self.root) and not self.generated(path)

    def shown(self, path):
        if self.in_src(path):
            return os.path.relpath(path, self.src)
        if self.in_root(path):
            return os.path.relpath(path, self.root)
        if self.build and inside(path, self.build):
            return "<build>/" + os.path.relpath(path, self.build)
        return path

    def folder(self, path):
        return os.path.dirname(os.path.relpath(path, self.src)) or "."

    def resolve(self, name, quoted, directive, including, search):
        key = (name, quoted, directive == "include_next", os.path.dirname(including), search.key)
        if key in self.resolved:
            return self.resolved[key]
        here = os.path.dirname(including)
        chain = ([here] if quoted else []) + (search.quote if quoted else []) + search.angle
        if directive == "include_next" and not including.endswith((".c", ".cpp", ".cc", ".cxx")):
            # A header's search goes on after the folder it was found in (the
            # deepest of the path that holds it); in a unit's own source the
            # compiler takes it for a plain include.
            holding = [i for i, f in enumerate(chain) if inside(including, f) and f != here]
            if holding:
                deepest = max(holding, key=lambda i: len(chain[i]))
                chain = chain[deepest + 1:]
        target = None
        for folder in chain:
            candidate = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(candidate):
                target = candidate
                break
        self.resolved[key] = target
        return target


def walk(reader, starts, search, unit=None):
    """Follows the includes from the start files ((file, folder it counts for,
    what includes it) each) and yields each as an Include; the files reached
    are added to the set the generator is given as reached (walk(...).reached)."""
    pending = list(starts)
    reached = {path for path, _, _ in pending}
    yield reached
    for path, acting, _ in pending:
        for number, directive, quoted, name, macro in reader.directives(path):
            shown = reader.shown(path)
            if name is None:
                if acting is not None:
                    yield Include(shown, number, acting, None, f"{directive} {macro}", "macro", None)
                continue
            text = f'{directive} "{name}"' if quoted else f"{directive} <{name}>"
            target = reader.resolve(name, quoted, directive, path, search)
            if target is None:
                if search.strict and (acting is not None or reader.generated(path)):
                    yield Include(shown, number, acting, None, text, "nowhere", None)
                continue
            if target in reached:
                if reader.in_src(target) and acting is not None:
                    yield Include(shown, number, acting, reader.folder(target), text, None, None)
                continue
            if reader.in_src(target):
                if acting is not None:
                    yield Include(shown, number, acting, reader.folder(target), text, None, None)
                reached.add(target)
                pending.append((target, reader.folder(target), path))
            elif reader.generated(target):
                # a generated file counts for whoever it stands for: a forced
                # file for the target, the build's batches and moc output for none
                reached.add(target)
                pending.append((target, acting if not reader.in_src(path) else None, path))
            elif reader.in_root(target):
                outside = os.path.relpath(target, reader.root)
                forced = not reader.in_src(path) and acting is not None and any(
                    inside(outside, f) for f in FORCED_OUTSIDE)
                if not forced:
                    yield Include(shown, number, acting, None, text, "outside", outside)
                else:
                    reached.add(target)
                    pending.append((target, acting, path))


def includes(src, build=None, units=None, reach=None):
    """Yields every include of src/ as an Include, once for each place, folder
    and included folder: those the compile commands of the build reach (units,
    with their search paths and forced includes), then those of the files of
    src/ no command reaches. reach, when given, receives each unit's reached
    files (unit -> set)."""
    reader = Reader(src, build)
    src = reader.src
    given = set()

    def once(records):
        for record in records:
            key = (record.path, record.number, record.here, record.there, record.text, record.fault)
            if key not in given:
                given.add(key)
                yield record

    everything = set()
    all_dirs_quote, all_dirs_angle = [], []
    for unit in units or ():
        if not os.path.isfile(unit.file):
            yield from once([Include(reader.shown(unit.file), 0, None, None, "", "unbuilt", None)])
            continue
        starts = []
        command = f"-include in the compile command of {reader.shown(unit.output)}"
        for name in unit.forced:
            target = reader.resolve(name, True, "include", os.path.join(unit.directory, "-"), unit.search)
            if target is None:
                yield from once([Include(reader.shown(unit.file), 0, unit.folder, None, f'{command}: "{name}"',
                                         "nowhere", None)])
                continue
            if reader.in_src(target):
                yield from once([Include(reader.shown(unit.file), 0, unit.folder, reader.folder(target),
                                         f"{command}: {reader.shown(target)}", None, None)])
            elif reader.in_root(target):
                outside = os.path.relpath(target, reader.root)
                if not any(inside(outside, f) for f in FORCED_OUTSIDE):
                    yield from once([Include(reader.shown(unit.file), 0, unit.folder, None,
                                             f"{command}: {outside}", "outside", outside)])
                    continue
            elif not reader.generated(target):
                continue
            # a forced file of src/ counts for its own folder, a generated one
            # (a precompiled header's) for the target's
            starts.append((target, reader.folder(target) if reader.in_src(target) else unit.folder, None))
        starts.append((unit.file, reader.folder(unit.file) if reader.in_src(unit.file) else None, None))
        records = walk(reader, starts, unit.search, unit)
        reached = next(records)
        yield from once(records)
        if reach is not None:
            reach[unit] = reached
        everything |= reached
        for folder in unit.search.quote:
            if folder not in all_dirs_quote:
                all_dirs_quote.append(folder)
        for folder in unit.search.angle:
            if folder not in all_dirs_angle:
                all_dirs_angle.append(folder)

    # The files of src/ no command reaches.
    if units:
        rest = Search(all_dirs_quote, all_dirs_angle, strict=True)
    else:
        rest = Search([], [src])
    for directory, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(directory, name)
            if name.endswith(SOURCE_SUFFIXES) and path not in everything:
                records = walk(reader, [(path, reader.folder(path), None)], rest)
                reached = next(records)
                yield from once(records)
                everything |= reached


def compiler_command(unit, mode):
    """The unit's command, writing no object: the preprocessor only, with mode."""
    args, skip = [], False
    for arg in unit.args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD", "-MP"):
            continue
        args.append(arg)
    return args + mode


def dependency_paths(text, directory):
    """The files of a make rule the compiler wrote with -M."""
    text = text.replace("\\\n", " ")
    body = text.split(":", 1)[1] if ":" in text else ""
    words = re.findall(r"(?:\\.|[^\s\\])+", body)
    return {os.path.normpath(os.path.join(directory, w.replace("\\ ", " ").replace("\\#", "#"))) for w in words}


def ninja_record(build, ninja, units):
    """What the compiler read for each unit, as ninja recorded it from the
    dependency files of the build: unit output -> set of files, for the
    records that are current."""
    record = {}
    if not ninja or not os.path.isfile(os.path.join(build, ".ninja_deps")):
        return record
    outputs = sorted({os.path.relpath(u.output, build) for u in units})
    for start in range(0, len(outputs), 200):
        try:
            run = subprocess.run([ninja, "-C", build, "-t", "deps", *outputs[start:start + 200]],
                                 capture_output=True, text=True, timeout=600)
        except (OSError, subprocess.SubprocessError):
            return {}
        current = None
        for line in run.stdout.splitlines():
            if line.startswith("    "):
                if current is not None:
                    current.add(os.path.normpath(os.path.join(build, line.strip())))
            elif ": #deps " in line:
                name, state = line.split(": #deps ", 1)
                current = None
                if state.rstrip().endswith("(VALID)"):
                    current = record.setdefault(os.path.normpath(os.path.join(build, name)), set())
            else:
                current = None
    return record


def compiler_reads(unit):
    """What the compiler reads for the unit (its preprocessor run with -M):
    (set of files, None) or (None, the compiler's complaint)."""
    try:
        run = subprocess.run(compiler_command(unit, ["-M"]), cwd=unit.directory, capture_output=True, text=True,
                             timeout=600)
    except (OSError, subprocess.SubprocessError) as e:
        return None, str(e)
    if run.returncode != 0:
        return None, " ".join(run.stderr.strip().splitlines()[:3])
    return dependency_paths(run.stdout, unit.directory), None


MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d)*)$')


def where_read(unit, files):
    """Where the compiler reads each of the files for the unit (its
    preprocessor's line markers): file -> (including file, line)."""
    try:
        run = subprocess.run(compiler_command(unit, ["-E"]), cwd=unit.directory, capture_output=True, text=True,
                             timeout=600)
    except (OSError, subprocess.SubprocessError):
        return {}
    found = {}
    stack = []  # [file, line of the next output line]
    for line in run.stdout.split("\n"):
        m = MARKER.match(line)
        if not m:
            if stack:
                stack[-1][1] += 1
            continue
        number, name, flags = int(m.group(1)), re.sub(r"\\(.)", r"\1", m.group(2)), m.group(3).split()
        path = os.path.normpath(os.path.join(unit.directory, name)) if not name.startswith("<") else name
        if "1" in flags:
            if stack and path in files and path not in found:
                found[path] = (stack[-1][0], stack[-1][1])
            stack.append([path, number])
        elif "2" in flags:
            if stack:
                stack.pop()
            if stack:
                stack[-1] = [path, number]
            else:
                stack.append([path, number])
        else:
            if stack:
                stack[-1] = [path, number]
            else:
                stack.append([path, number])
    return found


def hidden_includes(reader, units, reach, build, ninja):
    """The files of the source root the compiler reads for a unit that the
    check did not reach, as faults, and the edges they make: (faults, edges as
    (file shown, line, folder, included folder, text))."""
    faults, edges = [], []
    record = ninja_record(build, ninja, units)
    for unit in units:
        if not os.path.isfile(unit.file):
            continue
        reads = record.get(unit.output)
        if reads is None:
            reads, complaint = compiler_reads(unit)
            if reads is None:
                faults.append(f"{reader.shown(unit.file)}: the compiler cannot read the compile command of "
                              f"{reader.shown(unit.output)}: {complaint}")
                continue
        hidden = sorted(f for f in reads if reader.in_root(f) and f not in reach.get(unit, ()))
        if not hidden:
            continue
        places = where_read(unit, set(hidden))
        for path in hidden:
            including, line = places.get(path, (unit.file, 0))
            if including in places:
                continue  # read through a file the check missed: that one is named
            shown = reader.shown(including)
            faults.append(f"{shown}:{line}: the compiler reads {reader.shown(path)} here for "
                          f"{reader.shown(unit.output)}, through no include the layer check can read; "
                          f"spell the include plainly")
            if reader.in_src(including) and reader.in_src(path):
                edges.append((shown, line, reader.folder(including), reader.folder(path),
                              f"the compiler's include of {reader.shown(path)}"))
    return faults, edges


def _closing(text, start):
    """The index of the ">" that closes the generator expression at start."""
    depth, i = 0, start
    while i < len(text):
        if text.startswith("$<", i):
            depth += 1
            i += 2
            continue
        if text[i] == ">":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return len(text)


def _split_top(text, separator):
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        if text.startswith("$<", i):
            depth += 1
            i += 2
            continue
        if text[i] == ">":
            depth -= 1
        elif text[i] == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    return parts + [text[start:]]


def link_texts(text):
    """The texts a link item can give once CMake evaluates its generator
    expressions, every condition taken both ways (what may be linked)."""
    results, i = [""], 0
    while i < len(text):
        if text.startswith("$<", i):
            end = _closing(text, i)
            options = _generator(text[i + 2:end])
            results = [r + o for r in results for o in options]
            i = end + 1
        else:
            results = [r + text[i] for r in results]
            i += 1
    return results


def _generator(inner):
    parts = _split_top(inner, ":")
    if len(parts) < 2:
        return [""]
    head, body = parts[0], ":".join(parts[1:])
    if head in ("LINK_ONLY", "BUILD_INTERFACE", "BUILD_LOCAL_INTERFACE", "TARGET_NAME", "DEVICE_LINK", "HOST_LINK"):
        return link_texts(body)
    if head == "IF":
        branches = _split_top(body, ",")
        return (link_texts(branches[1]) if len(branches) > 1 else []) + (
            link_texts(branches[2]) if len(branches) > 2 else [])
    if head.startswith("$<") or head in ("0", "1"):
        return link_texts(body) + [""]
    return [""]


def link_names(item):
    names = []
    for text in link_texts(item):
        names += [n for n in text.split(";") if n.strip()]
    return names


# A target of the link table: its folder below the source root (None for an
# imported one), what it links and what its users link through it.
LinkTarget = namedtuple("LinkTarget", "folder links interface")


def read_link_table(path):
    """The table pelvaro_write_link_table writes: name -> LinkTarget."""
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] == "target" and len(parts) >= 3:
                targets[parts[1]] = LinkTarget(parts[2] or None, [], [])
            elif parts[0] in ("link", "interface") and len(parts) >= 3 and parts[1] in targets:
                (targets[parts[1]].links if parts[0] == "link" else targets[parts[1]].interface).append(parts[2])
    return targets


def check_links(targets, known=None):
    """The link faults of the targets of src/, with the known exceptions
    (KNOWN_LINKS unless given)."""
    if known is None:
        known = KNOWN_LINKS
    used = set()
    faults = []
    for name in sorted(targets):
        target = targets[name]
        if target.folder is None or not inside(target.folder, "src"):
            continue
        folder = os.path.relpath(target.folder, "src")
        group = host_group(folder)
        # Breadth first over what the target links and what that brings along.
        way = {}
        queue = []
        for item in target.links + target.interface:
            for linked in link_names(item):
                if linked not in way:
                    way[linked] = None
                    queue.append(linked)
        for linked in queue:
            other = targets.get(linked)
            if other is None:
                continue
            for item in other.interface:
                for further in link_names(item):
                    if further not in way and further != name:
                        way[further] = linked
                        queue.append(further)
        for linked in queue:
            path = [linked]
            while way[path[-1]] is not None:
                path.append(way[path[-1]])
            through = "" if len(path) == 1 else " (through " + " -> ".join(reversed(path[1:])) + ")"
            what = f"{target.folder}: {name} links {linked}{through}"
            other = targets.get(linked)
            if other is not None and other.folder is not None:
                if not inside(other.folder, "src"):
                    faults.append(f"{what}, a target of {other.folder} outside src/")
                    continue
                there = os.path.relpath(other.folder, "src")
                for fault in folder_faults(folder, there):
                    fault = fault[1] if isinstance(fault, tuple) else fault
                    faults.append(f"{what} of src/{there}: {fault.replace(' includes ', ' links ')}")
                continue
            if linked in TEST_LIBRARIES:
                faults.append(f"{what}: {TEST_LIBRARIES[linked]}, which src/ does not link")
                continue
            rules = LINK_RULES.get(group[0], {}) if group else {}
            if linked in rules:
                if (folder, linked) in known:
                    used.add((folder, linked))
                else:
                    faults.append(f"{what}: {rules[linked]}")
    for folder, linked in sorted(set(known) - used):
        faults.append(f"src/{folder} no longer links {linked}: take the entry out of KNOWN_LINKS in "
                      f"{os.path.basename(__file__)}")
    return faults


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


def check(src, window_includes=None, build=None, ninja=None, known_links=None):
    """The layer faults of the tree below src, read with the compile commands
    and the link table of the build folder when one is given."""
    if window_includes is None:
        window_includes = KNOWN_WINDOW_INCLUDES
    faults = []
    used_upward = set()
    used_windows = set()
    edges = {}   # folder -> folders it includes
    where = {}   # (folder, folder) -> the first include line that makes the edge
    lines = {}   # (folder, folder) -> every include line that makes the edge
    nodes = set()
    units, reach = None, {}
    if build is not None:
        units = units_of(src, build)
    records = list(includes(src, build, units, reach))
    if units:
        hidden, hidden_edges = hidden_includes(Reader(src, build), units, reach, os.path.abspath(build), ninja)
        faults += hidden
        records += [Include(path, number, here, there, text, None, None)
                    for path, number, here, there, text in hidden_edges]
    for path, number, here, there, text, fault, outside in records:
        if here is not None:
            nodes.add(here)
        line = f"{path}:{number}: #{text}" if text.startswith(("include", "import")) else f"{path}:{number}: {text}"
        if fault == "macro":
            faults.append(f"{line}: an include through a macro, which the layer check cannot follow; "
                          f"name the file in quotes or angle brackets")
            continue
        if fault == "unbuilt":
            faults.append(f"{path}: a compile command's file the build has not made yet; build before the check")
            continue
        if fault == "nowhere":
            faults.append(f"{line}: found nowhere the compiler looks")
            continue
        if fault == "outside":
            faults.append(f"{line}: src/ includes {outside}, which lies outside src/")
            continue
        if here is None or here == there:
            continue
        edges.setdefault(here, set()).add(there)
        nodes.add(there)
        where.setdefault((here, there), line)
        lines.setdefault((here, there), []).append(line)

        # Rules 1 and 2 hold for each include by itself.
        for found in folder_faults(here, there):
            if isinstance(found, tuple):
                if (here, there) in KNOWN_UPWARD:
                    used_upward.add((here, there))
                    continue
                found = found[1]
            faults.append(f"{line}: {found}")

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
    if build is not None:
        table = os.path.join(build, "layers_links.tsv")
        if not os.path.isfile(table):
            faults.append(f"{table}: no link table (pelvaro_write_link_table writes it when CMake runs)")
        else:
            faults += check_links(read_link_table(table), known_links)
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root", help="the folder holding src/")
    parser.add_argument("--build", help="the build folder: its compile commands and link table are read")
    parser.add_argument("--ninja", help="ninja, whose record of the build's dependency files is compared")
    options = parser.parse_args()
    src = os.path.join(options.root, "src")
    if not os.path.isdir(src):
        print(f"no src/ in {options.root}", file=sys.stderr)
        return 2
    faults = check(src, build=options.build, ninja=options.ninja)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s)")
        return 1
    print("layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
