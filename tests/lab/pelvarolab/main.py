"""Command line of the test lab.

Prints one JSON line when every server listens (and writes it to --ready-file):
  {"ready": true, "pid": .., "host": "127.0.0.1", "control": PORT, "http": [PORT, ..],
   "open": [..], "routes": {name: path}, "ftp": PORT, "ftp_root": .., "ftp_user": .., ...}

With --stdin-control every further stdin line is one JSON command, answered by
one JSON line on stdout; the lab ends when stdin closes (so it never outlives
the test that started it):
  {"op": "control", ...control keys...}   -> {"ok": true, "result": {...}}
  {"op": "journal", "since": N}           -> {"ok": true, "journal": [...]}
  {"op": "state"}                         -> {"ok": true, "state": {...}}
  {"op": "stop"}                          -> {"ok": true}, then the lab ends
"""

import argparse
import json
import os
import signal
import sys
import threading

from .app import Lab
from .services import SERVICE_MODULES
from .state import FAULT_KINDS, LabError


def _parse_fault(text):
    # SERVER:KIND[:SECONDS[:TIMES]]
    parts = text.split(":")
    if len(parts) < 2:
        raise argparse.ArgumentTypeError("fault %r: expected SERVER:KIND[:SECONDS[:TIMES]]" % text)
    fault = {"server": parts[0], "kind": parts[1]}
    if parts[1] not in FAULT_KINDS:
        raise argparse.ArgumentTypeError("unknown fault kind %r" % parts[1])
    if len(parts) > 2 and parts[2]:
        fault["seconds"] = float(parts[2])
    if len(parts) > 3 and parts[3]:
        fault["times"] = int(parts[3])
    return fault


def _parse_route(text):
    name, sep, path = text.partition("=")
    if not sep or not path.startswith("/"):
        raise argparse.ArgumentTypeError("route %r: expected NAME=/path" % text)
    return name, path


DEMO_HTTP_PORT = 18080
DEMO_FTP_PORT = 18021
DEMO_FTP_USERS = {"kiosk": "demo", "kiosk2": "demo"}


def build_parser():
    p = argparse.ArgumentParser(prog="lab.py", description="The Pelvaro test lab")
    p.add_argument("--servers", type=int, default=None, help="number of HTTP servers (default 3; 1 with --demo)")
    p.add_argument("--refuse", action="append", default=[], metavar="INDEX",
                   help="start this server closed (index, or 'ftp'); repeatable")
    p.add_argument("--fault", action="append", default=[], type=_parse_fault, metavar="FAULT",
                   help="SERVER:KIND[:SECONDS[:TIMES]], SERVER an index, 'all' or 'ftp'; kinds: "
                        + ", ".join(FAULT_KINDS))
    p.add_argument("--route", action="append", default=[], type=_parse_route, metavar="NAME=/PATH",
                   help="serve a route under another path")
    p.add_argument("--keys", metavar="FILE", help="keys file ([Keys] section) the services use")
    p.add_argument("--config", metavar="FILE", help="JSON file with a control request applied at start")
    p.add_argument("--journal", metavar="FILE", help="also append the journal to this JSON-lines file")
    p.add_argument("--ready-file", metavar="FILE", help="write the ready line to this file as well")
    p.add_argument("--ftp-root", metavar="DIR", help="folder of the FTP server (default: a temporary one)")
    p.add_argument("--no-ftp", action="store_true", help="run without FTP server")
    p.add_argument("--ports", metavar="P1,P2,..", help="fixed ports of the HTTP servers (default: free ones)")
    p.add_argument("--ftp-port", type=int, default=0, metavar="PORT", help="fixed port of the FTP server")
    p.add_argument("--demo", action="store_true",
                   help="the addresses of the demo settings: one HTTP server on %d with every service "
                        "at /lab/<name>.php, FTP on %d" % (DEMO_HTTP_PORT, DEMO_FTP_PORT))
    p.add_argument("--tls", action="store_true",
                   help="the HTTP servers speak https with a fresh self-signed certificate (ready line: ca_file)")
    p.add_argument("--stdin-control", action="store_true",
                   help="read JSON commands from stdin and end when it closes")
    for module in SERVICE_MODULES:
        module.add_arguments(p)
    return p


def _handle_line(lab, line):
    try:
        cmd = json.loads(line)
        if not isinstance(cmd, dict):
            raise LabError("a command is a JSON object")
        op = cmd.pop("op", "control")
        if op == "control":
            return {"ok": True, "result": lab.apply_control(cmd)}
        if op == "journal":
            return {"ok": True, "journal": lab.state.journal.entries(int(cmd.get("since", 0)))}
        if op == "state":
            return {"ok": True, "state": lab.describe()}
        if op == "stop":
            return {"ok": True, "stop": True}
        raise LabError("unknown op %r" % op)
    except (LabError, ValueError, KeyError, TypeError) as e:
        return {"ok": False, "error": str(e)}


def _write_line(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def main(argv=None):
    parser = build_parser()
    args = parser.parse_args(argv)
    ports = [int(p) for p in args.ports.split(",")] if args.ports else []
    if args.servers is None:
        args.servers = 1 if args.demo else 3
    if args.demo:
        ports = ports or [DEMO_HTTP_PORT]
        args.ftp_port = args.ftp_port or DEMO_FTP_PORT
    try:
        lab = Lab(args.servers, args.journal, args.ftp_root, not args.no_ftp, args.tls, ports, args.ftp_port)
    except (LabError, ValueError, OSError) as e:
        sys.stderr.write("lab: %s\n" % e)
        return 2
    if args.demo:
        for name in list(lab.route_paths):
            lab.set_route(name, "/lab/%s.php" % name)
        if lab.ftp is not None:
            lab.apply_control({"ftp": {"users": DEMO_FTP_USERS}})
    try:
        if args.keys:
            lab.load_keys(args.keys)
        for module in SERVICE_MODULES:
            module.apply_arguments(lab.state, args)
        for name, path in args.route:
            lab.set_route(name, path)
        if args.config:
            with open(args.config, encoding="utf-8") as f:
                lab.apply_control(json.load(f))
        refused = []
        for r in args.refuse:
            refused.append("ftp" if r == "ftp" else int(r))
        lab.start(refused)
        for fault in args.fault:
            lab.apply_control({"fault": fault})
    except (LabError, ValueError, OSError) as e:
        lab.stop()
        sys.stderr.write("lab: %s\n" % e)
        return 2

    info = lab.describe()
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(json.dumps(info) + "\n")
        os.replace(tmp, args.ready_file)
    _write_line(info)

    def on_signal(signum, frame):
        threading.Thread(target=lab.stop, daemon=True).start()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    if args.stdin_control:
        def read_stdin():
            for line in sys.stdin:
                line = line.strip()
                if not line:
                    continue
                answer = _handle_line(lab, line)
                _write_line(answer)
                if answer.get("stop"):
                    break
            lab.stop()
        threading.Thread(target=read_stdin, name="lab-stdin", daemon=True).start()

    while not lab.stopped.wait(0.2):
        pass
    return 0
