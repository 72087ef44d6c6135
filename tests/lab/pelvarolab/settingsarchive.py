"""Settings archives the lab hands out ("system.zip", "artikelstamm.zip"): with
zip=1 the archive as it is, otherwise its XML entry taken out with the settings
password of the keys file; 404 while nothing is offered."""

import zipfile

from .reply import Reply, text_reply


def archive_reply(request, path, entry, what):
    if not path:
        return text_reply(404, "no %s offered" % what)
    if request.param("zip") == "1":
        with open(path, "rb") as f:
            return Reply(200, f.read(), "application/zip")
    password = request.key("SettingsPassword").encode("utf-8")
    with zipfile.ZipFile(path) as archive:
        xml = archive.read(entry, pwd=password)
    return Reply(200, xml, "text/xml")
