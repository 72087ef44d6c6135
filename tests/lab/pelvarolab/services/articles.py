"""The article master the lab offers (the configuration's online update).

"articles": GET <path>?version=..&dist=..&znr=..&hnr=..[&zip=1]
            with zip=1 the "artikelstamm.zip" archive as it is (the station
            checks it and takes its "artikelstamm.xml"); without it the plain
            XML taken out of that archive with the settings password of the keys
            file. 404 while nothing is offered.

Settings (control key "articles"):
  zip       path of the "artikelstamm.zip" file to serve (null: nothing, 404)
  entry     name of the XML entry inside the archive ("artikelstamm.xml")
"""

import os

from ..settingsarchive import archive_reply

CONTROL_KEY = "articles"


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["zip"] = None
    cfg["entry"] = "artikelstamm.xml"


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name in ("zip", "entry"):
            if name in value:
                cfg[name] = value[name]
        if cfg["zip"] is not None and not os.path.isfile(cfg["zip"]):
            raise ValueError("article master %s does not exist" % cfg["zip"])
        return dict(cfg)


def add_arguments(parser):
    parser.add_argument("--articles-zip", metavar="FILE", help="the artikelstamm.zip file the lab offers")


def apply_arguments(state, args):
    if args.articles_zip is not None:
        configure(state, {"zip": os.path.abspath(args.articles_zip)})


def handle(request):
    with request.state.lock:
        cfg = dict(request.state.service(CONTROL_KEY))
    return archive_reply(request, cfg["zip"], cfg["entry"], "article master")


ROUTES = {
    "articles": ("/articles", handle),
}
