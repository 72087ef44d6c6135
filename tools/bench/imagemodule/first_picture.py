#!/usr/bin/env python3
"""The first picture after a start, through the image module: medians of rounds.

Runs first_picture (built beside this script in <build>/tools/bench/imagemodule)
in fresh processes and prints the medians of: opening the module, the first
picture's size (with the image library's set-up), its decode to a 160x120
screen picture, and the same two for a second picture.

Run:
  taskset -c 2,3 python3 tools/bench/imagemodule/first_picture.py --build build [--rounds 21]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    program = os.path.join(args.build, "tools/bench/imagemodule/first_picture")
    module = os.path.join(args.build, "stage/bin/lib/pelvaro_image.so")
    with tempfile.TemporaryDirectory() as scratch:
        pictures = []
        for name, size in (("a.jpg", "4000x3000"), ("b.jpg", "4000x3000")):
            path = os.path.join(scratch, name)
            subprocess.run(["convert", "-size", size, "plasma:", "-quality", "90", path], check=True)
            pictures.append(path)
        rows = []
        for _ in range(args.rounds):
            out = subprocess.run([program, module] + pictures, check=True, capture_output=True, text=True)
            rows.append([float(v) for v in out.stdout.split()])
    names = ["open module", "first size", "first decode", "second size", "second decode"]
    for i, name in enumerate(names):
        print(f"{name:14s} {statistics.median(r[i] for r in rows):8.2f} ms")
    print(f"load: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
