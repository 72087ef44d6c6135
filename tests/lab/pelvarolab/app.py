"""One lab: several HTTP servers with the route table of every service, the FTP
server, the control server and the control requests that switch faults and
configure the services."""

import os
import shutil
import ssl
import subprocess
import tempfile
import threading

from . import ftpproxy, ftpserver
from .httpserver import ControlRequestHandler, LabRequestHandler, ServerSlot
from .services import SERVICE_MODULES
from .state import Fault, LabError, LabState, read_keys_file


class Lab:
    def __init__(self, server_count=3, journal_path=None, ftp_root=None, with_ftp=True, tls=False,
                 ports=None, ftp_port=0):
        if server_count < 1:
            raise LabError("the lab needs at least one HTTP server")
        self.state = LabState(server_count, journal_path)
        self._tls_dir = None
        self.ca_file = None
        tls_context = self._make_tls_context() if tls else None
        self.routes = {}           # path -> (route name, handler)
        self.route_paths = {}      # route name -> path
        for module in SERVICE_MODULES:
            for name, (path, handler) in module.ROUTES.items():
                self._add_route(name, path, handler)
            module.setup(self.state)
        ports = list(ports or [])
        if len(ports) > server_count:
            raise LabError("more ports than servers")
        ports += [0] * (server_count - len(ports))
        self.slots = [ServerSlot(self, i, LabRequestHandler, port=ports[i], tls_context=tls_context)
                      for i in range(server_count)]
        self.control = ServerSlot(self, "control", ControlRequestHandler)
        self._own_ftp_root = None
        self.ftp = None
        if with_ftp:
            if ftp_root is None:
                ftp_root = self._own_ftp_root = tempfile.mkdtemp(prefix="pelvarolab-ftp-")
            self.ftp = ftpserver.LabFtpServer(self, ftp_root, ftp_port)
            self.ftp.setup()
        # the FTP proxy in front of the FTP server (see ftpproxy)
        self.ftp_proxy = ftpproxy.LabFtpProxy(self) if self.ftp is not None else None
        # Where the services keep what stations send, one folder per order number
        # (the FTP folder when there is an FTP server).
        self._own_files_root = None
        if self.ftp is not None:
            self.files_root = self.ftp.root
        else:
            self.files_root = self._own_files_root = tempfile.mkdtemp(prefix="pelvarolab-files-")
        self.stopped = threading.Event()

    def order_folder(self, order):
        """The folder of one order number below the files root (created); raises
        LabError for a number that is not a plain name."""
        order = str(order)
        if not order or order in (".", "..") or "/" in order or "\\" in order or "\0" in order:
            raise LabError("invalid order number %r" % order)
        path = os.path.join(self.files_root, order)
        os.makedirs(path, exist_ok=True)
        return path

    def _make_tls_context(self):
        """A self-signed certificate for 127.0.0.1, made fresh for this lab. A
        client trusts it only when it is given the certificate as its CA file."""
        self._tls_dir = tempfile.mkdtemp(prefix="pelvarolab-tls-")
        cert = os.path.join(self._tls_dir, "lab-cert.pem")
        key = os.path.join(self._tls_dir, "lab-key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.ca_file = cert
        return context

    # --- routes -------------------------------------------------------------

    def _add_route(self, name, path, handler):
        if not path.startswith("/"):
            raise LabError("route path %r must begin with /" % path)
        old = self.route_paths.get(name)
        if old is not None:
            self.routes.pop(old, None)
        self.routes[path] = (name, handler)
        self.route_paths[name] = path

    def set_route(self, name, path):
        if name not in self.route_paths:
            raise LabError("unknown route %r (known: %s)" % (name, ", ".join(sorted(self.route_paths))))
        handler = self.routes[self.route_paths[name]][1]
        self._add_route(name, path, handler)

    def route_for(self, path):
        return self.routes.get(path)

    # --- keys ---------------------------------------------------------------

    def load_keys(self, path):
        keys = read_keys_file(path)
        with self.state.lock:
            self.state.keys.update(keys)

    # --- life cycle ---------------------------------------------------------

    def start(self, refused=()):
        refused = set(refused)
        for slot in self.slots:
            if slot.index in refused:
                slot.reserve()
                self.state.set_fault(slot.index, Fault("refused"))
            else:
                slot.open()
        self.control.open()
        if self.ftp is not None:
            if "ftp" in refused:
                self.state.set_fault("ftp", Fault("refused"))
                self.ftp.reserve()
            else:
                self.ftp.open()
            self.ftp_proxy.open()

    def stop(self):
        if self.stopped.is_set():
            return
        self.state.stopping.set()
        self.state.release_delays()
        for slot in self.slots:
            slot.release()
        self.control.release()
        if self.ftp is not None:
            self.ftp_proxy.close()
            self.ftp.release()
        self.state.journal.close()
        if self._own_ftp_root:
            shutil.rmtree(self._own_ftp_root, ignore_errors=True)
        if self._own_files_root:
            shutil.rmtree(self._own_files_root, ignore_errors=True)
        if self._tls_dir:
            shutil.rmtree(self._tls_dir, ignore_errors=True)
        self.stopped.set()

    # --- control ------------------------------------------------------------

    def _apply_fault(self, wanted):
        server = wanted.get("server", "all")
        fault = Fault(wanted.get("kind", "none"), wanted.get("seconds", 30.0), wanted.get("times", -1),
                      wanted.get("after_bytes"), wanted.get("route"), wanted.get("match"), wanted.get("skip", 0),
                      wanted.get("rate"))
        if server == "ftp" and fault.kind not in ("none", "refused", "wrongkey", "drop", "hold", "slow", "withhold"):
            raise LabError("the FTP server knows only the faults refused, wrongkey, drop, hold, slow and withhold")
        if server != "ftp" and fault.kind == "withhold":
            raise LabError("only the FTP server knows the fault withhold")
        targets = self.state.set_fault(server, fault)
        # "refused" closes the port; any other switch opens it again
        for t in targets:
            port_holder = self.ftp if t == "ftp" else self.slots[t]
            if port_holder is None:
                raise LabError("the lab runs without FTP server")
            if fault.kind == "refused":
                port_holder.close()
            else:
                if t != "ftp":
                    port_holder.set_slow(fault.kind == "slow")
                port_holder.open()
        return targets

    def apply_control(self, body):
        """Carries out one control request (the JSON of POST /_control or of a
        control line on stdin). Keys, all optional, applied in this order:
          reset          true: every fault off, journal emptied
          clear_journal  true: journal emptied
          fault          {server: index|"all"|"ftp", kind, seconds, times, after_bytes, rate}
                         or a list of them (an HTTP request's journal entry has "started",
                         and "open_beside": the slowly read connections still open then)
          routes         {route name: path}
          keys           {key name: value}
          ftp            FTP users (see ftpserver)
          ftpproxy       the FTP proxy's own login (see ftpproxy)
          <service>      the settings of one service (see its module)"""
        if not isinstance(body, dict):
            raise LabError("a control request is a JSON object")
        result = {}
        if body.get("reset"):
            self._apply_fault({"server": "all", "kind": "none"})
            if self.ftp is not None:
                self._apply_fault({"server": "ftp", "kind": "none"})
            self.state.journal.clear()
        if body.get("clear_journal"):
            self.state.journal.clear()
        faults = body.get("fault")
        if faults is not None:
            if isinstance(faults, dict):
                faults = [faults]
            result["fault"] = [self._apply_fault(f) for f in faults]
        for name, path in (body.get("routes") or {}).items():
            self.set_route(name, path)
        if body.get("keys"):
            with self.state.lock:
                self.state.keys.update({str(k): str(v) for k, v in body["keys"].items()})
        if body.get("ftp") is not None:
            if self.ftp is None:
                raise LabError("the lab runs without FTP server")
            result["ftp"] = self.ftp.configure(body["ftp"])
        if body.get("ftpproxy") is not None:
            if self.ftp_proxy is None:
                raise LabError("the lab runs without FTP server")
            result["ftpproxy"] = self.ftp_proxy.configure(body["ftpproxy"])
        known = {"reset", "clear_journal", "fault", "routes", "keys", "ftp", "ftpproxy"}
        for module in SERVICE_MODULES:
            key = module.CONTROL_KEY
            if key is not None and key in body:
                result[key] = module.configure(self.state, body[key])
                known.add(key)
        unknown = set(body) - known
        if unknown:
            raise LabError("unknown control keys: %s" % ", ".join(sorted(unknown)))
        return result

    def describe(self):
        """What a client needs to talk to this lab: ports, hosts and routes."""
        info = {
            "ready": True,
            "pid": os.getpid(),
            "host": "127.0.0.1",
            "scheme": "https" if self.ca_file else "http",
            "ca_file": self.ca_file,
            "control": self.control.port,
            "http": [slot.port for slot in self.slots],
            "open": [slot.is_open for slot in self.slots],
            "routes": dict(self.route_paths),
            "faults": self.state.to_json()["faults"],
            "ftp": None,
            "files_root": self.files_root,
        }
        if self.ftp is not None:
            info["ftp"] = self.ftp.port
            info["ftp_root"] = self.ftp.root
            info["ftp_user"] = ftpserver.DEFAULT_USER
            info["ftp_password"] = ftpserver.DEFAULT_PASSWORD
            info["ftpproxy"] = self.ftp_proxy.port
            info["ftpproxy_user"] = self.ftp_proxy.user
            info["ftpproxy_password"] = self.ftp_proxy.password
        return info
