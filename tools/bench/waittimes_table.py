#!/usr/bin/env python3
"""One run of the benchmarks where a customer or dealer waits, each beside its
peer, pinned to 2 cores and to more (6 by default, --wide for another set),
printed as one markdown table.

It builds nothing: give it a build folder in which the benchmarks and the
staged program (build/stage/bin/pelvaro) are built. For each part (one
benchmark program with a small selection of its cases) it runs the program
once pinned to cores 2-3 and once to cores 2-7 (cores 0 and 1 are left
alone; --wide 0-7 takes all eight of an eight-core machine), with Google
Benchmark's repetitions and random interleaving where the part asks for more
than one repetition, reads the JSON output and takes the median of each case. Start-up runs startup_rounds.py (first and later start,
to the paint) beside bench_startup_peer.

Run:
  python3 tools/bench/waittimes_table.py build [--only pricing,cart] [--wide 0-7]
  python3 tools/bench/waittimes_table.py build --set design [--wide 0-7]
The table goes to stdout; progress and the load average before and after each
part go to stderr and, as a second table, to stdout. "--set design" runs the
design products' parts instead (books, layout editor, autofill, plug-in start,
project save, the editor's effects, pricing, FTP upload); --only picks parts
of the chosen set. A row whose case is missing or failed says so in its note;
a part that does not end within its time limit is stopped.
"""

import argparse
import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

CORES = [("2 cores", "2,3"), ("6 cores", "2-7")]


def core_count(cpus):
    """The number of cores in a taskset list such as "2-7" or "0,2,4-5"."""
    count = 0
    for piece in cpus.split(","):
        first, _, last = piece.partition("-")
        count += int(last or first) - int(first) + 1
    return count

# Each part: the benchmark program, the repetitions, a time limit in seconds,
# the time field compared, extra environment and arguments, and its rows:
# (work, our case, peer case, goal[, options]). A case is a name (its time
# field as the part says) or (name, counter, factor to ms): a counter the
# benchmark reports, such as the medians a case measures on both sides.
# Options: optional=True leaves the row out when its cases did not run at all
# (a case another build may not have).

# The editor's effects from the button to the painted editor, beside vips file to file.
# The editor holds the picture decoded: its peers work on vips' own
# uncompressed files, without decode and encode too.
TAP_TO_PAINT = [
    ("editor blur, 24 MP, from the effect's button to the painted editor (vips gaussblur, .v file to .v file)",
     "TapToPaint/Blur", "PeerToolCase/BlurRaw", 1.0),
    ("editor invert, the same (vips invert, .v to .v)", "TapToPaint/Invert", "PeerToolCase/InvertRaw", 1.0),
    ("editor grey, the same (vips colourspace b-w, .v to .v)", "TapToPaint/Grey", "PeerToolCase/GreyRaw", 1.0),
]

PARTS = [
    dict(name="order", program="order/bench_order", repetitions=3, timeout=600, field="real_time",
         rows=[
             ("adding 2,000 pictures through the order screen (digest, size, thumbnail, copy)",
              "BM_AddFilesOnTheOrderScreen/2000", "BM_PeerModelViewAddFiles/2000", 1.5),
             ("file list of 8,000 pictures, folder opened",
              "BM_FileListOpen8000", "BM_PeerQListViewOpen8000", 1.5),
         ]),
    dict(name="import", program="import/bench_import", repetitions=3, timeout=300, field="real_time",
         rows=[
             ("import, 500 camera files, 233 MB: digest, marker and pixel size read ahead as the order screen reads them, then copied"
              " (md5sum + cp; the tiles' thumbnails are timed in the adding row above, beside a peer that makes them too)",
              "BM_AddAndImport", "BM_PeerMd5sumAndCp", 1.5),
             ("the same beside xargs -P N -n 25 md5sum + cp (N the cores given)",
              "BM_AddAndImport", "BM_PeerXargsMd5sumAndCp", 1.5),
             ("the same beside xxh128sum + cp",
              "BM_AddAndImport", "BM_PeerXxh128sumAndCp", 1.5),
         ]),
    dict(name="pricing", program="pricing/bench_pricing", repetitions=3, timeout=240, field="cpu_time",
         rows=[
             ("price check and totals, 1,000 lines",
              "BM_PriceAndTotal/1000", "BM_PeerFlatPriceAndTotal/1000", 1.5),
             ("price check and totals, 10,000 lines",
              "BM_PriceAndTotal/10000", "BM_PeerFlatPriceAndTotal/10000", 1.5),
             ("price check and totals, 100,000 lines",
              "BM_PriceAndTotal/100000", "BM_PeerFlatPriceAndTotal/100000", 1.5),
         ]),
    dict(name="upload", program="upload/bench_upload", repetitions=2, timeout=420, field="real_time",
         env={"PELVARO_BENCH_FILES": "200"},
         rows=[
             ("FTP upload, 200 camera files to the lab (Python's ftplib, one session)",
              "BM_StationFtp", "BM_FtplibFtp", 1.5),
             ("HTTP upload, 200 camera files to the lab (curl)",
              "BM_StationHttp", "BM_CurlHttp", 1.5),
         ]),
    dict(name="imageeditor", program="imageeditor/bench_imageeditor", repetitions=3, timeout=480,
         field="real_time",
         rows=[
             ("image editor: 24 MP picture opened full screen to its first paint (Qt decode to the size shown)",
              "BM_EditorOpenFullScreen", "BM_PeerQLabelScaled", 1.5),
             ("editor blur, 24 MP file to file (vips gaussblur)", "FileCase/Blur", "PeerToolCase/Blur", 1.5),
             ("editor invert, 24 MP file to file (vips invert)", "FileCase/Invert", "PeerToolCase/Invert", 1.5),
             ("editor grey, 24 MP file to file (vips colourspace b-w)", "FileCase/Grey", "PeerToolCase/Grey", 1.5),
             ("editor swirl, 24 MP file to file (convert -swirl 90)", "FileCase/Swirl", "PeerToolCase/Swirl", 1.5),
         ] + TAP_TO_PAINT),
    dict(name="thumbnails", program="thumbnails/bench_thumbnails", repetitions=3, timeout=300,
         field="real_time",
         rows=[
             ("thumbnails on all given cores (xargs -P N -n 25 vipsthumbnail)",
              "BM_LoaderAllCores", "BM_PeerVipsthumbnailXargs", 1.5),
         ]),
    dict(name="cart", program="cart/bench_cart", repetitions=3, timeout=300, field="real_time",
         rows=[
             ("cart of 500 lines, one quantity changed (model/view list, one row)",
              "BM_CartQuantityEdit/500", "BM_PeerModelViewQuantityEdit/500", 1.5),
             ("cart of 500 lines shown", "BM_CartShow/500", "BM_PeerListWidgetShow/500", 1.5),
         ]),
    dict(name="imagelistview", program="imagelistview/bench_imagelistview", repetitions=3, timeout=300,
         field="real_time",
         rows=[
             ("tile list, 2,000 entries into the shown view (QListView)",
              "BM_AddItems/2000", "BM_PeerQListViewAdd/2000", 1.5),
             ("tile list, 8,000 entries into the shown view (QListView)",
              "BM_AddItems/8000", "BM_PeerQListViewAdd/8000", 1.5),
             ("cart tiles, 2,000 (model/view rows)",
              "BM_AddCartTiles/2000", "BM_PeerModelViewAddRows/2000", 1.5),
         ]),
]

# The design products: books, the layout editor, the autofill, the plug-in's
# start, the project's save, the editor's effects, pricing and the upload.
# Sized to end within about 40 minutes on both core sets of an eight-core
# machine (--wide 0-7).
DESIGN_PARTS = [
    dict(name="books", program="render/bench_render", repetitions=3, timeout=900, field="real_time",
         rows=[
             ("composed book at 300 dpi, 12 pages (the same pages composed in-process on a thread pool)",
              "BM_Book/1/12", "BM_PeerCompositeBook/12", 1.5),
             ("composed book at 300 dpi, 48 pages (the same, in-process)",
              "BM_Book/1/48", "BM_PeerCompositeBook/48", 1.5),
             ("composed book at 300 dpi, 12 pages, a photo of its own on every page (the same, in-process)",
              "BM_BookDistinctPhotos/12", "BM_PeerCompositeBookDistinctPhotos/12", 1.5),
             ("composed book at 300 dpi, 48 pages, a photo of its own on every page (the same, in-process)",
              "BM_BookDistinctPhotos/48", "BM_PeerCompositeBookDistinctPhotos/48", 1.5),
         ]),
    dict(name="layouteditor", program="layouteditor/bench_layouteditor", repetitions=3, timeout=600,
         field="real_time",
         rows=[
             ("layout editor, a spread of 12 camera JPEGs of 24 MP until painted, cold"
              " (QImageReader scaled to the shown size, the pictures read on every core as the canvas"
              " reads them, + one composite; medians of each side in turn)",
              ("Spread/cold", "station_ms", 1.0), ("Spread/cold", "peer_ms", 1.0), 1.5),
             ("the same from the preview files (the same previews read scaled on every core + one composite)",
              ("Spread/warm", "station_ms", 1.0), ("Spread/warm", "peer_ms", 1.0), 1.5),
             ("layout editor, one frame of a drag, processor time (composite of the cached pictures)",
              ("BM_CanvasDragFrame", "frame_ms", 1e3), ("BM_PeerDragFrame", "frame_ms", 1e3), 1.5),
         ]),
    dict(name="autofill", program="autofill/bench_autofill", repetitions=3, timeout=600, field="real_time",
         rows=[
             (f"autofill from the Start, {n} camera JPEGs into 48 pages, pages filled"
              " (QImageReader::size + one cp)",
              (f"BM_AutofillStartToLastPageSaved/{n}", "fill_ms", 1.0), f"BM_PeerSizesCopiesAndPreviews/{n}/0", 2.0)
             for n in (25, 100, 400)
         ] + [
             (f"the same, {n} JPEGs filled and saved (QImageReader::size + one cp + sync -f)",
              f"BM_AutofillStartToLastPageSaved/{n}", f"BM_PeerSizesCopiesAndPreviews/{n}/2", 2.0)
             for n in (25, 100, 400)
         ]),
    dict(name="pluginrun", program="pluginrun/bench_pluginrun", repetitions=5, timeout=600, field="manual_time",
         rows=[
             ("the staged calendar from the tap to its wizard's first paint"
              " (the same archives read and one skin page painted, in the station)",
              "BM_PluginRun2UntilWizardShows", "BM_PeerStationReadsAndPaintsAPage", 2.0),
             ("the same beside a plain program loading the plug-in library, reading and painting a page",
              "BM_PluginRun2UntilWizardShows", "BM_PeerLoadLibraryReadsAndPaintsAPage", 2.0, dict(optional=True)),
         ]),
    dict(name="wizardsave", program="projects/bench_wizardprojects", repetitions=5, timeout=600,
         field="real_time",
         rows=[
             ("48-page combination, 100 pictures of 2 MB, saved again through the wizard"
              " (cp -al of the pictures + sync -f: the same links, flushed)",
              "BM_WizardSave", "BM_PeerCpA/2", 1.5),
         ]),
    dict(name="taptopaint", program="imageeditor/bench_imageeditor", repetitions=3, timeout=600,
         field="real_time",
         rows=TAP_TO_PAINT),
    # Both cases rebuild or change an order of up to 100,000 lines between the
    # timed passes: a short minimum time keeps the untimed work in bounds.
    dict(name="pricing", program="pricing/bench_pricing", repetitions=5, timeout=600, field="cpu_time",
         args=["--benchmark_min_time=0.05"],
         rows=[
             (f"a fresh order's first pricing, {n:,} lines (plain loop over a vector of lines)",
              f"BM_FreshOrderFirstPricing/{n}", f"BM_PeerFlatPriceAndTotal/{n}", 1.5)
             for n in (10000, 100000)
         ] + [
             (f"cart's re-pricing, one quantity changed, {n:,} lines (plain loop)",
              f"BM_CartQuantityChanged/{n}", f"BM_PeerFlatPriceAndTotal/{n}", 1.5)
             for n in (10000, 100000)
         ]),
    dict(name="ftp", program="upload/bench_upload", repetitions=3, timeout=600, field="real_time",
         env={"PELVARO_BENCH_FILES": "200"},
         rows=[
             ("FTP upload, 200 camera files to the lab's server (Python's ftplib, one session)",
              "BM_StationFtp", "BM_FtplibFtp", 1.5),
             ("the same to a plain pyftpdlib server (ftplib, one session)",
              "BM_StationFtpPlainServer", "BM_FtplibFtpPlainServer", 1.5),
         ]),
]

SETS = {"default": PARTS, "design": DESIGN_PARTS}

STARTUP_ROUNDS = 21


def log(text):
    print(text, file=sys.stderr, flush=True)


def load_text():
    a = os.getloadavg()
    return f"{a[0]:.1f} {a[1]:.1f} {a[2]:.1f}"


def case_name(run_name):
    """A run's name without the iteration, time and repetition markers."""
    parts = [p for p in run_name.split("/")
             if not (p.startswith("iterations:") or p.startswith("repeats:")
                     or p in ("real_time", "manual_time", "process_time"))]
    return "/".join(parts)


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def case_of(side):
    return side if isinstance(side, str) else side[0]


def run_part(build, part, cpus):
    """The medians of every value a part's rows read, by (case, field), and
    the errors by case; or None and why the run gave nothing."""
    cases = sorted({case_of(c) for row in part["rows"] for c in row[1:3]})
    pattern = "^(" + "|".join(re.escape(c) for c in cases) + ")(/|$)"
    cmd = ["taskset", "-c", cpus, os.path.join(build, "tools", "bench", part["program"]),
           "--benchmark_filter=" + pattern, "--benchmark_format=json"] + part.get("args", [])
    if part["repetitions"] > 1:
        cmd += [f"--benchmark_repetitions={part['repetitions']}",
                "--benchmark_enable_random_interleaving=true"]
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.update(part.get("env", {}))
    try:
        done = subprocess.run(cmd, env=env, capture_output=True, timeout=part["timeout"])
    except subprocess.TimeoutExpired:
        return None, {}, f"timed out after {part['timeout']} s"
    try:
        data = json.loads(done.stdout.decode("utf-8", "replace"))
    except ValueError:
        tail = done.stderr.decode("utf-8", "replace").strip().splitlines()[-3:]
        return None, {}, f"exit {done.returncode}, no JSON: {' | '.join(tail)}"
    values = {}
    errors = {}
    for b in data.get("benchmarks", []):
        name = case_name(b.get("run_name", b["name"]))
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "") or "failed"
            continue
        if b.get("run_type") == "aggregate":
            continue
        unit = b.get("time_unit", "ns")
        for field in ("real_time", "cpu_time"):
            values.setdefault((name, field), []).append(to_ms(b[field], unit))
        for key, value in b.items():
            if key not in ("real_time", "cpu_time") and isinstance(value, (int, float)):
                values.setdefault((name, key), []).append(float(value))
    return {k: statistics.median(v) for k, v in values.items()}, errors, ""


def row_value(part, side, values):
    """The row's value of one side in ms, or None."""
    if isinstance(side, str):
        # Google Benchmark writes a manually timed case's time as real_time.
        field = "real_time" if part["field"] == "manual_time" else part["field"]
        return values.get((side, field))
    name, counter, factor = side
    got = values.get((name, counter))
    return None if got is None else got * factor


def run_startup(build, cpus, installed):
    cmd = ["taskset", "-c", cpus, sys.executable, os.path.join(HERE, "startup", "startup_rounds.py"),
           "--peer", os.path.join(build, "tools", "bench", "startup", "bench_startup_peer"),
           "--program", "now=" + os.path.join(build, "stage", "bin"), "--rounds", str(STARTUP_ROUNDS)]
    if installed:
        cmd.append("--installed")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    try:
        done = subprocess.run(cmd, env=env, capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    out = done.stdout.decode("utf-8", "replace")
    peer = re.search(r"peer\s+painted\s+([\d.]+) ms\s+peak\s+([\d.]+) MiB", out)
    ours = re.search(r"now\s+shown\s+([\d.]+) ms.*?painted\s+([\d.]+) ms.*?peak\s+([\d.]+) MiB", out)
    if not peer or not ours:
        return None, (out + done.stderr.decode("utf-8", "replace")).strip().splitlines()[-1:]
    return dict(peer=float(peer.group(1)), peer_mib=float(peer.group(2)),
                painted=float(ours.group(2)), mib=float(ours.group(3))), ""


def fmt(ms):
    if ms is None:
        return "-"
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 10:
        return f"{ms:.0f} ms"
    if ms >= 1:
        return f"{ms:.2f} ms"
    return f"{ms * 1000:.0f} µs"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--only", default="", help="comma-separated parts (startup, order, import, ...)")
    parser.add_argument("--wide", default="2-7", help="the cores of the wider run, as taskset takes them")
    parser.add_argument("--set", default="default", choices=sorted(SETS),
                        help="the parts run: the waiting times (default) or the design products (design)")
    args = parser.parse_args()
    parts = SETS[args.set]
    only = set(filter(None, args.only.split(",")))
    CORES[1] = (f"{core_count(args.wide)} cores", args.wide)
    build = os.path.abspath(args.build)

    started = datetime.datetime.now(datetime.timezone.utc)
    rows = []  # (work, {cores: (ours, peer)}, goal, unit, note)
    loads = []  # (part, cores, before, after, seconds, note)

    if args.set == "default" and (not only or "startup" in only):
        for installed, work in ((False, "start-up to the first screen painted, first start (empty home)"),
                                (True, "start-up to the first screen painted, later start (installed home)")):
            got = {}
            mem = {}
            for label, cpus in CORES:
                before, t0 = load_text(), time.time()
                log(f"startup {'later' if installed else 'first'} on {label} (load {before})")
                result, note = run_startup(build, cpus, installed)
                loads.append(("startup " + ("later" if installed else "first"), label, before, load_text(),
                              time.time() - t0, str(note) if note else ""))
                if result:
                    got[label] = (result["painted"], result["peer"])
                    mem[label] = (result["mib"], result["peer_mib"])
            rows.append((work + " (minimal Qt Widgets process)", got, 4.0, "", ""))
            rows.append(("peak memory at the first screen, " + ("later" if installed else "first") + " start",
                         {k: v for k, v in mem.items()}, 2.0, "MiB", ""))

    for part in parts:
        if only and part["name"] not in only:
            continue
        results = {}
        for label, cpus in CORES:
            before, t0 = load_text(), time.time()
            log(f"{part['name']} on {label} (load {before})")
            values, errors, note = run_part(build, part, cpus)
            loads.append((part["name"], label, before, load_text(), time.time() - t0,
                          note or "; ".join(f"{k}: {v}" for k, v in errors.items())))
            if note:
                log(f"  {note}")
            results[label] = (values, errors, note)
        for work, ours, peer, goal, *options in part["rows"]:
            options = options[0] if options else {}
            got = {}
            notes = []
            absent = False  # a case of the row did not run at all (neither measured nor failed)
            for label, _ in CORES:
                values, errors, note = results[label]
                if values is None:
                    notes.append(f"{label}: {note}")
                    continue
                sides = [row_value(part, side, values) for side in (ours, peer)]
                for side, value in zip((ours, peer), sides):
                    case = case_of(side)
                    if case in errors:
                        notes.append(f"{label}: {case} failed ({errors[case]})")
                    elif value is None:
                        notes.append(f"{label}: {case} missing")
                        absent = True
                if None not in sides:
                    got[label] = tuple(sides)
            if options.get("optional") and absent and not got:
                log(f"  left out (a case did not run): {work}")
                continue
            field = part["field"]
            rows.append((f"{work} (`{os.path.basename(part['program'])}`"
                         f"{', processor time' if field == 'cpu_time' else ''})", got, goal,
                         "", "; ".join(dict.fromkeys(notes))))

    ended = datetime.datetime.now(datetime.timezone.utc)
    wide_label, wide_cpus = CORES[1]
    kept = " (cores 0-1 kept free)" if wide_cpus == "2-7" else ""
    print(f"Run {started:%Y-%m-%d %H:%M}-{ended:%H:%M} UTC; 2 cores = `taskset -c 2,3`, "
          f"{wide_label} = `taskset -c {wide_cpus}`{kept}; medians.")
    print()
    print(f"| work | 2 cores ours | peer | ratio | {wide_label} ours | peer | ratio | goal | met | note |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for work, got, goal, unit, note in rows:
        cells = []
        met = []
        for label, _ in CORES:
            if label in got:
                o, p = got[label]
                ratio = o / p if p else float("inf")
                ratio = round(ratio, 2)  # judged as shown
                show = (lambda x: f"{x:.1f} MiB") if unit == "MiB" else fmt
                cells += [show(o), show(p), f"{ratio:.2f}x"]
                met.append(ratio <= goal)
            else:
                cells += ["-", "-", "-"]
                met.append(None)
        verdict = "/".join("-" if m is None else ("yes" if m else "no") for m in met)
        print(f"| {work} | " + " | ".join(cells) + f" | {goal:g}x | {verdict} | {note} |")
    print()
    print("| part | cores | load before | load after | seconds | note |")
    print("|---|---|---|---|---|---|")
    for name, label, before, after, secs, note in loads:
        print(f"| {name} | {label} | {before} | {after} | {secs:.0f} | {note} |")


if __name__ == "__main__":
    main()
