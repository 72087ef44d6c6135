"""Shared state of one lab process: fault switches, the request journal, the keys
and the per-service configuration. Every server thread reads and writes it
through the lock, so the HTTP servers, the FTP server and the control channels
all see one consistent picture."""

import configparser
import json
import socket
import struct
import threading
import time

FAULT_KINDS = ("none", "refused", "http500", "delay", "notxml", "drop", "wrongkey", "endless", "trickle", "hold",
               "slow", "throttle", "withhold")

# "slow" reads an upload at this many bytes a second unless the fault says "rate".
DEFAULT_SLOW_RATE = 32 * 1024
# The receive buffer of a slowly read connection: the station's bytes wait on
# its own side, as on a slow line, instead of in the lab's buffer.
SLOW_RECEIVE_BUFFER = 4096
# The segment size the lab's sockets announce: a real line's, not loopback's
# 64 KiB, so that a slow reader opens its window a little at a time as a real
# one does (with 64 KiB segments the window stays shut until 64 KiB are free).
LINE_SEGMENT_SIZE = 1460

# Key names of the keys file the station reads ([Keys] section). The lab uses the
# same file so both ends agree; "wrongkey" makes the lab use different values.
KEY_NAMES = ("SettingsPassword", "ExportPassword", "FtpSessionKey", "HttpCheckKey", "CardReplySuffix",
             "SupportSessionKey")

DEFAULT_DELAY_SECONDS = 30.0

TCP_ESTABLISHED = 1


def still_open(sock):
    """The peer has not ended the connection yet: no end of stream, no reset
    (the connection's state as the kernel sees it, without reading)."""
    try:
        info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)
        return struct.unpack_from("B", info)[0] == TCP_ESTABLISHED
    except OSError:
        return False


class LabError(Exception):
    """A control request that cannot be carried out (bad switch, unknown server)."""


class Fault:
    """One fault switch of one server. times < 0 means: for every request.

    route: only requests of this service route are hit (and counted); match: only
    requests whose query parameters have these values (e.g. {"mode": "finish"});
    skip: that many hitting requests pass untouched before the fault applies.
    "delay" holds a request before the service acts, "hold" after it acted (the
    service's work is done, its reply comes late or, when the lab stops or the
    fault is cleared, never). "slow" reads the upload (a request's body, an FTP
    upload's data) at "rate" bytes a second through a small receive buffer, so
    the bytes keep moving slowly; the service then acts as always. An HTTP
    "slow" with "after_bytes" stalls the first request it hits after that many
    bytes for "seconds" (the line falls silent), later ones read on; a body the
    sender gives up is journaled as "broken" and not stored; an FTP "slow"
    with "after_bytes" stops reading the upload after that many bytes for
    "seconds" (the session's data waits in flight), then reads on. "throttle"
    sends the service's reply body at "rate" bytes a second (a slow line
    downstream); with "after_bytes" the line falls silent after that many
    bytes of the body for "seconds", then goes on (the fault's first request
    only)."""

    def __init__(self, kind="none", seconds=DEFAULT_DELAY_SECONDS, times=-1, after_bytes=None, route=None,
                 match=None, skip=0, rate=None):
        if kind not in FAULT_KINDS:
            raise LabError("unknown fault kind %r (known: %s)" % (kind, ", ".join(FAULT_KINDS)))
        self.kind = kind
        self.seconds = float(seconds)
        self.times = int(times)
        self.after_bytes = after_bytes
        self.route = route
        self.match = dict(match) if match else None
        self.skip = int(skip or 0)
        self.rate = float(rate) if rate is not None else float(DEFAULT_SLOW_RATE)
        if self.rate <= 0:
            raise LabError("the rate of a slow fault is a number of bytes a second above 0")

    def copy(self):
        return Fault(self.kind, self.seconds, self.times, self.after_bytes, self.route, self.match, self.skip,
                     self.rate)

    def hits(self, route, params):
        if self.route is not None and self.route != route:
            return False
        if self.match:
            for name, value in self.match.items():
                if params.get(name) != str(value):
                    return False
        return True

    def to_json(self):
        d = {"kind": self.kind, "seconds": self.seconds, "times": self.times}
        if self.after_bytes is not None:
            d["after_bytes"] = self.after_bytes
        if self.route is not None:
            d["route"] = self.route
        if self.match:
            d["match"] = self.match
        if self.skip:
            d["skip"] = self.skip
        if self.kind in ("slow", "throttle"):
            d["rate"] = self.rate
        return d


class Journal:
    """Every request the lab saw, in arrival order; optionally mirrored to a
    JSON-lines file (one object a line, flushed at once)."""

    def __init__(self, path=None):
        self._lock = threading.Lock()
        self._entries = []
        self._seq = 0
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, entry):
        with self._lock:
            self._seq += 1
            entry = dict(entry)
            entry["seq"] = self._seq
            entry.setdefault("time", time.time())
            self._entries.append(entry)
            if self._file:
                self._file.write(json.dumps(entry, ensure_ascii=False) + "\n")
                self._file.flush()
            return entry

    def entries(self, since=0):
        with self._lock:
            return [e for e in self._entries if e["seq"] > since]

    def clear(self):
        with self._lock:
            self._entries = []

    def close(self):
        with self._lock:
            if self._file:
                self._file.close()
                self._file = None


def read_keys_file(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keep the key names' case
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    if not parser.has_section("Keys"):
        raise LabError("keys file %s has no [Keys] section" % path)
    return {k: v for k, v in parser.items("Keys")}


class LabState:
    def __init__(self, server_count, journal_path=None):
        self.lock = threading.RLock()
        self.server_count = server_count
        self.journal = Journal(journal_path)
        self.faults = {}            # server index or "ftp" -> Fault
        self.keys = {name: "" for name in KEY_NAMES}
        self.services = {}         # service name -> its own config dict
        self.stopping = threading.Event()
        # Set to wake every request that hangs in a "delay" fault (stop, or a
        # control request that clears the fault).
        self._release = threading.Event()
        # The connections whose body a "slow" fault reads at the moment.
        self._slow_readers = set()

    # --- slowly read connections ---------------------------------------------

    def slow_reader(self, connection, reading):
        with self.lock:
            if reading:
                self._slow_readers.add(connection)
            else:
                self._slow_readers.discard(connection)

    def slow_readers_open(self, besides):
        """How many other slowly read connections their sender has not ended."""
        with self.lock:
            others = [c for c in self._slow_readers if c is not besides]
        return sum(1 for c in others if still_open(c))

    # --- faults -------------------------------------------------------------

    def _targets(self, server):
        if server in ("all", None):
            return list(range(self.server_count))
        if server == "ftp":
            return ["ftp"]
        try:
            index = int(server)
        except (TypeError, ValueError):
            raise LabError("unknown server %r" % (server,))
        if not 0 <= index < self.server_count:
            raise LabError("server index %d out of range 0..%d" % (index, self.server_count - 1))
        return [index]

    def set_fault(self, server, fault):
        with self.lock:
            targets = self._targets(server)
            for t in targets:
                if fault.kind == "none":
                    self.faults.pop(t, None)
                else:
                    self.faults[t] = fault.copy()
            if fault.kind != "delay":
                self.release_delays()
            return targets

    def take_fault(self, server, route=None, params=None):
        """The fault to apply to the next request of a server; counts it down.
        A fault limited to a route or to parameter values skips other requests."""
        with self.lock:
            fault = self.faults.get(server)
            if fault is None or fault.kind == "refused":
                return None
            if route is not None and not fault.hits(route, params or {}):
                return None
            if fault.skip > 0:
                fault.skip -= 1
                return None
            if fault.times == 0:
                self.faults.pop(server, None)
                return None
            if fault.times > 0:
                fault.times -= 1
                if fault.times == 0:
                    self.faults.pop(server, None)
            taken = fault.copy()
            if fault.kind in ("slow", "throttle"):
                fault.after_bytes = None  # the line stalls once
            return taken

    def peek_fault(self, server):
        with self.lock:
            return self.faults.get(server)

    def release_delays(self):
        self._release.set()
        self._release = threading.Event()

    def wait_delay(self, seconds):
        """Blocks a request for the fault's delay; ends early when the lab stops
        or the fault is cleared. Returns True when the full delay passed."""
        release = self._release
        deadline = time.monotonic() + seconds
        while not self.stopping.is_set() and not release.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return True
            release.wait(min(left, 0.05))
        return False

    # --- keys ---------------------------------------------------------------

    def key(self, name, server=None):
        """A key the lab's services use. With the "wrongkey" fault on the
        server (or the FTP server) the value is deliberately different."""
        with self.lock:
            value = self.keys.get(name, "")
            fault = self.faults.get(server) if server is not None else None
            if fault is not None and fault.kind == "wrongkey":
                return "wrong-" + value + "-key"
            return value

    # --- service configuration ---------------------------------------------

    def service(self, name):
        with self.lock:
            return self.services.setdefault(name, {})

    def to_json(self):
        with self.lock:
            return {
                "servers": self.server_count,
                "faults": {str(k): v.to_json() for k, v in self.faults.items()},
                "services": sorted(self.services.keys()),
            }
