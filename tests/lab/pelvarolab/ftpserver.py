"""The lab's FTP server (pyftpdlib) with journal and faults.

Faults for the FTP server (server "ftp"): "refused" (the port is closed),
"wrongkey" (every login fails), "drop" (an upload's data connection is cut
after "after_bytes" bytes, 1024 when not given), "hold" (an upload is stored
whole, then its "226" reply waits for "seconds" or, when the lab stops or the
fault is cleared, never comes; the journal notes "FTP-HELD" with the file),
"slow" (an upload's data is read at "rate" bytes a second through a small
receive buffer; the file then arrives as always; with "after_bytes" the
session stops reading after that many bytes for "seconds", the station's data
in flight, while the server serves other sessions, then reads on; the journal
notes "FTP-STALLED"), "withhold" (the server acts on a command, then its
answer waits for "seconds" while the server serves every other session; a
session the station closed meanwhile never gets it; "match" names the
"command" (PASS, EPSV, PASV, STOR, RNTO, ...) and may name the "reply" code
withheld, e.g. {"command": "STOR", "reply": "226"} for the end of an upload,
else the command's first answer; the journal notes "FTP-WITHHELD" with the
reply's code). "drop", "hold" and "slow" count uploads (STOR) only; "match"
may name the "path".

Settings (control key "ftp"):
  users   {name: password or null}; null removes the user. Every user shares the
          lab's FTP folder as home.
  renew   [session user, ...]: each session gets a new password (as when the lab
          issued a new one meanwhile); the old one is refused with 530.

Session users (the "prepareftp" service): one user per order or support session
with a home folder of its own, removed when the session ends.
"""

import logging
import os
import secrets
import threading

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, PassiveDTP
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

from .httpserver import release_placeholder, reserve_placeholder, slow_line
from .state import LabError

SLOW_STEPS = 20  # reads a second of a slowly read upload

# The journal records what the tests need; keep the library's own log quiet
# (a handler of our own also stops it from installing its stderr handler).
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

CONTROL_KEY = "ftp"
DEFAULT_USER = "pelvaro"
DEFAULT_PASSWORD = "pelvaro"
PERMISSIONS = "elradfmwMT"


class _Authorizer(DummyAuthorizer):
    def __init__(self, lab):
        super().__init__()
        self.lab = lab

    def validate_authentication(self, username, password, handler):
        fault = self.lab.state.peek_fault("ftp")
        if fault is not None and fault.kind == "wrongkey":
            raise AuthenticationFailed("Authentication failed.")
        super().validate_authentication(username, password, handler)


class _DtpHandler(DTPHandler):
    _lab_wake = None

    def handle_read(self):
        rate = getattr(self.cmd_channel, "_lab_rate", None)
        stall_at = getattr(self.cmd_channel, "_lab_stall_at", None)
        if rate:
            self.ac_in_buffer_size = max(1, int(rate / SLOW_STEPS))
            if stall_at is not None:
                self.ac_in_buffer_size = max(1, min(self.ac_in_buffer_size, stall_at - self.tot_bytes_received))
        super().handle_read()
        if stall_at is not None and self.tot_bytes_received >= stall_at and not self._closed \
                and not self.transfer_finished:
            # the session stops reading; the station's bytes wait in flight
            self.cmd_channel._lab_stall_at = None
            self.cmd_channel._journal("FTP-STALLED", "", self.tot_bytes_received, "stalled")
            self.del_channel()

            def resume():
                self._lab_wake = None
                if not self._closed:
                    self.add_channel(events=self.ioloop.READ)

            self._lab_wake = self.ioloop.call_later(self.cmd_channel._lab_stall_seconds, resume,
                                                    _errback=self.handle_error)
            return
        if rate and not self._closed and not self.transfer_finished:
            # the next read waits until this one's share of the second passed
            self.del_channel()

            def wake():
                self._lab_wake = None
                if not self._closed:
                    self.add_channel(events=self.ioloop.READ)

            self._lab_wake = self.ioloop.call_later(1.0 / SLOW_STEPS, wake, _errback=self.handle_error)
        # the data connection may open before the STOR command that switches the
        # fault on, so the limit is read from the command channel each time
        limit = getattr(self.cmd_channel, "_lab_drop_after", None)
        if limit is not None and self.tot_bytes_received >= limit and not self._closed:
            self.cmd_channel._lab_drop_after = None
            self._resp = ("426 Transfer aborted; connection dropped.", lambda *a, **k: None)
            self.close()

    handle_read_event = handle_read  # the base binds its own handle_read here

    def close(self):
        if self._lab_wake is not None and not self._lab_wake.cancelled:
            self._lab_wake.cancel()
        self._lab_wake = None
        hold = getattr(self.cmd_channel, "_lab_hold", None)
        if hold is not None and not self._closed and self.receive and self.transfer_finished:
            # the file is whole on disk before the reply is held back
            self.cmd_channel._lab_hold = None
            if self.file_obj is not None and not self.file_obj.closed:
                self.file_obj.flush()
            name = self.file_obj.name if self.file_obj is not None else ""
            size = os.path.getsize(name) if name and os.path.exists(name) else 0
            self.cmd_channel._journal("FTP-HELD", os.path.basename(name), size, "held")
            # blocks the server's loop: the lab serves one station at a time
            self.cmd_channel.lab.state.wait_delay(hold.seconds)
        super().close()


class _PassiveDtp(PassiveDTP):
    def __init__(self, cmd_channel, extmode=False):
        fault = cmd_channel.lab.state.peek_fault("ftp")
        self._lab_slow = fault is not None and fault.kind == "slow"
        super().__init__(cmd_channel, extmode)

    def listen(self, num):
        # before the port is announced: the upload's connection is made small
        if self._lab_slow:
            slow_line(self.socket)
        return super().listen(num)


class _FtpHandler(FTPHandler):
    lab = None  # set on the subclass made per server

    def _journal(self, method, path="", size=0, status=None):
        entry = {"server": "ftp", "port": self.lab.ftp.port, "user": self.username or "",
                 "method": method, "path": path, "raw_query": "", "query": [], "params": {},
                 "body_size": size, "declared_size": size, "service": "ftp", "fault": "none"}
        if status is not None:
            entry["status"] = status
        self.lab.state.journal.add(entry)

    _lab_withhold = None

    def pre_process_command(self, line, cmd, arg):
        shown = "***" if cmd == "PASS" else (arg or "")
        self._journal(cmd, shown)
        waiting = self.lab.state.peek_fault("ftp")
        if waiting is not None and waiting.kind == "withhold":
            reply = (waiting.match or {}).get("reply")
            fault = self.lab.state.take_fault("ftp", "ftp", {"command": cmd, "path": arg or "",
                                                             "reply": "" if reply is None else str(reply)})
            if fault is not None:
                self._lab_withhold = (fault.seconds, None if reply is None else str(reply))
        elif cmd in ("STOR", "APPE", "STOU"):
            fault = self.lab.state.take_fault("ftp", "ftp", {"path": arg or ""})
            self._lab_drop_after = None
            self._lab_hold = None
            self._lab_rate = None
            self._lab_stall_at = None
            if fault is not None and fault.kind == "drop":
                self._lab_drop_after = fault.after_bytes if fault.after_bytes is not None else 1024
            elif fault is not None and fault.kind == "hold":
                self._lab_hold = fault
            elif fault is not None and fault.kind == "slow":
                self._lab_rate = fault.rate
                if fault.after_bytes is not None:
                    self._lab_stall_at = int(fault.after_bytes)
                    self._lab_stall_seconds = fault.seconds
        super().pre_process_command(line, cmd, arg)

    def respond(self, resp, logfun=None):
        withhold = self._lab_withhold
        if withhold is not None and (withhold[1] is None or resp.startswith(withhold[1])):
            self._lab_withhold = None
            self._journal("FTP-WITHHELD", resp[:3], 0, "withheld")
            seconds = withhold[0]

            def answer():
                if not self._closed:
                    self._lab_respond(resp, logfun)

            self.ioloop.call_later(seconds, answer, _errback=self.handle_error)
            return
        self._lab_respond(resp, logfun)

    def _lab_respond(self, resp, logfun):
        if logfun is None:
            super().respond(resp)
        else:
            super().respond(resp, logfun)

    def on_file_received(self, file):
        self._journal("FTP-RECEIVED", os.path.basename(file), os.path.getsize(file), "complete")

    def on_incomplete_file_received(self, file):
        size = os.path.getsize(file) if os.path.exists(file) else 0
        self._journal("FTP-INCOMPLETE", os.path.basename(file), size, "incomplete")


class LabFtpServer:
    def __init__(self, lab, root, port=0):
        self.lab = lab
        self.root = os.path.abspath(root)
        self.port = port
        self.authorizer = _Authorizer(lab)
        self._server = None
        self._thread = None
        self._stop = threading.Event()
        self._placeholder = None
        os.makedirs(self.root, exist_ok=True)

    # --- users --------------------------------------------------------------

    def setup(self):
        self.set_user(DEFAULT_USER, DEFAULT_PASSWORD)

    def set_user(self, name, password):
        if self.authorizer.has_user(name):
            self.authorizer.remove_user(name)
        if password is not None:
            self.authorizer.add_user(name, password, self.root, perm=PERMISSIONS)

    def add_session(self, name, password, home):
        os.makedirs(home, exist_ok=True)
        if self.authorizer.has_user(name):
            self.authorizer.remove_user(name)
        self.authorizer.add_user(name, password, home, perm=PERMISSIONS)

    def session_password(self, name):
        if not self.authorizer.has_user(name):
            return None
        return self.authorizer.user_table[name]["pwd"]

    def remove_session(self, name):
        if self.authorizer.has_user(name):
            self.authorizer.remove_user(name)
            return True
        return False

    def renew_session(self, name):
        if not self.authorizer.has_user(name):
            raise LabError("no FTP session %r" % (name,))
        self.authorizer.user_table[name]["pwd"] = secrets.token_hex(8)

    def configure(self, value):
        for name, password in (value.get("users") or {}).items():
            self.set_user(name, password)
        for name in value.get("renew") or []:
            self.renew_session(str(name))
        return {"users": sorted(self.authorizer.user_table.keys())}

    # --- life cycle ---------------------------------------------------------

    @property
    def is_open(self):
        return self._server is not None

    def open(self):
        if self._server is not None:
            return
        release_placeholder(self)
        handler = type("LabFtpHandler", (_FtpHandler,), {
            "lab": self.lab, "authorizer": self.authorizer, "dtp_handler": _DtpHandler, "passive_dtp": _PassiveDtp, "auth_failed_timeout": 0,
            "banner": "Pelvaro lab FTP ready.", "permit_foreign_addresses": False,
        })
        self._server = FTPServer(("127.0.0.1", self.port), handler, ioloop=IOLoop())
        self.port = self._server.address[1]
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(self._server, self._stop),
                                        name="lab-ftp", daemon=True)
        self._thread.start()

    @staticmethod
    def _run(server, stop):
        try:
            while not stop.is_set():
                server.ioloop.loop(0.05, blocking=False)
        finally:
            server.close_all()

    def reserve(self):
        reserve_placeholder(self)

    def close(self):
        server, self._server = self._server, None
        if server is not None:
            self._stop.set()
            self._thread.join(timeout=5)
            self._thread = None
        reserve_placeholder(self)

    def release(self):
        self.close()
        release_placeholder(self)
