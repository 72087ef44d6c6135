#!/usr/bin/env python3
"""Checks the layers of src/ over the #include "..." lines of its sources.

Host layers, lowest first (a folder may include its own layer's group and
lower layers only, never a higher layer nor another group of its layer):

    system  <-  business, burner, gui/skin  <-  gui  <-  app, plugin

Inside the design plug-ins (src/plugin/<name>/<subject>) the subjects that
have a role keep to   model <- render <- gui:
    model:  model, geometry, position  (host: system and business only)
    render: render, text               (host: system, business, gui/skin)
    gui:    gui and its sub-folders (the windows of each subject in gui/<subject>)
Every other subject (engine, project storage, templates, the autofill, ...)
lies below gui and includes no gui folder; its controllers report progress
through an interface, not a window.
A plug-in includes its own folder and src/plugin/common only, and no two
subjects of the plug-ins include each other, except the pairs allowed below.
The allowed lists may only shrink: an entry that no longer occurs fails the
check too, so that it is taken out.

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
ROLE_HOST = {0: {"system", "business"}, 1: {"system", "business", "gui/skin"}}

# Includes against the order above that are known and named, each with its
# reason: (including folder, included folder). None today.
KNOWN_UPWARD = set()

# Subjects of src/plugin/common that include each other today. The list may
# only shrink: a new pair fails the check, and so does a pair that is gone
# and still listed. None today.
ALLOWED_PAIRS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")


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


def subject_group(folder):
    parts = folder.split("/")
    return "/".join(parts[:3])


def includes(src):
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    for base in (directory, src):
                        target = os.path.normpath(os.path.join(base, m.group(1)))
                        if os.path.isfile(target):
                            break
                    else:
                        continue  # generated or outside src/
                    yield (os.path.relpath(path, src), number,
                           os.path.relpath(directory, src),
                           os.path.relpath(os.path.dirname(target), src), m.group(1))


def check(src):
    faults = []
    used_upward = set()
    group_edges = {}
    for path, number, here, there, text in includes(src):
        if here == there:
            continue
        where = f"{path}:{number}: #include \"{text}\""
        a, b = host_group(here), host_group(there)
        if a and b and a[0] != b[0]:
            if b[1] > a[1]:
                faults.append(f"{where}: {a[0]} (layer {a[1]}) includes the higher {b[0]} (layer {b[1]})")
            elif b[1] == a[1] and not (a[0].startswith("plugin") and b[0].startswith("plugin")):
                faults.append(f"{where}: {a[0]} includes {b[0]} of its own layer")
        pa = plugin_parts(here)
        if pa is None:
            continue
        pb = plugin_parts(there)
        role_a = ROLES.get(pa[1])
        if pb is None:
            if role_a in ROLE_HOST and b and b[0] not in ROLE_HOST[role_a]:
                faults.append(f"{where}: the {ROLE_NAMES[role_a]} subject {here} includes the host's {b[0]}")
            continue
        if pb[0] not in (pa[0], "common"):
            faults.append(f"{where}: plug-in {pa[0]} includes plug-in {pb[0]}")
            continue
        if pa[0] == "common" and pb[0] != "common":
            faults.append(f"{where}: the plug-ins' common folder includes plug-in {pb[0]}")
            continue
        role_b = ROLES.get(pb[1])
        ga, gb = subject_group(here), subject_group(there)
        if role_a is None and pa[1] and role_b == ROLES["gui"]:
            faults.append(f"{where}: the subject {subject_group(here)} includes the gui subject "
                          f"{subject_group(there)}; its windows belong in gui/{pa[1]}")
        if role_a is not None and role_b is not None and role_b > role_a:
            if (ga, gb) in KNOWN_UPWARD:
                used_upward.add((ga, gb))
            else:
                faults.append(f"{where}: the {ROLE_NAMES[role_a]} subject {ga} includes the "
                              f"{ROLE_NAMES[role_b]} subject {gb}")
        if ga != gb:
            group_edges.setdefault((ga, gb), where)

    for (ga, gb), where in sorted(group_edges.items()):
        if ga < gb and (gb, ga) in group_edges and (ga, gb) not in ALLOWED_PAIRS:
            faults.append(f"{ga} and {gb} include each other: {where} and {group_edges[(gb, ga)]}")
    for ga, gb in sorted(ALLOWED_PAIRS):
        if not ((ga, gb) in group_edges and (gb, ga) in group_edges):
            faults.append(f"{ga} and {gb} no longer include each other: take the pair out of "
                          f"ALLOWED_PAIRS in {os.path.basename(__file__)}")
    for ga, gb in sorted(KNOWN_UPWARD - used_upward):
        faults.append(f"{ga} no longer includes {gb}: take the entry out of KNOWN_UPWARD in "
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
