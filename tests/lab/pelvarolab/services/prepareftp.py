"""FTP sessions ("prepareftp"): a station fetches the password of an FTP user
made for one order (or one support request) and ends the session again.

Request: GET <prepareftp path>?order=<number>&mail=..&key=..[&action=stop]
  key   upper-case MD5 of order + FtpSessionKey + mail; for support sessions
        (numbers starting with "S") order + SupportSessionKey + mail
Reply: <ftp> status, data (the password; the same while the session lives).
The session user has the order's own folder as home and is removed at
"action=stop".

Settings (control key "prepareftp"):
  status   a status text sent instead of "OK" (null: the real one)
  omit     list of element names left out of the reply ("data")
The sessions are reported as "sessions" (user names).
"""

import secrets

from ..reply import xml_reply
from .order import md5_upper

CONTROL_KEY = "prepareftp"


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["status"] = None
    cfg["omit"] = []
    cfg["sessions"] = []


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        if "status" in value:
            cfg["status"] = value["status"]
        if "omit" in value:
            cfg["omit"] = list(value["omit"] or [])
        return {"sessions": list(cfg["sessions"])}


def add_arguments(parser):
    pass


def apply_arguments(state, args):
    pass


def handle(request):
    lab = request.lab
    order = request.param("order")
    mail = request.param("mail")
    key_name = "SupportSessionKey" if order.startswith("S") else "FtpSessionKey"
    with request.state.lock:
        cfg = request.state.service(CONTROL_KEY)
        forced = cfg["status"]
        omit = list(cfg["omit"])
    if request.param("key") != md5_upper(order + request.key(key_name) + mail):
        return xml_reply("ftp", [("status", "wrong key")])
    if forced is not None:
        return xml_reply("ftp", [("status", forced)])
    if lab.ftp is None:
        return xml_reply("ftp", [("status", "no ftp server")])
    try:
        home = lab.order_folder(order)
    except Exception as e:  # noqa: BLE001 - a number that is no folder name
        return xml_reply("ftp", [("status", str(e))])
    if request.param("action") == "stop":
        lab.ftp.remove_session(order)
        with request.state.lock:
            if order in cfg["sessions"]:
                cfg["sessions"].remove(order)
        return xml_reply("ftp", [("status", "OK")])
    password = lab.ftp.session_password(order)
    if password is None:
        password = secrets.token_hex(8)
        lab.ftp.add_session(order, password, home)
        with request.state.lock:
            cfg["sessions"].append(order)
    children = [("status", "OK"), ("data", password)]
    return xml_reply("ftp", [(n, t) for n, t in children if n not in omit])


ROUTES = {"prepareftp": ("/prepareftp", handle)}
