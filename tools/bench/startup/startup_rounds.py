#!/usr/bin/env python3
"""Start-up of the station as a process beside a minimal Qt Widgets process.

Each round starts every given program folder's station once and the peer
(bench_startup_peer) once, in an order that turns from round to round, and
takes for each:
  - the station: the time from starting the process until its log shows the
    first screen ("Show frame FraAuftragProduktLinie") and until it logs that
    the first screen painted ("First screen painted"), with its peak resident
    memory then;
  - the peer: the time until it printed "painted" after its window's first
    paint, with its peak memory.
It prints the medians and each station's ratio to the peer.

A first start runs on an empty home each time (the settings are installed);
with --installed every program folder gets one home that a first start
installed beforehand, and each round is a later start on it.

Run (offscreen, as the benchmarks do):
  taskset -c 2-7 python3 tools/bench/startup/startup_rounds.py \
      --peer build/tools/bench/startup/bench_startup_peer \
      --program now=build/stage/bin [--program before=/tmp/before/bin] \
      [--rounds 21] [--installed]
"""

import argparse
import ctypes
import glob
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_SCREEN = b"Show frame FraAuftragProduktLinie"
PAINTED = b"First screen painted"


def peak_mib(pid):
    try:
        with open(f"/proc/{pid}/status", "rb") as status:
            for line in status:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return -1.0


def station_env(home):
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(home, "data")
    env["PELVARO_LOCK_DIR"] = os.path.join(home, "locks")
    env["PELVARO_UNATTENDED"] = "1"
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.pop("PELVARO_REGISTRY_FILE", None)
    env.pop("PELVARO_KEYS_FILE", None)
    return env


def log_text(home):
    text = b""
    for name in sorted(glob.glob(os.path.join(home, "data", "*", "log", "*.log"))):
        try:
            with open(name, "rb") as f:
                text += f.read()
        except OSError:
            pass
    return text


class LogWatch:
    """Wakes the harness when the station's log folder or log file changes.

    The harness shares the pinned cores with the station: a loop reading the
    log every half millisecond would take processor time from the start it
    measures. inotify lets it sleep until the station writes; the folders on
    the way to the log (home/data/<program>/log) are watched as they appear.
    Without inotify it falls back to polling.
    """

    IN_MODIFY = 0x00000002
    IN_CREATE = 0x00000100
    IN_MOVED_TO = 0x00000080

    def __init__(self, home):
        self.home = home
        self.watched = set()
        self.fd = -1
        try:
            self.libc = ctypes.CDLL(None, use_errno=True)
            self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        except (OSError, AttributeError):
            self.fd = -1
        self.refresh()

    def refresh(self):
        if self.fd < 0:
            return
        folders = [self.home, os.path.join(self.home, "data")]
        folders += glob.glob(os.path.join(self.home, "data", "*"))
        folders += glob.glob(os.path.join(self.home, "data", "*", "log"))
        for folder in folders:
            if folder in self.watched or not os.path.isdir(folder):
                continue
            mask = self.IN_CREATE | self.IN_MOVED_TO | self.IN_MODIFY
            if self.libc.inotify_add_watch(self.fd, folder.encode(), mask) >= 0:
                self.watched.add(folder)

    def wait(self, seconds):
        if self.fd < 0:
            time.sleep(0.0005)
            return
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if ready:
            try:
                while os.read(self.fd, 65536):
                    pass
            except BlockingIOError:
                pass
        self.refresh()

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def start_station(program_dir, home, timeout=10.0):
    """(ms to the first screen's log line, ms to its paint or None, peak MiB) or None."""
    seen_first = log_text(home).count(FIRST_SCREEN)
    seen_painted = log_text(home).count(PAINTED)
    env = station_env(home)
    watch = LogWatch(home)
    t0 = time.perf_counter()
    proc = subprocess.Popen([os.path.join(program_dir, "pelvaro")], cwd=program_dir, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = painted = None
    peak = -1.0
    try:
        while time.perf_counter() - t0 < timeout:
            text = log_text(home)
            now = time.perf_counter()
            if shown is None and text.count(FIRST_SCREEN) > seen_first:
                shown = (now - t0) * 1000.0
                peak = peak_mib(proc.pid)
            if shown is not None and text.count(PAINTED) > seen_painted:
                painted = (now - t0) * 1000.0
                peak = peak_mib(proc.pid)
                break
            if proc.poll() is not None:
                break
            if shown is not None and now - t0 > timeout / 2:
                break  # a station that does not log its paint
            watch.wait(0.05)
    finally:
        watch.close()
        proc.kill()
        proc.wait()
    if shown is None:
        return None
    return shown, painted, peak


def start_peer(peer, timeout=10.0):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    t0 = time.perf_counter()
    proc = subprocess.Popen([peer], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = proc.stdout.readline()
    elapsed = (time.perf_counter() - t0) * 1000.0
    proc.wait(timeout)
    if not line.startswith(b"painted "):
        return None
    return elapsed, int(line.split()[1]) / 1024.0


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--peer", required=True)
    parser.add_argument("--program", action="append", required=True, help="label=program folder")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--installed", action="store_true", help="later starts on an installed home")
    args = parser.parse_args()

    programs = []
    for given in args.program:
        label, _, folder = given.partition("=")
        programs.append((label, os.path.abspath(folder)))

    homes = {}
    scratch = tempfile.mkdtemp(prefix="startup-rounds-")
    try:
        if args.installed:
            for label, folder in programs:
                homes[label] = os.path.join(scratch, label)
                os.makedirs(homes[label])
                if start_station(folder, homes[label]) is None:
                    sys.exit(f"{label}: the first start did not show its first screen")
        results = {label: [] for label, _ in programs}
        peer = []
        entrants = [(label, folder) for label, folder in programs] + [("peer", None)]
        for r in range(args.rounds):
            shift = r % len(entrants)
            for label, folder in entrants[shift:] + entrants[:shift]:
                if folder is None:
                    got = start_peer(args.peer)
                    if got is None:
                        sys.exit("the peer did not paint")
                    peer.append(got)
                    continue
                home = homes.get(label)
                fresh = home is None
                if fresh:
                    home = tempfile.mkdtemp(dir=scratch)
                got = start_station(folder, home)
                if fresh:
                    shutil.rmtree(home, ignore_errors=True)
                if got is None:
                    sys.exit(f"{label}: the first screen did not come")
                results[label].append(got)

        load = os.getloadavg()
        kind = "later start (installed home)" if args.installed else "first start (empty home)"
        print(f"{kind}, {args.rounds} rounds, cores {sorted(os.sched_getaffinity(0))}, "
              f"load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
        peer_ms = median([p[0] for p in peer])
        peer_mib = median([p[1] for p in peer])
        print(f"  peer            painted {peer_ms:7.1f} ms  peak {peer_mib:5.1f} MiB")
        for label, _ in programs:
            rows = results[label]
            shown = median([r[0] for r in rows])
            painted_rows = [r[1] for r in rows if r[1] is not None]
            painted = median(painted_rows)
            mib = median([r[2] for r in rows])
            text = f"  {label:15} shown   {shown:7.1f} ms ({shown / peer_ms:4.2f}x)"
            if painted_rows:
                text += f"  painted {painted:7.1f} ms ({painted / peer_ms:4.2f}x)"
            text += f"  peak {mib:5.1f} MiB ({mib / peer_mib:4.2f}x)"
            print(text)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
