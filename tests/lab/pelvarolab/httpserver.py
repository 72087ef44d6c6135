"""The lab's HTTP servers: several servers with the same routes (the station's
fallback goes from one to the next), each with its own fault switch, and one
control server for the journal and the switches."""

import json
import socket
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from .reply import Reply, Request, text_reply
from .state import LINE_SEGMENT_SIZE, SLOW_RECEIVE_BUFFER, LabError

NOT_XML_BODY = b"<html><body>Service temporarily unavailable<br></body>"  # not well-formed


def _first_values(pairs):
    params = {}
    for name, value in pairs:
        params.setdefault(name, value)
    return params


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    block_on_close = False

    def __init__(self, address, handler, lab, index, receive_buffer=None):
        self.lab = lab
        self.index = index
        self.receive_buffer = receive_buffer
        super().__init__(address, handler)

    def server_bind(self):
        if self.receive_buffer:
            slow_line(self.socket)
        super().server_bind()


def slow_line(listener):
    """Connections accepted from now on have a small receive buffer and a real
    line's segment size: a slow reader then opens its window a little at a
    time, as over a slow line, and the sender's bytes wait on its side."""
    try:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SLOW_RECEIVE_BUFFER)
        listener.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, LINE_SEGMENT_SIZE)
    except OSError:
        pass


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PelvaroLab/1.0"

    def log_message(self, fmt, *args):  # quiet: the journal records requests
        pass

    def do_GET(self):
        self._dispatch()

    def do_POST(self):
        self._dispatch()

    def do_PUT(self):
        self._dispatch()

    def do_DELETE(self):
        self._dispatch()

    def do_HEAD(self):
        self._dispatch()

    # --- helpers ------------------------------------------------------------

    def _split(self):
        # the station encodes query values from code page 1252, like its other texts
        parts = urllib.parse.urlsplit(self.path)
        pairs = urllib.parse.parse_qsl(parts.query, keep_blank_values=True, encoding="cp1252",
                                       errors="replace")
        return parts.path, parts.query, pairs

    def _read_body(self, limit=None):
        length = int(self.headers.get("Content-Length") or 0)
        if limit is not None:
            length = min(length, limit)
        return self.rfile.read(length) if length > 0 else b""

    def _read_body_slowly(self, fault):
        """The body at about `rate` bytes a second: once the receive buffer is
        full, the rest waits on the sender's side and leaves it slowly. With
        "after_bytes" the line stalls after that many bytes for "seconds" (the
        fault's first request only), then reads on. A sender that gives the
        request up ends the body early."""
        rate = fault.rate
        length = int(self.headers.get("Content-Length") or 0)
        step = max(1, int(rate / 20))
        stopping = self.server.lab.state.stopping
        stall_at = fault.after_bytes
        parts = []
        got = 0
        try:
            while got < length and not stopping.is_set():
                if stall_at is not None and got >= stall_at:
                    stall_at = None
                    stopping.wait(fault.seconds)
                wanted = min(step, length - got)
                if stall_at is not None:
                    wanted = min(wanted, max(1, stall_at - got))
                part = self.rfile.read1(wanted)
                if not part:
                    break
                parts.append(part)
                got += len(part)
                stopping.wait(len(part) / rate)
        except OSError:
            pass  # reset by the sender
        return b"".join(parts)

    def _send(self, reply, truncate=False):
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        for name, value in reply.headers.items():
            self.send_header(name, value)
        if truncate:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if truncate:
            self.wfile.write(reply.body[: len(reply.body) // 2])
            self.wfile.flush()
            self._drop()
            return
        self.wfile.write(reply.body)

    def _send_throttled(self, reply, fault):
        """The reply's body at the fault's rate, in twentieths of a second; with
        "after_bytes" the line falls silent that far into the body for the
        fault's seconds. Returns the bytes of the body sent; a client that goes
        away ends it."""
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        for name, value in reply.headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()
        if self.command == "HEAD":
            return 0
        stopping = self.server.lab.state.stopping
        step = max(1, int(fault.rate / 20))
        stall_at = fault.after_bytes
        sent = 0
        body = reply.body
        while sent < len(body) and not stopping.is_set():
            if stall_at is not None and sent >= stall_at:
                stall_at = None
                if stopping.wait(fault.seconds):
                    break
            end = min(len(body), sent + step)
            if stall_at is not None:
                end = min(end, max(sent + 1, stall_at))
            self.wfile.write(body[sent:end])
            self.wfile.flush()
            stopping.wait((end - sent) / fault.rate)
            sent = end
        if sent < len(body):
            self.close_connection = True
        return sent

    def _stream(self, endless, interval):
        """A reply that never ends (no length, zeros as fast as the line takes
        them) or trickles (1 MiB declared, one byte per interval), until the
        client goes away or the lab stops."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if not endless:
            self.send_header("Content-Length", str(1024 * 1024))
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"\0" * 65536 if endless else b"<"
        stopping = self.server.lab.state.stopping
        try:
            while not stopping.is_set():
                self.wfile.write(chunk)
                self.wfile.flush()
                if not endless:
                    stopping.wait(interval)
        except OSError:
            pass

    def _drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class LabRequestHandler(_Handler):
    """One of the lab's service servers."""

    def _dispatch(self):
        lab = self.server.lab
        index = self.server.index
        started = time.time()
        # connections whose body the lab still reads slowly and whose sender has
        # not ended them: a request beside one of them is the sender's second
        # connection while its first one still moves
        open_beside = lab.state.slow_readers_open(self.connection)
        path, raw_query, pairs = self._split()
        route = lab.route_for(path)
        fault = lab.state.take_fault(index, route[0] if route else "", _first_values(pairs))
        kind = fault.kind if fault else "none"
        body = b""
        declared = int(self.headers.get("Content-Length") or 0)
        if kind == "drop" and declared > 0:
            # the upload breaks off: half the body is read, then the line is cut
            body = self._read_body(limit=max(1, declared // 2))
        elif kind == "slow":
            lab.state.slow_reader(self.connection, True)
            try:
                body = self._read_body_slowly(fault)
            finally:
                lab.state.slow_reader(self.connection, False)
        else:
            body = self._read_body()
        entry = lab.state.journal.add({
            "server": index, "port": self.server.server_address[1], "method": self.command,
            "path": path, "raw_query": raw_query, "query": [[k, v] for k, v in pairs],
            "params": _first_values(pairs), "body_size": len(body),
            "declared_size": declared, "service": route[0] if route else None, "fault": kind,
            "started": started, "open_beside": open_beside,
        })
        if kind == "slow" and len(body) < declared:
            # the sender gave the request up: nothing of it is stored
            entry["status"] = "broken"
            self._drop()
            return
        if kind == "delay":
            if not lab.state.wait_delay(fault.seconds):
                entry["status"] = "released"
                self._drop()
                return
        if kind == "drop" and declared > 0:
            entry["status"] = "dropped"
            self._drop()
            return
        if kind == "http500":
            entry["status"] = 500
            self._send(text_reply(500, "Internal Server Error"))
            return
        if kind in ("endless", "trickle"):
            entry["status"] = 200
            self._stream(kind == "endless", fault.seconds)
            return
        if kind == "notxml":
            entry["status"] = 200
            self._send(Reply(200, NOT_XML_BODY, "text/html"))
            return
        if route is None:
            reply = text_reply(404, "no service at %s" % path)
        else:
            request = Request(lab, index, self.command, path, pairs, self.headers, body)
            request.entry = entry
            try:
                reply = route[1](request)
            except Exception:
                reply = text_reply(500, traceback.format_exc())
        entry["status"] = reply.status
        if kind == "hold":
            # the service has acted; its reply comes late, or never
            entry["held"] = True
            if not lab.state.wait_delay(fault.seconds):
                entry["status"] = "released"
                self._drop()
                return
        try:
            if kind == "throttle":
                entry["sent"] = 0
                entry["sent"] = self._send_throttled(reply, fault)
            else:
                self._send(reply, truncate=(kind == "drop"))
        except OSError:
            entry["status"] = "unsent"


class ControlRequestHandler(_Handler):
    """The control server: GET /_journal[?since=N], POST /_journal/clear,
    POST /_control (JSON), GET /_state, POST /_stop."""

    def _json(self, status, obj):
        self._send(Reply(status, json.dumps(obj, ensure_ascii=False), "application/json; charset=utf-8"))

    def _dispatch(self):
        lab = self.server.lab
        path, _, pairs = self._split()
        params = dict(pairs)
        body = self._read_body()
        try:
            if path == "/_journal" and self.command == "GET":
                self._json(200, lab.state.journal.entries(int(params.get("since", "0") or 0)))
            elif path == "/_journal/clear" and self.command == "POST":
                lab.state.journal.clear()
                self._json(200, {"ok": True})
            elif path == "/_control" and self.command == "POST":
                self._json(200, {"ok": True, "result": lab.apply_control(json.loads(body or b"{}"))})
            elif path == "/_state" and self.command == "GET":
                self._json(200, lab.describe())
            elif path == "/_stop" and self.command == "POST":
                self._json(200, {"ok": True})
                threading.Thread(target=lab.stop, daemon=True).start()
            else:
                self._json(404, {"ok": False, "error": "unknown control path %s" % path})
        except (LabError, ValueError, KeyError, TypeError) as e:
            self._json(400, {"ok": False, "error": str(e)})


class ServerSlot:
    """One HTTP server on a fixed port that can be closed (connections refused)
    and opened again on the same port."""

    def __init__(self, lab, index, handler, port=0, tls_context=None):
        self.lab = lab
        self.tls_context = tls_context
        self.index = index
        self.handler = handler
        self.port = port
        self._server = None
        self._thread = None
        self._placeholder = None
        # while a "slow" fault is on: connections get a small receive buffer
        self.slow = False

    @property
    def is_open(self):
        return self._server is not None

    def set_slow(self, slow):
        """The receive buffer is fixed when a connection is made: the server
        starts again on its port with the one asked for."""
        if slow == self.slow:
            return
        self.slow = slow
        if self._server is not None:
            self.close()
            self.open()

    def open(self):
        if self._server is not None:
            return
        release_placeholder(self)
        self._server = _Server(("127.0.0.1", self.port), self.handler, self.lab, self.index, receive_buffer=self.slow)
        self.port = self._server.server_address[1]
        if self.tls_context is not None:
            # the handshake happens on the first read, in the request's own thread
            self._server.socket = self.tls_context.wrap_socket(self._server.socket, server_side=True,
                                                               do_handshake_on_connect=False)
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        name="lab-http-%s" % self.index, daemon=True)
        self._thread.start()

    def reserve(self):
        """Keeps the port of a closed server: bound, never listening, so every
        connection is refused and no other process takes the port meanwhile."""
        reserve_placeholder(self)

    def close(self):
        server, self._server = self._server, None
        if server is not None:
            server.shutdown()
            server.server_close()
            self._thread.join(timeout=5)
            self._thread = None
        reserve_placeholder(self)

    def release(self):
        """Gives the port free for good (the lab stops)."""
        self.close()
        release_placeholder(self)


def reserve_placeholder(holder):
    if getattr(holder, "_placeholder", None) is not None:
        return
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", holder.port))
    holder.port = s.getsockname()[1]
    holder._placeholder = s


def release_placeholder(holder):
    s = getattr(holder, "_placeholder", None)
    if s is not None:
        s.close()
        holder._placeholder = None
