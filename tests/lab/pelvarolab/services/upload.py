"""The HTTP upload ("upload"): stores one file of an order per multipart POST and
lists what it holds.

POST <upload path>?id=<order number>, multipart form: part "file" (the content)
     and field "filename" (the name at the lab) -> <upload> status
GET  <upload path>?id=<order number>&action=check&key=..
     key: lower-case MD5 of HttpCheckKey + order number
     -> <upload> status, files (one <file name=".." size=".."/> per stored file)
Files land in the order's folder below the lab's files root, written through a
temporary name; the journal entry of a POST carries "stored" (name, size).

Settings (control key "upload"):
  hide     {file name: times}: the check list leaves the file out (times < 0:
           always; else that many check requests)
  size     {file name: size}: the check list reports this size instead
  status   a status text sent instead of "OK" for POSTs (null: the real one)
"""

import email.parser
import email.policy
import hashlib
import os
import tempfile

from ..reply import Reply, xml_reply

CONTROL_KEY = "upload"
MAX_BODY = 512 * 1024 * 1024


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["hide"] = {}
    cfg["size"] = {}
    cfg["status"] = None


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name, times in (value.get("hide") or {}).items():
            if times is None or int(times) == 0:
                cfg["hide"].pop(name, None)
            else:
                cfg["hide"][name] = int(times)
        for name, size in (value.get("size") or {}).items():
            if size is None:
                cfg["size"].pop(name, None)
            else:
                cfg["size"][name] = int(size)
        if "status" in value:
            cfg["status"] = value["status"]
        return {"hide": dict(cfg["hide"]), "size": dict(cfg["size"])}


def add_arguments(parser):
    pass


def apply_arguments(state, args):
    pass


def parse_multipart(headers, body):
    """{field name: (file name or None, bytes)} of a multipart/form-data body."""
    content_type = headers.get("Content-Type", "")
    if not content_type.lower().startswith("multipart/form-data"):
        raise ValueError("not a multipart form: %r" % content_type)
    raw = b"Content-Type: " + content_type.encode("latin-1") + b"\r\nMIME-Version: 1.0\r\n\r\n" + body
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(raw)
    if not message.is_multipart():
        raise ValueError("the form has no parts")
    parts = []
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        parts.append((name, filename, part.get_content_type(), part.get_payload(decode=True) or b""))
    return parts


def safe_name(name):
    name = os.path.basename((name or "").replace("\\", "/"))
    if name in ("", ".", ".."):
        raise ValueError("invalid file name %r" % name)
    return name


def store(folder, name, data):
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".upload-")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(tmp, os.path.join(folder, name))


def handle(request):
    order = request.param("id")
    with request.state.lock:
        cfg = request.state.service(CONTROL_KEY)
    if request.method == "POST":
        try:
            parts = parse_multipart(request.headers, request.body)
            fields = {p[0]: p for p in parts}
            if "file" not in fields or "filename" not in fields:
                raise ValueError("parts missing: %s" % sorted(fields))
            name = safe_name(fields["filename"][3].decode("utf-8", "replace"))
            folder = request.lab.order_folder(order)
            store(folder, name, fields["file"][3])
        except Exception as e:  # noqa: BLE001 - the station gets the reason
            return xml_reply("upload", [("status", "error: %s" % e)])
        entry = request.entry
        if entry is not None:
            entry["stored"] = {"name": name, "size": len(fields["file"][3]),
                               "part_filename": fields["file"][1], "part_type": fields["file"][2],
                               "parts": [p[0] for p in parts]}
        with request.state.lock:
            forced = cfg["status"]
        return xml_reply("upload", [("status", forced if forced is not None else "OK")])
    if request.param("action") != "check":
        return xml_reply("upload", [("status", "unknown action")])
    expected = hashlib.md5((request.key("HttpCheckKey") + order).encode("utf-8")).hexdigest()
    if request.param("key") != expected:
        return xml_reply("upload", [("status", "wrong key")])
    try:
        folder = request.lab.order_folder(order)
    except Exception as e:  # noqa: BLE001
        return xml_reply("upload", [("status", str(e))])
    files = []
    with request.state.lock:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.startswith(".") or not os.path.isfile(path):
                continue
            times = cfg["hide"].get(name)
            if times is not None:
                if times > 0:
                    cfg["hide"][name] = times - 1
                    if times - 1 == 0:
                        cfg["hide"].pop(name)
                continue
            files.append((name, cfg["size"].get(name, os.path.getsize(path))))
    from xml.sax.saxutils import quoteattr
    body = ['<?xml version="1.0" encoding="UTF-8"?><upload><status>OK</status><files>']
    for name, size in files:
        body.append("<file name=%s size=\"%d\"/>" % (quoteattr(name), size))
    body.append("</files></upload>")
    return Reply(200, "".join(body))


ROUTES = {"upload": ("/upload", handle)}
