#!/usr/bin/env python3
"""The dynamic loader's share of the start: processor time from exec to main().

Before its main() runs, a process has its shared libraries mapped, relocated
and their constructors run. This script measures that part alone, for the
station and for the peer (bench_startup_peer), and for stand-ins that load the
same libraries without any code of their own:

  - "station" and "peer": the real programs, ended when main() is reached;
  - "libraries of the station" / "of the peer": an empty main() linked against
    the libraries the program names (its DT_NEEDED entries), so the figure is
    the libraries' cost, not the program's own relocations;
  - "without <library>": the station's libraries without one that the peer
    does not load (with what only it pulls in), and without groups of them
    (--group): what opening them on first use instead of at start could save
    at most.

A preloaded probe ends each process when main() is called; the time taken is
the child's user + system time (getrusage), so the figure needs no perf. Runs
are interleaved; medians. Needs a C compiler (cc).

Run:
  taskset -c 2,3 python3 tools/bench/startup/loader_share.py \
      --program build/stage/bin --peer build/tools/bench/startup/bench_startup_peer [--rounds 25]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

PROBE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>
typedef int (*main_t)(int, char **, char **);
static int ends_here(int c, char **v, char **e) { (void)c; (void)v; (void)e; _exit(0); }
int __libc_start_main(main_t m, int argc, char **argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void *stack_end)
{
    (void)m;
    int (*real)(main_t, int, char **, void (*)(void), void (*)(void), void (*)(void), void *) =
        (int (*)(main_t, int, char **, void (*)(void), void (*)(void), void (*)(void), void *))
            dlsym(RTLD_NEXT, "__libc_start_main");
    return real(ends_here, argc, argv, init, fini, rtld_fini, stack_end);
}
"""


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    names = []
    for line in out.splitlines():
        if "(NEEDED)" in line and "[" in line:
            names.append(line.split("[", 1)[1].split("]", 1)[0])
    return names


def resolved(path):
    """soname -> file for everything the program loads."""
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    files = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and parts[2].startswith("/"):
            files[parts[0]] = parts[2]
    return files


def build_stub(folder, name, libs):
    source = os.path.join(folder, "stub.c")
    if not os.path.exists(source):
        with open(source, "w") as f:
            f.write("int main(void) { return 0; }\n")
    out = os.path.join(folder, name)
    subprocess.run(["cc", "-O2", source, "-o", out, "-Wl,--no-as-needed"] + libs, check=True)
    return out


def cpu_to_main(program, probe, cwd):
    env = dict(os.environ, LD_PRELOAD=probe, QT_QPA_PLATFORM="offscreen")
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            fd = os.open(os.devnull, os.O_RDWR)
            for std in (0, 1, 2):
                os.dup2(fd, std)
            os.execve(program, [program], env)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return (usage.ru_utime + usage.ru_stime) * 1000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the station's program folder")
    parser.add_argument("--peer", required=True)
    parser.add_argument("--rounds", type=int, default=25)
    parser.add_argument("--group", action="append",
                        default=["the image libraries=Magick,exiv2,tiff", "printing and barcodes=PrintSupport,zint"],
                        help="label=part,part: also measure without every library whose name holds a part")
    args = parser.parse_args()
    station = os.path.join(os.path.abspath(args.program), "pelvaro")
    peer = os.path.abspath(args.peer)
    if shutil.which("cc") is None:
        sys.exit("needs a C compiler (cc)")

    work = tempfile.mkdtemp(prefix="loader-share-")
    try:
        probe = os.path.join(work, "probe.so")
        with open(os.path.join(work, "probe.c"), "w") as f:
            f.write(PROBE)
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", os.path.join(work, "probe.c"), "-o", probe, "-ldl"],
                       check=True)

        files = resolved(station)
        files.update(resolved(peer))
        ours = needed(station)
        theirs = set(needed(peer)) | set(resolved(peer))
        path_of = lambda names: [files[n] for n in names if n in files]
        cases = [("station", station), ("peer", peer),
                 ("libraries of the station", build_stub(work, "station_libs", path_of(ours))),
                 ("libraries of the peer", build_stub(work, "peer_libs", path_of(needed(peer))))]
        own = [n for n in ours if n not in theirs and n in files]
        groups = [(lib, [lib]) for lib in own]
        for group in args.group:
            label, _, words = group.partition("=")
            members = [n for n in own if any(w and w in n for w in words.split(","))]
            if members:
                groups.append((label, members))
        for i, (label, members) in enumerate(groups):
            rest = [n for n in ours if n not in members]
            cases.append(("without " + label, build_stub(work, "without_%d" % i, path_of(rest))))

        times = {label: [] for label, _ in cases}
        for r in range(args.rounds):
            order = cases if r % 2 == 0 else list(reversed(cases))
            for label, program in order:
                t = cpu_to_main(program, probe, os.path.dirname(program))
                if t is not None:
                    times[label].append(t)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    load = " ".join(open("/proc/loadavg").read().split()[:3])
    print("processor time from exec to main(), %d rounds, cores %s, load %s"
          % (args.rounds, sorted(os.sched_getaffinity(0)), load))
    base = statistics.median(times["libraries of the station"]) if times["libraries of the station"] else 0.0
    for label, _ in cases:
        if not times[label]:
            print("  %-44s no run reached main()" % label)
            continue
        m = statistics.median(times[label])
        note = "  (%+.1f ms)" % (m - base) if label.startswith("without ") else ""
        print("  %-44s %6.1f ms%s" % (label, m, note))


if __name__ == "__main__":
    main()
