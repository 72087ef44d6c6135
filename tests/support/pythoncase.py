#!/usr/bin/env python3
"""Runs one case of a Python unittest module as a ctest entry of its own.

Usage: pythoncase.py <package.module.Class.case>

Exit status: 0 when the case passed; 77 when it was skipped, whole or in one
of its sub-cases (ctest reports the entry as skipped, not passed: the entries
carry SKIP_RETURN_CODE 77); 1 when it failed or erred, or when the name finds
no case (an entry that runs no case fails).
"""

import os
import sys
import unittest

SKIPPED = 77


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    name = sys.argv[1]
    # The modules are found from the entry's working folder, as with
    # "python3 -m unittest" (not from this script's folder).
    sys.path[0] = os.getcwd()
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0:
        print(f"{name}: no case ran")
        return 1
    if result.skipped:
        for test, reason in result.skipped:
            print(f"skipped: {test}: {reason}")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
