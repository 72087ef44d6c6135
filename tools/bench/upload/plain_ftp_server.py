"""A plain FTP server for the upload benchmark: pyftpdlib's own handler and
nothing of the test lab (no journal, no faults, its own process). Every user
name logs in with the password it gave first and gets a home folder of its
own below the root, so each run uploads into an empty folder.

Run: /usr/bin/python3 plain_ftp_server.py <root>
Prints {"port": N} when it listens on 127.0.0.1 (a free port) and ends when
its standard input closes.
"""

import json
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

# No line per command: a handler of our own also keeps pyftpdlib from adding its stderr handler.
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").setLevel(logging.ERROR)


class AnyUser(DummyAuthorizer):
    def __init__(self, root):
        super().__init__()
        self.root = root

    def validate_authentication(self, username, password, handler):
        if not username or os.sep in username or username in (".", ".."):
            raise AuthenticationFailed("Authentication failed.")
        if not self.has_user(username):
            home = os.path.join(self.root, username)
            os.makedirs(home, exist_ok=True)
            self.add_user(username, password, home, perm="elradfmwMT")
        super().validate_authentication(username, password, handler)


def main():
    root = os.path.abspath(sys.argv[1])
    os.makedirs(root, exist_ok=True)
    handler = type("PlainHandler", (FTPHandler,), {"authorizer": AnyUser(root), "auth_failed_timeout": 0})
    server = FTPServer(("127.0.0.1", 0), handler)

    def stop_when_stdin_closes():
        sys.stdin.read()
        os._exit(0)

    print(json.dumps({"port": server.address[1]}), flush=True)
    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    server.serve_forever(timeout=1.0, handle_exit=False)


if __name__ == "__main__":
    main()
