"""The plug-in update service.

"plugindownload": GET <path>?mode=check|download&name=ID&version=..&build=..&dist=..&znr=..
  check:    <plugin><version>V</version><releaseinformation>..</releaseinformation>
            <level>L</level></plugin> for the plug-in the lab offers under that id
            (release information and level only when set); 404 when none.
  download: the package file of that plug-in as it is (a zip of plugins/<id>/),
            after a redirect when "redirect" is set; 404 when none.

Settings (control key "plugindownload"):
  plugins   {id: {"version": text, "release": text or null, "level": number or null,
                  "package": path of the package file or null}}
  html      true: every request gets a 200 HTML page instead (a portal's error page)
  redirect  true: a download first answers 302 to the same request with "&hop=1"
"""

import os
import urllib.parse

from ..reply import Reply, text_reply, xml_reply

CONTROL_KEY = "plugindownload"


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["plugins"] = {}
    cfg["html"] = False
    cfg["redirect"] = False


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name in ("plugins", "html", "redirect"):
            if name in value:
                cfg[name] = value[name]
        for pid, offer in cfg["plugins"].items():
            package = offer.get("package")
            if package is not None and not os.path.isfile(package):
                raise ValueError("package %s of %s does not exist" % (package, pid))
        return dict(cfg)


def add_arguments(parser):
    parser.add_argument("--plugin-package", metavar="ID=VERSION=FILE", action="append", default=[],
                        help="a plug-in package the lab offers")


def apply_arguments(state, args):
    plugins = {}
    for text in args.plugin_package:
        pid, version, package = text.split("=", 2)
        plugins[pid] = {"version": version, "package": os.path.abspath(package)}
    if plugins:
        configure(state, {"plugins": plugins})


HTML_PAGE = b"<!DOCTYPE html><html><body><h1>Wartungsarbeiten</h1></body></html>"


def handle(request):
    with request.state.lock:
        cfg = request.state.service(CONTROL_KEY)
        html, redirect = cfg["html"], cfg["redirect"]
        offer = dict(cfg["plugins"].get(request.param("name")) or {})
    if html:
        return Reply(200, HTML_PAGE, "text/html; charset=utf-8")
    mode = request.param("mode")
    if mode == "check":
        if not offer:
            return text_reply(404, "no such plug-in")
        children = [("version", offer.get("version", ""))]
        if offer.get("release") is not None:
            children.append(("releaseinformation", offer["release"]))
        if offer.get("level") is not None:
            children.append(("level", offer["level"]))
        return xml_reply("plugin", children)
    if mode == "download":
        if not offer or not offer.get("package"):
            return text_reply(404, "no package")
        if redirect and request.param("hop") != "1":
            query = urllib.parse.urlencode(list(request.query_pairs) + [("hop", "1")], encoding="cp1252")
            return Reply(302, b"", "text/plain", {"Location": request.path + "?" + query})
        with open(offer["package"], "rb") as f:
            return Reply(200, f.read(), "application/zip")
    return text_reply(400, "unknown mode")


ROUTES = {
    "plugindownload": ("/plugindownload", handle),
}
