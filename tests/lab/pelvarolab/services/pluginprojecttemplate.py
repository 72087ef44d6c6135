"""The project-template service of the design plug-ins.

"pluginprojecttemplate": GET <path>?version=..&dist=..&znr=..&plugin=ID&pluginversion=..
                         &target=list|file&objectid=..
  list: a zip with "config.zip" (the catalogue document "config.xml", packed with
        the settings password) and per package "preview/<package>.jpg" (its sample
        project's preview) or, without a sample, "preview/<package>.png";
  file: a zip with the folder "<objectid>/" of that package: "version.txt", one
        template folder with "config.zip" (its "styles", settings password) and
        page layouts, "borders/" with a border catalogue, and, for a package
        with a sample, "template.zip": the sample project in the station's
        project export form (every entry encrypted with the export password);
        404 for a package the plug-in does not offer.
  Sample projects are folders under "templates/" beside this module, written by
  the station's own project save: one folder per project, each with the page
  layouts "NN.xml" and its definition as the readable "config.xml", which is
  packed here as the station packs it ("config.zip", settings password), so the
  samples stay readable and follow the keys of whichever station asks.
  Every query is in the journal (the server records it).

Settings (control key "pluginprojecttemplate"):
  packages  {plugin id: [{"id", "title", "version", "category", "template", "pages",
                          "produktkategorie": the plug-in's product category id,
                          "sample": a folder under templates/ (the sample project),
                          "layouts": {file name: XML text}, "styles": [[id, title]],
                          "padding": bytes of filler added to the package,
                          "visibility", "infourl"}]}
            (default: one package per demo design plug-in, see DEFAULT_PACKAGES)
  categories [[id, title]]
  catalogueversion  the catalogue's "version"
  fault     "none"; "truncated" (the zip cut off, sent completely); "escape" (an entry
            "../escape.txt"); "foreign" (a package brings "config.zip" and another
            package's folder, a catalogue brings a package folder); "bomb" (an entry
            of 64 MiB zeros); "badlayout" (a package layout that is no XML);
            "emptyversion" (an empty "version.txt"); "badcategory" (the catalogue adds
            an entry of an unknown category); "html" (a 200 HTML page)
  The server-wide faults of the lab (refused, http500, delay, drop) apply as well.
"""

import copy
import io
import json
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

from ..reply import Reply, text_reply

CONTROL_KEY = "pluginprojecttemplate"

FAULTS = ("none", "truncated", "escape", "foreign", "bomb", "badlayout", "emptyversion", "badcategory", "html")


def _layout(layout_id, name, style):
    return ('<?xml version="1.0"?>\n'
            '<pagelayout id="%s" name="%s" filenamePageExt="0" vieworientation="portrait" styleid="%s">\n'
            '  <areas>\n'
            '    <imagearea pageOfInterest="any" ownerside="single"><left>150</left><top>330</top>'
            '<width>2180</width><height>1700</height></imagearea>\n'
            '  </areas>\n'
            '  <backgrounds/>\n'
            '</pagelayout>\n') % (layout_id, name, style)


DEFAULT_CATEGORIES = [["jahreszeiten", "Jahreszeiten"], ["feste", "Feste"]]

DEFAULT_PACKAGES = {
    "kalender": [
        {"id": "winterzauber", "title": "Winterzauber", "version": "1.10", "category": "jahreszeiten",
         "template": "wand-a4", "produktkategorie": "wandkalender", "sample": "kalender-winterzauber",
         "pages": 13, "styles": [["winter", "Winter"]],
         "layouts": {"winter-01.xml": _layout("W1", "Winter eins", "winter"),
                     "winter-02.xml": _layout("W2", "Winter zwei", "winter")},
         "infourl": "https://127.0.0.1/vorlagen/winterzauber.html"},
    ],
    "fotobuch": [
        {"id": "hochzeit", "title": "Hochzeit", "version": "2.0", "category": "feste",
         "template": "inhalt", "produktkategorie": "fotobuch", "pages": 24, "styles": [["hochzeit", "Hochzeit"]],
         "layouts": {"hochzeit-01.xml": _layout("H1", "Hochzeit eins", "hochzeit")}},
    ],
    "karvel": [
        {"id": "geburtstag", "title": "Geburtstag", "version": "1.0", "category": "feste",
         "template": "klappkarte", "produktkategorie": "klappkarte", "pages": 2,
         "styles": [["geburtstag", "Geburtstag"]],
         "layouts": {"geburtstag-01.xml": _layout("G1", "Geburtstag eins", "geburtstag")}},
    ],
}

HTML_PAGE = b"<!DOCTYPE html><html><body><h1>Wartungsarbeiten</h1></body></html>"

# A 1x1 PNG as the preview picture.
PREVIEW_PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90wS"
               b"\xde\x00\x00\x00\x0cIDATx\x9cc\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00"
               b"\x00IEND\xaeB`\x82")


def setup(state):
    cfg = state.service(CONTROL_KEY)
    cfg.clear()
    cfg["packages"] = copy.deepcopy(DEFAULT_PACKAGES)
    cfg["categories"] = copy.deepcopy(DEFAULT_CATEGORIES)
    cfg["catalogueversion"] = "1"
    cfg["fault"] = "none"


def configure(state, value):
    with state.lock:
        cfg = state.service(CONTROL_KEY)
        for name in ("packages", "categories", "catalogueversion", "fault"):
            if name in value:
                cfg[name] = copy.deepcopy(value[name])
        if cfg["fault"] not in FAULTS:
            bad = cfg["fault"]
            cfg["fault"] = "none"
            raise ValueError("unknown fault %s" % bad)
        return copy.deepcopy(cfg)


def add_arguments(parser):
    parser.add_argument("--template-padding", metavar="BYTES", type=int, default=0,
                        help="filler bytes added to every project-template package")


def apply_arguments(state, args):
    if args.template_padding:
        with state.lock:
            for packages in state.service(CONTROL_KEY)["packages"].values():
                for package in packages:
                    package["padding"] = args.template_padding


TEMPLATE_SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")


def _password_zip_files(files, password, what="settings"):
    """A zip of files [(name, bytes)], every entry encrypted with the password
    (traditional PKZIP), no folder entries."""
    if not password:
        raise ValueError("the lab has no %s password (keys file)" % what)
    folder = tempfile.mkdtemp(prefix="pelvarolab-")
    try:
        for name, data in files:
            path = os.path.join(folder, "in", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        subprocess.run(["zip", "-q", "-X", "-D", "-P", password, os.path.join(folder, "out.zip")]
                       + [name for name, _ in files], cwd=os.path.join(folder, "in"), check=True)
        with open(os.path.join(folder, "out.zip"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _password_zip(entry, data, password):
    """A zip with one entry, encrypted with the settings password."""
    return _password_zip_files([(entry, data)], password)


def _sample_folder(sample):
    """The folder of a sample: a plain name under templates/."""
    if not sample or sample.startswith(".") or "/" in sample or "\\" in sample:
        raise ValueError("sample %r is no plain folder name" % sample)
    root = os.path.join(TEMPLATE_SAMPLES, sample)
    if not os.path.isdir(root):
        raise ValueError("no sample project %s" % sample)
    return root


def sample_files(sample, settings_password):
    """The files of a sample project folder under templates/, as the station
    exports them: "<project>/<file>", each definition "config.xml" packed as
    "<project>/config.zip" with the settings password. In name order."""
    root = _sample_folder(sample)
    files = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, "rb") as f:
                data = f.read()
            if name == "config.xml" and rel.count("/") == 1:
                files.append((rel[: -len("config.xml")] + "config.zip",
                              _password_zip("config.xml", data, settings_password)))
            else:
                files.append((rel, data))
    return files


def preview(package):
    """(file name under "preview/", bytes) of a package's preview picture: the
    sample project's own "preview.jpg" (the first project's), else a 1x1 PNG."""
    sample = package.get("sample")
    if sample:
        root = _sample_folder(sample)
        for project in sorted(os.listdir(root)):
            path = os.path.join(root, project, "preview.jpg")
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    return "%s.jpg" % package["id"], f.read()
    return "%s.png" % package["id"], PREVIEW_PNG


def sample_archive(package, settings_password, export_password):
    """The package's "template.zip": its sample project in the export form."""
    return _password_zip_files(sample_files(package["sample"], settings_password), export_password, "export")


def _xml_escape(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def _zip(files):
    """files: [(name, bytes)] -> zip bytes, in order."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 10, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name.endswith(".bin") else zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return out.getvalue()


def _bomb_entry(name):
    """A zip entry of 64 MiB zeros, deflated (about 64 KiB)."""
    return (name, b"\0" * (64 * 1024 * 1024))


def _styles_document(package):
    styles = "".join('    <style id="%s" title="%s"/>\n' % (_xml_escape(i), _xml_escape(t))
                     for i, t in package.get("styles", []))
    return ('<?xml version="1.0"?>\n<template id="%s">\n  <styles>\n%s  </styles>\n</template>\n'
            % (_xml_escape(package["template"]), styles)).encode("utf-8")


def _borders_document(package):
    return ('<?xml version="1.0"?>\n<catalogue version="1">\n  <borders>\n'
            '    <border id="%s-rahmen" title="%s Rahmen"/>\n  </borders>\n</catalogue>\n'
            % (_xml_escape(package["id"]), _xml_escape(package["title"]))).encode("utf-8")


_PACKAGE_CACHE = {}
_PACKAGE_CACHE_LIMIT = 8


def package_zip(package, password, fault, others=(), export_password=""):
    """The package archive, kept for repeated requests of the same package."""
    key = json.dumps([package, password, export_password, fault, list(others)], sort_keys=True)
    data = _PACKAGE_CACHE.get(key)
    if data is None:
        data = _zip(package_files(package, password, fault, others, export_password))
        if len(_PACKAGE_CACHE) >= _PACKAGE_CACHE_LIMIT:
            _PACKAGE_CACHE.clear()
        _PACKAGE_CACHE[key] = data
    return data


def package_files(package, password, fault, others=(), export_password=""):
    pid = package["id"]
    template = package["template"]
    files = [("%s/version.txt" % pid, b"" if fault == "emptyversion" else (package["version"] + "\n").encode())]
    files.append(("%s/%s/config.zip" % (pid, template), _password_zip("config.xml", _styles_document(package),
                                                                       password)))
    for name, text in sorted(package.get("layouts", {}).items()):
        files.append(("%s/%s/%s" % (pid, template, name), text.encode("utf-8")))
    if fault == "badlayout":
        files.append(("%s/%s/kaputt.xml" % (pid, template), b"<pagelayout id='X'><areas>"))
    files.append(("%s/borders/config.zip" % pid, _password_zip("config.xml", _borders_document(package), password)))
    files.append(("%s/borders/%s-rahmen/rahmen.txt" % (pid, pid), b"Rahmen\n"))
    if package.get("sample"):
        files.append(("%s/template.zip" % pid, sample_archive(package, password, export_password)))
    if package.get("padding"):
        files.append(("%s/%s/padding.bin" % (pid, template), os.urandom(int(package["padding"]))))
    if fault == "escape":
        files.append(("../escape.txt", b"outside\n"))
    elif fault == "foreign":
        files.append(("config.zip", b"not the catalogue"))
        for other in others:
            files.append(("%s/version.txt" % other, b"9.9\n"))
    elif fault == "bomb":
        files.append(_bomb_entry("%s/%s/bomb.dat" % (pid, template)))
    return files


def catalogue_document(plugin, cfg, sizes, fault):
    cats = "".join('    <category id="%s" title="%s"/>\n' % (_xml_escape(i), _xml_escape(t))
                   for i, t in cfg["categories"])
    themes = []
    entries = list(cfg["packages"].get(plugin, []))
    if fault == "badcategory":
        bad = dict(entries[0]) if entries else {"id": "fremd", "title": "Fremd", "version": "1.0", "pages": 1}
        bad.update({"id": "unbekannt", "title": "Unbekannt", "category": "gibtesnicht"})
        entries.append(bad)
    for p in entries:
        infourl = "      <infourl>%s</infourl>\n" % _xml_escape(p["infourl"]) if p.get("infourl") else ""
        themes.append('    <theme id="%s" title="%s">\n'
                      '      <previewimage>preview/%s</previewimage>\n'
                      '      <releasedate>%s</releasedate>\n'
                      '      <version>%s</version>\n%s'
                      '      <produktKategorie>%s</produktKategorie>\n'
                      '      <category>%s</category>\n'
                      '      <visibility>%s</visibility>\n'
                      '      <size unit="bytes">%d</size>\n'
                      '      <pages>%d</pages>\n'
                      '    </theme>\n'
                      % (_xml_escape(p["id"]), _xml_escape(p["title"]), _xml_escape(preview(p)[0]),
                         p.get("releasedate", "01.12.2026 10:00:00"), _xml_escape(p["version"]), infourl,
                         _xml_escape(p.get("produktkategorie", p.get("template", ""))),
                         _xml_escape(p.get("category", "")),
                         p.get("visibility", "all"), sizes.get(p["id"], 0), int(p.get("pages", 1))))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<templatecatalogue version="%s">\n  <categories>\n%s'
            '  </categories>\n  <themes>\n%s  </themes>\n</templatecatalogue>\n'
            % (_xml_escape(cfg["catalogueversion"]), cats, "".join(themes))).encode("utf-8")


def _finish(data, fault):
    if fault == "truncated":
        return data[: max(1, len(data) * 2 // 3)]
    return data


def handle(request):
    with request.state.lock:
        cfg = copy.deepcopy(request.state.service(CONTROL_KEY))
    fault = cfg["fault"]
    if fault == "html":
        return Reply(200, HTML_PAGE, "text/html; charset=utf-8")
    password = request.key("SettingsPassword")
    export_password = request.key("ExportPassword")
    plugin = request.param("plugin")
    packages = cfg["packages"].get(plugin, [])
    target = request.param("target")
    if target == "list":
        sizes = {p["id"]: len(package_zip(p, password, "none", (), export_password)) for p in packages}
        files = [("config.zip", _password_zip("config.xml", catalogue_document(plugin, cfg, sizes, fault), password))]
        files += [("preview/%s" % name, data) for name, data in (preview(p) for p in packages)]
        if fault == "escape":
            files.append(("../escape.txt", b"outside\n"))
        elif fault == "foreign":
            files += [("%s/version.txt" % p["id"], b"9.9\n") for p in packages]
        elif fault == "bomb":
            files.append(_bomb_entry("preview/bomb.png"))
        return Reply(200, _finish(_zip(files), fault), "application/zip")
    if target == "file":
        objectid = request.param("objectid")
        match = [p for p in packages if p["id"] == objectid]
        if not match:
            return text_reply(404, "no package %s" % objectid)
        others = ([p["id"] for p in packages if p["id"] != objectid] or ["anderes"]) if fault == "foreign" else []
        return Reply(200, _finish(package_zip(match[0], password, fault, others, export_password), fault),
                     "application/zip")
    return text_reply(400, "unknown target")


ROUTES = {
    "pluginprojecttemplate": ("/pluginprojecttemplate", handle),
}
