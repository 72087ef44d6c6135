#!/usr/bin/python3
"""Starts the Pelvaro test lab; see pelvarolab/main.py for the options."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pelvarolab.main import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
