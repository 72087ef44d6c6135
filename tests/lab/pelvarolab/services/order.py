"""The order servers: registration and completion of an order ("order") and the
load check of a server ("check").

"order":  GET <order path>?mode=prepare|start|finish|cancel&mail=..&...&key=..
  prepare  &files=&size=&dist=&znr=&hnr=&type=F|H&value=&articles=
           reply <order> status, servers (one <server> per id, in preference
           order), ordernr: a new order number
  start, finish, cancel   &server=<upload server id>&order=<order number>
  key      upper-case MD5 of the first five characters of "mail" + the mode word +
           (the "size" for prepare, else the order number)
  finish is idempotent: a finished order finished again answers OK; a cancelled
  order cannot be finished, a finished one cannot be cancelled.
  A prepare with the header "Idempotency-Key" (a quoted text) is registered once
  for that key: a repeat, to any of the lab's servers, answers the order number
  the first one got (a station whose answer was lost asks again).
"check":  GET <check path> -> <check> status, load (the load of this server)

Settings (control key "order"):
  servers     list of server ids the prepare reply names (default: 1..N for the
              lab's N HTTP servers)
  next        the next order number (default 100001)
  load        {server index: load} (default 10 for every server)
  status      {mode: status text} sent instead of "OK" for that mode (null: real)
  omit        {mode: [element names left out of the reply]}
The orders themselves are reported by the control key "order" as "orders".
"""

import hashlib

from ..reply import Reply, xml_reply

CONTROL_KEY = "order"
MODES = ("prepare", "start", "finish", "cancel")


def md5_upper(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest().upper()


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["servers"] = list(range(1, state.server_count + 1))
    cfg["next"] = 100001
    cfg["load"] = {}
    cfg["status"] = {}
    cfg["omit"] = {}
    cfg["orders"] = {}
    cfg["registrations"] = {}  # Idempotency-Key -> order number


def _idempotency_key(request):
    value = (request.headers.get("Idempotency-Key") or "").strip()
    if len(value) >= 2 and value[0] == value[-1] == '"':
        value = value[1:-1]
    return value


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        if value.get("reset"):
            setup(state)
        if "servers" in value:
            cfg["servers"] = [int(s) for s in value["servers"]]
        if "next" in value:
            cfg["next"] = int(value["next"])
        for index, load in (value.get("load") or {}).items():
            cfg["load"][str(index)] = int(load)
        for mode, status in (value.get("status") or {}).items():
            if status is None:
                cfg["status"].pop(mode, None)
            else:
                cfg["status"][mode] = status
        for mode, names in (value.get("omit") or {}).items():
            cfg["omit"][mode] = list(names or [])
        return {"orders": dict(cfg["orders"]), "next": cfg["next"]}


def add_arguments(parser):
    pass


def apply_arguments(state, args):
    pass


def _reply(cfg, mode, children):
    omit = cfg["omit"].get(mode, [])
    return xml_reply("order", [(n, t) for n, t in children if n not in omit])


def handle_order(request):
    mode = request.param("mode")
    mail = request.param("mail")
    state = request.state
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        if mode not in MODES:
            return xml_reply("order", [("status", "unknown mode")])
        detail = request.param("size") if mode == "prepare" else request.param("order")
        if request.param("key") != md5_upper(mail[:5] + mode + detail):
            return xml_reply("order", [("status", "wrong key")])
        forced = cfg["status"].get(mode)
        if mode == "prepare":
            once = _idempotency_key(request)
            known = cfg["registrations"].get(once) if once and forced is None else None
            if known is not None:
                number = known
                request.entry["repeated"] = True
            else:
                number = str(cfg["next"])
                cfg["next"] += 1
            if once and forced is None:
                cfg["registrations"][once] = number
            if forced is None and known is None:
                cfg["orders"][number] = {
                    "state": "prepared", "server": None, "finishes": 0, "starts": 0,
                    "files": request.param("files"), "size": request.param("size"),
                    "type": request.param("type"), "value": request.param("value"),
                    "articles": request.param("articles"), "dist": request.param("dist"),
                    "znr": request.param("znr"), "hnr": request.param("hnr"),
                    "http_server": request.server,
                }
            servers = "".join("<server>%d</server>" % s for s in cfg["servers"])
            omit = cfg["omit"].get(mode, [])
            parts = ['<?xml version="1.0" encoding="UTF-8"?>', "<order>",
                     "<status>%s</status>" % (forced if forced is not None else "OK")]
            if "servers" not in omit:
                parts.append("<servers>%s</servers>" % servers)
            if "ordernr" not in omit:
                parts.append("<ordernr>%s</ordernr>" % number)
            parts.append("</order>")
            return Reply(200, "".join(parts))
        number = request.param("order")
        if forced is not None:
            return _reply(cfg, mode, [("status", forced)])
        order = cfg["orders"].get(number)
        if order is None:
            return _reply(cfg, mode, [("status", "order not found")])
        order["server"] = request.param("server")
        if mode == "start":
            order["starts"] += 1
            if order["state"] == "prepared":
                order["state"] = "started"
        elif mode == "finish":
            if order["state"] == "cancelled":
                return _reply(cfg, mode, [("status", "order cancelled")])
            order["finishes"] += 1
            order["state"] = "finished"
        elif mode == "cancel":
            if order["state"] == "finished":
                return _reply(cfg, mode, [("status", "order finished")])
            order["state"] = "cancelled"
        return _reply(cfg, mode, [("status", "OK")])


def handle_check(request):
    with request.state.lock:
        cfg = request.state.service(CONTROL_KEY)
        load = cfg["load"].get(str(request.server), 10)
    return xml_reply("check", [("status", "OK"), ("load", load)])


ROUTES = {
    "order": ("/order", handle_order),
    "check": ("/check", handle_check),
}
