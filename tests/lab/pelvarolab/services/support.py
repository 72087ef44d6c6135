"""Support requests ("support") and the download of large support files
("supportfile").

"support":     POST <support path>?version=..&dist=..&znr=..&action=post, a
               multipart form; stored per request in <files root>/support/<n>/
               (one file per file part, named after the part); the journal entry
               carries "parts": [{name, filename, size}] in form order and
               "fields": {name: text} of the text parts. Reply <support> status.
"supportfile": GET <supportfile path>?source=<session id>&file=<remote name>&id=<key>
               key: lower-case MD5 of the server's host ("127.0.0.1:<port>") + ":"
               + file + ":" + source; serves the file of that FTP session, 403
               otherwise.

Settings (control key "support"):
  status      the status text of the reply (default "OK")
  empty500    true: answer HTTP 500 with an empty body
"""

import hashlib
import os

from ..reply import Reply, text_reply, xml_reply
from .upload import parse_multipart

CONTROL_KEY = "support"


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["status"] = "OK"
    cfg["empty500"] = False
    cfg["count"] = 0


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name in ("status", "empty500"):
            if name in value:
                cfg[name] = value[name]
        return {"requests": cfg["count"]}


def add_arguments(parser):
    pass


def apply_arguments(state, args):
    pass


def handle_support(request):
    with request.state.lock:
        cfg = request.state.service(CONTROL_KEY)
        cfg["count"] += 1
        number = cfg["count"]
        status = cfg["status"]
        empty500 = cfg["empty500"]
    if empty500:
        return Reply(500, b"", "text/plain")
    try:
        parts = parse_multipart(request.headers, request.body)
    except Exception as e:  # noqa: BLE001
        return xml_reply("support", [("status", "error: %s" % e)])
    folder = os.path.join(request.lab.files_root, "support", str(number))
    os.makedirs(folder, exist_ok=True)
    listed = []
    fields = {}
    for name, filename, _ctype, data in parts:
        if filename is None:
            fields[name] = data.decode("utf-8", "replace")
        else:
            with open(os.path.join(folder, os.path.basename(name)), "wb") as f:
                f.write(data)
        listed.append({"name": name, "filename": filename, "size": len(data),
                       "type": _ctype if filename is not None else None})
    if request.entry is not None:
        request.entry["parts"] = listed
        request.entry["fields"] = fields
        request.entry["folder"] = folder
    return xml_reply("support", [("status", status)])


def handle_supportfile(request):
    source = request.param("source")
    name = request.param("file")
    host = request.headers.get("Host", "")
    expected = hashlib.md5((host + ":" + name + ":" + source).encode("utf-8")).hexdigest()
    if not source.startswith("S") or request.param("id") != expected or "/" in name or name in ("", ".", ".."):
        return text_reply(403, "forbidden")
    path = os.path.join(request.lab.files_root, source, name)
    if "/" in source or not os.path.isfile(path):
        return text_reply(403, "forbidden")
    with open(path, "rb") as f:
        return Reply(200, f.read(), "application/octet-stream")


ROUTES = {
    "support": ("/support", handle_support),
    "supportfile": ("/supportfile", handle_supportfile),
}
