"""Requests as the services see them, and the replies they give back."""

from xml.sax.saxutils import escape


class Request:
    def __init__(self, lab, server, method, path, query_pairs, headers, body):
        self.lab = lab
        self.state = lab.state
        self.server = server          # index of the HTTP server that got it
        self.method = method
        self.path = path
        self.query_pairs = query_pairs  # [(name, value), ...] in request order
        self.params = {}
        for name, value in query_pairs:
            self.params.setdefault(name, value)  # the first value of a name counts
        self.headers = headers
        self.body = body
        self.entry = None  # the journal entry of this request (a service may add to it)

    def param(self, name, default=""):
        return self.params.get(name, default)

    def key(self, name):
        """A key of the keys file as this server uses it (wrong under "wrongkey")."""
        return self.state.key(name, self.server)


class Reply:
    def __init__(self, status=200, body=b"", content_type="text/xml; charset=utf-8", headers=None):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        self.headers = headers or {}


def xml_document(root, children):
    """A small reply document: the root element with one child element per
    (name, text) pair, in order. Text None writes an empty element."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>', "<%s>" % root]
    for name, text in children:
        if text is None or text == "":
            parts.append("<%s/>" % name)
        else:
            parts.append("<%s>%s</%s>" % (name, escape(str(text)), name))
    parts.append("</%s>" % root)
    return "".join(parts)


def xml_reply(root, children, status=200):
    return Reply(status, xml_document(root, children))


def text_reply(status, text):
    return Reply(status, text, "text/plain; charset=utf-8")


def decimal_comma(value):
    """A number as the lab writes it in replies: two decimals and a decimal comma.
    Texts are passed through unchanged, so a test can send a malformed value."""
    if isinstance(value, str):
        return value
    return ("%.2f" % float(value)).replace(".", ",")
