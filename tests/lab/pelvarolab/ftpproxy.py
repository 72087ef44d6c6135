"""The lab's FTP proxy: the login dialogues of the classic FTP proxy kinds in
front of the lab's FTP server, every command journaled (server "ftpproxy",
passwords as "***", a refused proxy login as "PROXY-LOGIN-REFUSED").

  SITE site  USER proxyuser / PASS proxypassword / SITE host[:port] /
             USER user / PASS password
  OPEN site  the same with OPEN host[:port]
  user@proxy USER user@proxyuser@host[:port] / PASS password@proxypassword
  user@site  USER user@host[:port] / PASS password (no proxy login)

After the login the proxy relays the control connection line by line; data
connections go straight to the server (everything runs on 127.0.0.1). Only
127.0.0.1 and localhost are reached, so the lab never becomes an open relay.

Settings (control key "ftpproxy"): {"user": .., "password": ..}.
"""

import socket
import threading

CONTROL_KEY = "ftpproxy"
DEFAULT_USER = "proxy"
DEFAULT_PASSWORD = "proxy"
MAX_LINE = 8192
ALLOWED_HOSTS = ("127.0.0.1", "localhost")


class _Refused(Exception):
    pass


def _split_target(text):
    host, _, port = text.strip().rpartition(":")
    if not host:
        host, port = text.strip(), "21"
    if host not in ALLOWED_HOSTS or not port.isdigit():
        raise _Refused("530 Target %s not allowed." % text)
    return host, int(port)


class _Connection:
    def __init__(self, proxy, client):
        self.proxy = proxy
        self.client = client
        self.client_file = client.makefile("rb")
        self.server = None
        self.server_file = None

    # --- lines --------------------------------------------------------------

    def journal(self, method, arg=""):
        self.proxy.lab.state.journal.add({
            "server": "ftpproxy", "port": self.proxy.port, "user": "", "method": method, "path": arg,
            "raw_query": "", "query": [], "params": {}, "body_size": 0, "declared_size": 0,
            "service": "ftpproxy", "fault": "none"})

    def say(self, line):
        self.client.sendall((line + "\r\n").encode("utf-8"))

    def read_command(self):
        raw = self.client_file.readline(MAX_LINE)
        if not raw:
            return None, None
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        cmd, _, arg = line.partition(" ")
        cmd = cmd.upper()
        self.journal(cmd, "***" if cmd == "PASS" else arg)
        return cmd, arg

    def read_reply(self):
        """One reply of the server (all lines), as bytes."""
        first = self.server_file.readline(MAX_LINE)
        reply = first
        if len(first) >= 4 and first[3:4] == b"-":
            end = first[:3] + b" "
            while True:
                line = self.server_file.readline(MAX_LINE)
                if not line:
                    break
                reply += line
                if line.startswith(end):
                    break
        return reply

    def to_server(self, cmd, arg):
        self.server.sendall(("%s %s\r\n" % (cmd, arg)).encode("utf-8"))
        reply = self.read_reply()
        return reply

    def connect(self, target):
        host, port = _split_target(target)
        try:
            self.server = socket.create_connection((host, port), timeout=10)
        except OSError:
            raise _Refused("421 Cannot reach %s." % target)
        self.server.settimeout(None)
        self.server_file = self.server.makefile("rb")
        return self.read_reply()

    # --- dialogues ----------------------------------------------------------

    def proxy_login_ok(self, user, password):
        ok = user == self.proxy.user and password == self.proxy.password
        if not ok:
            self.journal("PROXY-LOGIN-REFUSED", user)
        return ok

    def login(self):
        cmd, arg = self.read_command()
        if cmd != "USER":
            raise _Refused("530 Log in first.")
        parts = arg.split("@")
        if len(parts) >= 3:
            # USER user@proxyuser@host[:port], PASS password@proxypassword
            target = parts[-1]
            proxy_user = parts[-2]
            user = "@".join(parts[:-2])
            self.say("331 Password required.")
            cmd, arg = self.read_command()
            if cmd != "PASS":
                raise _Refused("503 PASS expected.")
            password, _, proxy_password = arg.rpartition("@")
            if not self.proxy_login_ok(proxy_user, proxy_password):
                raise _Refused("530 Proxy login incorrect.")
            self.connect(target)
            return self.server_login(user, password)
        if len(parts) == 2:
            # USER user@host[:port]: no proxy login
            self.connect(parts[1])
            return self.server_login(parts[0], None)
        proxy_user = arg
        self.say("331 Proxy password required.")
        cmd, arg = self.read_command()
        if cmd != "PASS":
            raise _Refused("503 PASS expected.")
        if not self.proxy_login_ok(proxy_user, arg):
            raise _Refused("530 Proxy login incorrect.")
        self.say("230 Proxy login ok, name the site.")
        cmd, arg = self.read_command()
        if cmd not in ("SITE", "OPEN"):
            raise _Refused("530 SITE or OPEN expected.")
        greeting = self.connect(arg)
        self.client.sendall(greeting)
        return True

    def server_login(self, user, password):
        reply = self.to_server("USER", user)
        if password is None:
            self.client.sendall(reply)
            return True
        if reply.startswith(b"331"):
            reply = self.to_server("PASS", password)
        self.client.sendall(reply)
        return True

    def relay(self):
        def server_to_client():
            try:
                while True:
                    data = self.server.recv(65536)
                    if not data:
                        break
                    self.client.sendall(data)
            except OSError:
                pass
            finally:
                try:
                    self.client.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        thread = threading.Thread(target=server_to_client, name="lab-ftpproxy-relay", daemon=True)
        thread.start()
        try:
            while True:
                cmd, arg = self.read_command()
                if cmd is None:
                    break
                self.server.sendall(("%s %s\r\n" % (cmd, arg) if arg else "%s\r\n" % cmd).encode("utf-8"))
        except OSError:
            pass
        finally:
            try:
                self.server.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        thread.join(timeout=5)

    def run(self):
        try:
            self.say("220 Pelvaro lab FTP proxy ready.")
            self.login()
            self.relay()
        except _Refused as e:
            try:
                self.say(str(e))
            except OSError:
                pass
        except OSError:
            pass
        finally:
            for s in (self.server, self.client):
                if s is not None:
                    try:
                        s.close()
                    except OSError:
                        pass


class LabFtpProxy:
    def __init__(self, lab, port=0):
        self.lab = lab
        self.port = port
        self.user = DEFAULT_USER
        self.password = DEFAULT_PASSWORD
        self._socket = None
        self._thread = None

    def configure(self, value):
        if "user" in value:
            self.user = str(value["user"])
        if "password" in value:
            self.password = str(value["password"])
        return {"user": self.user}

    def open(self):
        if self._socket is not None:
            return
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(16)
        self.port = s.getsockname()[1]
        self._socket = s
        self._thread = threading.Thread(target=self._accept, args=(s,), name="lab-ftpproxy", daemon=True)
        self._thread.start()

    def _accept(self, s):
        while True:
            try:
                client, _ = s.accept()
            except OSError:
                return
            connection = _Connection(self, client)
            threading.Thread(target=connection.run, name="lab-ftpproxy-conn", daemon=True).start()

    def close(self):
        s, self._socket = self._socket, None
        if s is not None:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
            self._thread.join(timeout=5)
            self._thread = None
