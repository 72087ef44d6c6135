"""The card payment check ("card").

Request: GET <card path>?mail=..&version=..&dist=..&znr=..&id=<order>&value=..&mode=check&key=..
  key: upper-case MD5 of id + ":" + value + ": " + mail + ":" + znr
Reply: <card id="<payment reference>"><key>..</key></card>, the key the lower-case
MD5 of id + ":" + value + CardReplySuffix (wrong under the "wrongkey" fault).
A request with a wrong key gets <card><status>wrong key</status></card>.

Settings (control key "card"):
  reference   the payment reference (default "PAY-" + order number)
  omit        list of what the reply leaves out: "key", "id"
  upper       true: the reply key in upper case
"""

import hashlib

from ..reply import Reply, xml_reply
from .order import md5_upper

CONTROL_KEY = "card"


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["reference"] = None
    cfg["omit"] = []
    cfg["upper"] = False


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name in ("reference", "upper"):
            if name in value:
                cfg[name] = value[name]
        if "omit" in value:
            cfg["omit"] = list(value["omit"] or [])
        return dict(cfg)


def add_arguments(parser):
    pass


def apply_arguments(state, args):
    pass


def handle(request):
    order = request.param("id")
    value = request.param("value")
    mail = request.param("mail")
    znr = request.param("znr")
    if request.param("key") != md5_upper(order + ":" + value + ": " + mail + ":" + znr):
        return xml_reply("card", [("status", "wrong key")])
    with request.state.lock:
        cfg = dict(request.state.service(CONTROL_KEY))
    reply_key = hashlib.md5((order + ":" + value + request.key("CardReplySuffix")).encode("utf-8")).hexdigest()
    if cfg["upper"]:
        reply_key = reply_key.upper()
    reference = cfg["reference"] or ("PAY-" + order)
    attr = "" if "id" in cfg["omit"] else ' id="%s"' % reference
    key = "" if "key" in cfg["omit"] else "<key>%s</key>" % reply_key
    return Reply(200, '<?xml version="1.0" encoding="UTF-8"?><card%s>%s</card>' % (attr, key))


ROUTES = {"card": ("/card", handle)}
