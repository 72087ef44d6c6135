"""The voucher service ("bon"): checks a voucher code ("mode=check") and uses it
up ("mode=use").

Request: GET <bon path>?dist=..&znr=..&hnr=..&mail=..&code=..&mode=check|use&gesamtbetrag=..
Reply: <bon> with the children status, value, minvalue, system, type, article and
articlegroup (all seven for "ok", only status otherwise). Numbers carry a decimal
comma. Statuses: "ok", "user not found", "bon not found", "bon out of time",
"bon used".

Settings (control key "bon"):
  vouchers      {code: {value, minvalue, system, type, article, articlegroup,
                        used, expired, omit: [element names left out of an "ok" reply]}}
  force_status  a status text sent for every request instead of the real one
                (any text, also ones the station does not know); null switches it off
  dealers       list of dealer numbers ("hnr") the lab knows; null: every dealer
  replace       true: the given vouchers replace the table instead of being merged
  percent_share true: a voucher of type "percent" answers as its value that
                percentage of the request's "gesamtbetrag" (rounded to cents)
"""

import copy

from ..reply import decimal_comma, xml_reply

CONTROL_KEY = "bon"

STATUS_OK = "ok"
STATUS_USER_NOT_FOUND = "user not found"
STATUS_NOT_FOUND = "bon not found"
STATUS_OUT_OF_TIME = "bon out of time"
STATUS_USED = "bon used"

FIELDS = ("value", "minvalue", "system", "type", "article", "articlegroup")

# A few vouchers for hand runs of the station; tests set their own.
DEFAULT_VOUCHERS = {
    "WERT50": {"value": 50, "minvalue": 20},
    "PROZENT10": {"value": 10, "minvalue": 0, "type": "percent"},
    "ABGELAUFEN": {"value": 5, "minvalue": 0, "expired": True},
}


def _voucher(entry):
    v = {"value": 0, "minvalue": 0, "system": False, "type": "value", "article": "0",
         "articlegroup": "", "used": False, "expired": False, "omit": []}
    v.update(entry or {})
    return v


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["vouchers"] = {code: _voucher(e) for code, e in DEFAULT_VOUCHERS.items()}
    cfg["force_status"] = None
    cfg["dealers"] = None
    cfg["percent_share"] = False


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        if value.get("replace"):
            cfg["vouchers"] = {}
        for code, entry in (value.get("vouchers") or {}).items():
            if entry is None:
                cfg["vouchers"].pop(code, None)
            else:
                cfg["vouchers"][code] = _voucher(entry)
        if "force_status" in value:
            cfg["force_status"] = value["force_status"]
        if "percent_share" in value:
            cfg["percent_share"] = bool(value["percent_share"])
        if "dealers" in value:
            cfg["dealers"] = None if value["dealers"] is None else [int(d) for d in value["dealers"]]
        return {"vouchers": sorted(cfg["vouchers"].keys()), "force_status": cfg["force_status"]}


def add_arguments(parser):
    parser.add_argument("--voucher-status", metavar="TEXT",
                        help="answer every voucher request with this status text")


def apply_arguments(state, args):
    if args.voucher_status is not None:
        configure(state, {"force_status": args.voucher_status})


def _ok_reply(voucher):
    children = [("status", STATUS_OK)]
    for name in FIELDS:
        if name in voucher["omit"]:
            continue
        raw = voucher[name]
        if name in ("value", "minvalue"):
            text = decimal_comma(raw)
        elif name == "system":
            text = raw if isinstance(raw, str) else ("true" if raw else "false")
        else:
            text = str(raw)
        children.append((name, text))
    return xml_reply("bon", children)


def _status_reply(status):
    return xml_reply("bon", [("status", status)])


def _amount(text):
    try:
        return float((text or "0").replace(",", "."))
    except ValueError:
        return 0.0


def _dealer_known(cfg, hnr):
    if cfg["dealers"] is None:
        return True
    try:
        return int(hnr) in cfg["dealers"]
    except ValueError:
        return False


def handle(request):
    mode = request.param("mode")
    code = request.param("code")
    with request.state.lock:
        cfg = request.state.service(CONTROL_KEY)
        voucher = cfg["vouchers"].get(code)
        forced = cfg["force_status"]
        if forced is not None:
            if forced == STATUS_OK:
                return _ok_reply(copy.deepcopy(voucher) if voucher else _voucher({"value": 10}))
            return _status_reply(forced)
        if mode not in ("check", "use"):
            return _status_reply("unknown mode")
        if not _dealer_known(cfg, request.param("hnr")):
            return _status_reply(STATUS_USER_NOT_FOUND)
        if voucher is None:
            return _status_reply(STATUS_NOT_FOUND)
        if voucher["expired"]:
            return _status_reply(STATUS_OUT_OF_TIME)
        if voucher["used"]:
            return _status_reply(STATUS_USED)
        if mode == "use":
            voucher["used"] = True
        answer = copy.deepcopy(voucher)
        if cfg.get("percent_share") and str(answer["type"]).lower() == "percent":
            answer["value"] = round(float(answer["value"]) * _amount(request.param("gesamtbetrag")) / 100.0, 2)
        return _ok_reply(answer)


def state_of(state):
    """The voucher table as the control channel reports it (used flags included)."""
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        return {code: {"used": v["used"], "expired": v["expired"]} for code, v in cfg["vouchers"].items()}


ROUTES = {"bon": ("/bon", handle)}
