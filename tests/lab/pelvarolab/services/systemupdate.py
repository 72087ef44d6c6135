"""The online update of the system settings.

"version": GET <version path>?version=..&dist=..&znr=..&hnr=..
           reply <update><config>VERSION</config></update>, VERSION being the
           version of the system settings the lab offers.
"system":  GET <system path>?version=..&dist=..&znr=..[&zip=1]
           with zip=1 the "system.zip" archive as it is; without it the plain
           "system.xml" taken out of that archive with the settings password of
           the keys file.

Settings (control key "system"):
  version   the offered version text
  zip       path of the "system.zip" file to serve (null: nothing to serve, 404)
  entry     name of the XML entry inside the archive ("system.xml")
"""

import os

from ..reply import xml_reply
from ..settingsarchive import archive_reply

CONTROL_KEY = "system"


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["version"] = ""
    cfg["zip"] = None
    cfg["entry"] = "system.xml"


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name in ("version", "zip", "entry"):
            if name in value:
                cfg[name] = value[name]
        if cfg["zip"] is not None and not os.path.isfile(cfg["zip"]):
            raise ValueError("system zip %s does not exist" % cfg["zip"])
        return dict(cfg)


def add_arguments(parser):
    parser.add_argument("--system-zip", metavar="FILE", help="the system.zip file the lab offers")
    parser.add_argument("--system-version", metavar="TEXT", help="the version of that file")


def apply_arguments(state, args):
    value = {}
    if args.system_zip is not None:
        value["zip"] = os.path.abspath(args.system_zip)
    if args.system_version is not None:
        value["version"] = args.system_version
    if value:
        configure(state, value)


def handle_version(request):
    with request.state.lock:
        version = request.state.service(CONTROL_KEY)["version"]
    return xml_reply("update", [("config", version)])


def handle_system(request):
    with request.state.lock:
        cfg = dict(request.state.service(CONTROL_KEY))
    return archive_reply(request, cfg["zip"], cfg["entry"], "system settings")


ROUTES = {
    "version": ("/version", handle_version),
    "system": ("/system", handle_system),
}
