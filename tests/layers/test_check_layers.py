#!/usr/bin/env python3
"""The layer check on small source trees: each breach it must find, and a tree that holds."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# A tree that keeps every rule: the base the breaches below are added to.
HOLDING = {
    "system/uexception.h": "",
    "system/files/ufiletools.h": '#include "system/uexception.h"\n',
    "business/order/uauftrag.h": '#include <system/files/ufiletools.h>\n#include <vector>\n',
    "gui/skin/uskin.h": '#include "system/uexception.h"\n',
    "gui/umessagedlg.h": '#include "gui/skin/uskin.h"\n#include "business/order/uauftrag.h"\n',
    "plugin/common/model/umodel.h": '#include "business/order/uauftrag.h"\n',
    "plugin/common/engine/uengine.h": '#include "plugin/common/model/umodel.h"\n',
    "plugin/common/render/urender.h": '#include "../model/umodel.h"\n#include "gui/skin/uskin.h"\n',
    "plugin/common/gui/ufrmwizard.h": ('#include "plugin/common/render/urender.h"\n'
                                       '#include "plugin/common/engine/uengine.h"\n#include "gui/umessagedlg.h"\n'),
    "plugin/common/gui/wizard/ustep.h": '#include "plugin/common/gui/ufrmwizard.h"\n',
    "plugin/kalender/ukalender.cpp": '#include "plugin/common/gui/wizard/ustep.h"\n',
}

# (what is added to the holding tree, what the check must say)
BREACHES = [
    ("an include in angle brackets up a layer",
     {"system/files/ulist.cpp": "#include <gui/umessagedlg.h>\n"},
     "system/files/ulist.cpp:1: #include <gui/umessagedlg.h>: system (layer 0) includes the higher gui"),
    ("a subject without a role includes the host's windows",
     {"plugin/common/engine/uerrorbox.cpp": '#include "gui/umessagedlg.h"\n'},
     "the role-less subject plugin/common/engine reaches the host folder gui: plugin/common/engine "
     "(plugin/common/engine/uerrorbox.cpp:1: #include \"gui/umessagedlg.h\") -> gui"),
    ("a cycle of three folders",
     {"business/catalogue/uartikel.h": '#include "business/settings/usettings.h"\n',
      "business/settings/usettings.h": '#include "business/transfer/usender.h"\n',
      "business/transfer/usender.h": '#include "business/catalogue/uartikel.h"\n'},
     "3 folders include one another in a cycle (business/catalogue, business/settings, business/transfer)"),
    ("a model subject reaches the skin through a subject without a role",
     {"plugin/common/engine/uengine.h": '#include "plugin/common/model/umodel.h"\n',
      "plugin/common/model/umodel.h": '#include "plugin/common/projekt/uprojekt.h"\n',
      "plugin/common/projekt/uprojekt.h": '#include "gui/skin/uskin.h"\n'},
     "the model subject plugin/common/model reaches the host folder gui/skin: plugin/common/model "
     "(plugin/common/model/umodel.h:1: #include \"plugin/common/projekt/uprojekt.h\") -> plugin/common/projekt"),
    ("a folder and its sub-folder include each other",
     {"plugin/common/gui/ufrmwizard.cpp": '#include "wizard/ustep.h"\n'},
     "2 folders include one another in a cycle (plugin/common/gui, plugin/common/gui/wizard)"),
    ("a folder of no layer between a layer and the windows",
     {"system/newthing/unew.h": '#include "util/uutil.h"\n',
      "util/uutil.h": '#include "gui/umessagedlg.h"\n'},
     "util: a folder of no layer"),
    ("a source including a header of the tests",
     {"business/order/upluginorder.cpp": '#include "../../../tests/plugin/pluginstation.h"\n',
      "../tests/plugin/pluginstation.h": ""},
     'business/order/upluginorder.cpp:1: #include "../../../tests/plugin/pluginstation.h": '
     "src/ includes tests/plugin/pluginstation.h, which lies outside src/"),
]


# Cycles (the files that make one, the include that closed it): the message
# names the new include however its edge compares with the older ones, by its
# number of lines or by the name of the folder it goes into.
CYCLES = [
    ("three folders, one line each",
     {"business/catalogue/uartikel.h": '#include "business/settings/usettings.h"\n',
      "business/settings/usettings.h": '#include "business/transfer/usender.h"\n',
      "business/transfer/usender.h": '#include "business/catalogue/uartikel.h"\n'},
     'business/transfer/usender.h:1: #include "business/catalogue/uartikel.h"'),
    ("one new line against folders that lean the other way with two",
     {"business/records/uqueue.h": "",
      "business/transfer/usender.h": '#include "business/records/uqueue.h"\n',
      "business/transfer/uupload.cpp": '#include "business/records/uqueue.h"\n',
      "business/records/uarchiv.cpp": '#include "business/transfer/usender.h"\n'},
     'business/records/uarchiv.cpp:1: #include "business/transfer/usender.h"'),
    ("one line each way, the new one into the later folder by name",
     {"business/catalogue/uartikel.h": "",
      "business/order/uauftrag.cpp": '#include "business/catalogue/uartikel.h"\n',
      "business/catalogue/uartikel.cpp": '#include "business/order/uauftrag.h"\n'},
     'business/catalogue/uartikel.cpp:1: #include "business/order/uauftrag.h"'),
    ("the new edge has more lines than the old one",
     {"business/catalogue/uartikel.h": "",
      "business/order/uposition.h": "",
      "business/order/uauftrag.cpp": '#include "business/catalogue/uartikel.h"\n',
      "business/catalogue/upreis.cpp": '#include "business/order/uauftrag.h"\n#include "business/order/uposition.h"\n'},
     'business/catalogue/upreis.cpp:2: #include "business/order/uposition.h"'),
    ("three folders, one line each, the new include in the middle of the way round",
     {"business/catalogue/uartikel.h": '#include "business/settings/usettings.h"\n',
      "business/settings/usettings.h": "",
      "business/settings/uwerte.cpp": '#include "business/transfer/usender.h"\n',
      "business/transfer/usender.h": '#include "business/catalogue/uartikel.h"\n'},
     'business/settings/uwerte.cpp:1: #include "business/transfer/usender.h"'),
    ("a plug-in subject and its sub-folder, the new include of the parent in a header fragment",
     {"plugin/common/gui/ufrmwizard.cpp": '#include "ufrmwizard.inc"\n',
      "plugin/common/gui/ufrmwizard.inc": '#include "wizard/ustep.h"\n'},
     'plugin/common/gui/ufrmwizard.inc:1: #include "wizard/ustep.h"'),
]

# Spellings of an include the compiler reads (name, the source, the line the
# include starts on, its directive as the check names it): each is read, and an
# include up a layer is found.
UP = "gui/umessagedlg.h"
SPELLINGS = [
    ("a comment between the hash and the directive", f'#/* up */include "{UP}"\n', 1, f'#include "{UP}"'),
    ("a comment between the directive and the file", f'#include/**/"{UP}"\n', 1, f'#include "{UP}"'),
    ("no blank before the file", f'#include<{UP}>\n', 1, f"#include <{UP}>"),
    ("tabs and blanks around the hash", f'\t #\t include \t"{UP}" // the box\n', 1, f'#include "{UP}"'),
    ("the next include of the name", f'#include_next "{UP}"\n', 1, f'#include_next "{UP}"'),
    ("the next include in angle brackets", f'// first\n#include_next <{UP}>\n', 2, f"#include_next <{UP}>"),
    ("the directive continued on the next line", f'int a;\n#inc\\\nlude "{UP}"\n', 2, f'#include "{UP}"'),
    ("the digraph of the hash", f'%:include "{UP}"\n', 1, f'#include "{UP}"'),
    ("the digraph after blanks, the file in angle brackets", f'  %: include <{UP}>\n', 1, f"#include <{UP}>"),
    ("an import", f'#import "{UP}"\n', 1, f'#import "{UP}"'),
    ("after a raw string holding a quote and a comment's start", f'const char *r = R"(a"/*)";\n#include "{UP}"\n', 2,
     f'#include "{UP}"'),
    ("after a raw string with a delimiter over two lines",
     f'auto s = u8R"x(one )" /*\ntwo)x";\n#include "{UP}"\n', 3, f'#include "{UP}"'),
    ("a block comment over two lines inside the directive", f'#/* one\ntwo */ include "{UP}"\nint b;\n', 1,
     f'#include "{UP}"'),
    ("after a digit separator and a quote", f"int c = 1'000;\nchar d = '\"';\n#include \"{UP}\"\n", 3,
     f'#include "{UP}"'),
]

# Text that looks like an include and is none: the check reads nothing there.
NO_INCLUDES = [
    ("inside a block comment", f'/*\n#include "{UP}"\n*/\n'),
    ("a line comment continued on the next line", f'// note \\\n#include "{UP}"\n'),
    ("inside a string", f'const char *e = "/*";\n// */ is no end\n'),
    ("a comment opened in a string", f'const char *f = "/*";\nint g;\n'),
    ("inside a raw string", f'const char *h = R"(\n#include "{UP}"\n)";\n'),
    ("a name that ends in R before a string", f'#define PR "x"\nconst char *k = PR"(";\n// )"\n'),
]


# The build of a tree: a compile command for each .cpp of src/, its target the
# folder's (the flags of FLAGS added by folder, "{src}" standing for src/), and
# a link table. The compiler reads the tree (the units' -M and -E).
COMPILER = shutil.which("c++") or shutil.which("g++")

# A link table that keeps the rules: (target, folder, what it links, its interface).
HOLDING_LINKS = [
    ("pelvaro_system", "src/system", ["Qt6::Core", "Qt6::Gui"], ["$<LINK_ONLY:PkgConfig::PUGIXML>"]),
    ("pelvaro_business", "src/business", ["pelvaro_system", "Qt6::Core"], ["pelvaro_system", "Qt6::Core"]),
    ("pelvaro_gui", "src/gui", ["pelvaro_system", "Qt6::Widgets"], ["pelvaro_system", "Qt6::Widgets"]),
    ("pelvaro_plugincommon", "src/plugin/common", ["pelvaro_gui", "pelvaro_business"],
     ["pelvaro_gui", "pelvaro_business"]),
    ("Qt6::Core", "", [], []),
    ("Qt6::Gui", "", [], ["Qt6::Core"]),
    ("Qt6::Widgets", "", [], ["Qt6::Gui"]),
    ("Qt6::PrintSupport", "", [], ["Qt6::Widgets"]),
    ("Qt6::Test", "", [], ["Qt6::Core"]),
    ("pelvaro_testsupport", "tests/support", ["pelvaro_system"], ["pelvaro_system"]),
]

# (what is changed in the build, the flags by folder, the files added, the
# links added to a target, what the check must say)
BUILD_BREACHES = [
    ("a header of a higher layer forced into a lower layer's units",
     {"system": "-include {src}/gui/umessagedlg.h"}, {"system/files/ulist.cpp": "int a;\n"}, {},
     ": gui/umessagedlg.h: system (layer 0) includes the higher gui (layer 2)"),
    ("a higher layer's folder on a lower layer's include path",
     {"system": "-I{src}/gui"}, {"system/files/ulist.cpp": '#include "umessagedlg.h"\n'}, {},
     'system/files/ulist.cpp:1: #include "umessagedlg.h": system (layer 0) includes the higher gui (layer 2)'),
    ("an include found nowhere", {}, {"system/files/ulist.cpp": '#include "system/files/gone.h"\n'}, {},
     'system/files/ulist.cpp:1: #include "system/files/gone.h": found nowhere the compiler looks'),
    ("an include only the compiler reads (a trigraph under -trigraphs)",
     {"system": "-trigraphs"}, {"system/files/ulist.cpp": 'int a;\n??=include "gui/umessagedlg.h"\n'}, {},
     "system/files/ulist.cpp:2: the compiler reads gui/umessagedlg.h here for"),
    ("the same: its layer is judged too",
     {"system": "-trigraphs"}, {"system/files/ulist.cpp": 'int a;\n??=include "gui/umessagedlg.h"\n'}, {},
     "system/files/ulist.cpp:2: the compiler's include of gui/umessagedlg.h: system (layer 0) includes the higher gui"),
    ("the system layer links Qt Widgets", {}, {}, {"pelvaro_system": ["Qt6::Widgets"]},
     "src/system: pelvaro_system links Qt6::Widgets: the host's windows lie above the system layer"),
    ("the system layer links Qt Widgets through another library", {}, {}, {"pelvaro_system": ["Qt6::PrintSupport"]},
     "src/system: pelvaro_system links Qt6::Widgets (through Qt6::PrintSupport): the host's windows lie above"),
    ("the system layer links Qt Widgets as a private library", {}, {},
     {"pelvaro_system": ["$<LINK_ONLY:$<$<CONFIG:Release>:Qt6::Widgets>>"]},
     "src/system: pelvaro_system links Qt6::Widgets: the host's windows lie above the system layer"),
    ("a lower layer links a higher layer's target", {}, {}, {"pelvaro_business": ["pelvaro_gui"]},
     "src/business: pelvaro_business links pelvaro_gui of src/gui: business (layer 1) links the higher gui"),
    ("a target of src/ links the tests' support", {}, {}, {"pelvaro_business": ["pelvaro_testsupport"]},
     "src/business: pelvaro_business links pelvaro_testsupport, a target of tests/support outside src/"),
    ("a target of src/ links the tests' library", {}, {}, {"pelvaro_plugincommon": ["Qt6::Test"]},
     "src/plugin/common: pelvaro_plugincommon links Qt6::Test: the tests' library, which src/ does not link"),
]


def write_build(root, flags=None, links=None):
    """The build folder of the tree written below root: its compile commands
    and its link table."""
    src = os.path.join(root, "src")
    build = os.path.join(root, "build")
    commands = []
    for directory, dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            folder = os.path.relpath(directory, src)
            extra = " ".join(v for k, v in (flags or {}).items() if folder == k or folder.startswith(k + "/"))
            output = f"src/{folder}/CMakeFiles/t.dir/{name}.o"
            file = os.path.join(directory, name)
            commands.append({"directory": build, "file": file, "output": output,
                             "command": f"{COMPILER} -std=c++20 -I{src} {extra.format(src=src)} -o {output} -c {file}"})
    os.makedirs(build, exist_ok=True)
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(commands, f)
    with open(os.path.join(build, "layers_links.tsv"), "w", encoding="utf-8") as f:
        for name, folder, linked, interface in HOLDING_LINKS:
            f.write(f"target\t{name}\t{folder}\n")
            for item in linked + (links or {}).get(name, []):
                f.write(f"link\t{name}\t{item}\n")
            for item in interface:
                f.write(f"interface\t{name}\t{item}\n")
    return build


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class LayerCheck(unittest.TestCase):
    def faults(self, files, window_includes=None):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return check_layers.check(os.path.join(root, "src"), window_includes or {})

    def test_a_tree_that_keeps_the_rules_holds(self):
        self.assertEqual(self.faults(HOLDING), [])

    def test_each_breach_is_found_and_named(self):
        for name, added, expected in BREACHES:
            with self.subTest(name):
                faults = self.faults({**HOLDING, **added})
                self.assertTrue(any(expected in f for f in faults),
                                f"{name}: expected {expected!r} in {faults}")

    def test_a_cycle_names_every_include_between_its_folders(self):
        for name, added, new in CYCLES:
            with self.subTest(name):
                files = {**HOLDING, **added}
                faults = self.faults(files)
                cycle = [f for f in faults if "cycle" in f]
                self.assertEqual(len(cycle), 1, faults)
                self.assertIn(new, cycle[0])
                # the older includes of the cycle's edges are named too (an
                # include of a file beside the includer joins no two folders)
                for path, text in added.items():
                    for number, line in enumerate(text.splitlines(), 1):
                        if line.startswith("#include") and "/" in line:
                            self.assertIn(f"{path}:{number}: {line}", cycle[0])

    def test_an_include_through_a_macro_is_refused(self):
        faults = self.faults({**HOLDING, "gui/ufont.cpp": "#define FONT_HEADER \"gui/skin/uskin.h\"\n"
                                                          "#include FONT_HEADER\n"})
        self.assertEqual(faults, ["gui/ufont.cpp:2: #include FONT_HEADER: an include through a macro, which the "
                                  "layer check cannot follow; name the file in quotes or angle brackets"])

    def test_an_included_fragment_is_read_whatever_its_name(self):
        for fragment in ("system/files/utable.inc", "system/files/utable.def"):
            with self.subTest(fragment):
                faults = self.faults({**HOLDING, "system/files/ulist.cpp": f'#include "{fragment[13:]}"\n',
                                      fragment: '#include "gui/umessagedlg.h"\n'})
                self.assertIn(f'{fragment}:1: #include "gui/umessagedlg.h": system (layer 0) includes the higher '
                              f"gui (layer 2)", faults)

    def test_every_spelling_of_an_include_is_read(self):
        for name, source, number, directive in SPELLINGS:
            with self.subTest(name):
                faults = self.faults({**HOLDING, "system/files/ulist.cpp": source})
                self.assertIn(f"system/files/ulist.cpp:{number}: {directive}: system (layer 0) includes "
                              f"the higher gui (layer 2)", faults)

    def test_what_only_looks_like_an_include_is_not_read(self):
        for name, source in NO_INCLUDES:
            with self.subTest(name):
                self.assertEqual(self.faults({**HOLDING, "system/files/ulist.cpp": source}), [])

    def test_no_cycle_and_no_upward_include_is_allowed(self):
        self.assertEqual(check_layers.ALLOWED_CYCLES, set())
        self.assertEqual(check_layers.KNOWN_UPWARD, set())

    def test_an_allowed_window_include_is_left_out_and_must_leave_the_list_once_gone(self):
        allowed = {("plugin/common/engine", "gui"): "a reason"}
        self.assertEqual(self.faults({**HOLDING, **BREACHES[1][1]}, allowed), [])
        self.assertEqual(self.faults(HOLDING, allowed),
                         ["plugin/common/engine no longer includes gui: take the entry out of "
                          "KNOWN_WINDOW_INCLUDES in check_layers.py"])


@unittest.skipUnless(COMPILER, "no C++ compiler")
class LayerCheckOfABuild(unittest.TestCase):
    """The check of a built tree: each unit's flags, the compiler's own record
    of what it read, the targets' links."""

    def faults(self, files, flags=None, links=None):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            build = write_build(root, flags, links)
            return check_layers.check(os.path.join(root, "src"), {}, build=build, known_links={})

    def test_a_tree_that_keeps_the_rules_holds(self):
        self.assertEqual(self.faults(HOLDING), [])

    def test_each_breach_is_found_and_named(self):
        for name, flags, added, links, expected in BUILD_BREACHES:
            with self.subTest(name):
                faults = self.faults({**HOLDING, **added}, flags, links)
                self.assertTrue(any(expected in f for f in faults), f"{name}: expected {expected!r} in {faults}")

    def test_every_spelling_of_an_include_is_read_as_the_compiler_reads_it(self):
        # The compiler reads each include the check reads, and no other.
        for name, source, number, directive in SPELLINGS:
            with self.subTest(name):
                faults = self.faults({**HOLDING, "system/files/ulist.cpp": source})
                self.assertIn(f"system/files/ulist.cpp:{number}: {directive}: system (layer 0) includes "
                              f"the higher gui (layer 2)", faults)
                self.assertFalse([f for f in faults if "the compiler reads" in f], faults)

    def test_what_only_looks_like_an_include_is_not_read_by_the_compiler_either(self):
        for name, source in NO_INCLUDES:
            with self.subTest(name):
                self.assertEqual(self.faults({**HOLDING, "system/files/ulist.cpp": source}), [])

    def test_a_known_link_must_leave_the_list_once_gone(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, HOLDING)
            build = write_build(root, links={"pelvaro_business": ["Qt6::Widgets"]})
            known = {("business", "Qt6::Widgets"): "a reason"}
            self.assertEqual(check_layers.check(os.path.join(root, "src"), {}, build=build, known_links=known), [])
            build = write_build(root)
            self.assertEqual(check_layers.check(os.path.join(root, "src"), {}, build=build, known_links=known),
                             ["src/business no longer links Qt6::Widgets: take the entry out of KNOWN_LINKS in "
                              "check_layers.py"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
