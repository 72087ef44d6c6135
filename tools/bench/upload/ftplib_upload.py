"""The FTP upload benchmark's strongest peer: Python's ftplib sending files in
ONE session (one login, passive mode, one STOR per file in binary mode) into
the login's home folder, as the station's upload does.

Run: /usr/bin/python3 ftplib_upload.py <port> <user> <password> <seconds> <local> <remote> [<local> <remote> ...]
Connects to 127.0.0.1:<port>; every socket operation waits at most <seconds>,
and the whole run gives up after <seconds> too. Exit 0 when every file was
stored; otherwise 1 with the reason on standard error.
"""

import ftplib
import sys
import threading
import os


def main():
    if len(sys.argv) < 5 or (len(sys.argv) - 5) % 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    port, user, password, seconds = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])
    pairs = list(zip(sys.argv[5::2], sys.argv[6::2]))

    # A run past the time cap ends here, whatever it waits for.
    def give_up():
        print(f"the upload did not end within {seconds:g} s", file=sys.stderr, flush=True)
        os._exit(1)

    watchdog = threading.Timer(seconds, give_up)
    watchdog.daemon = True
    watchdog.start()

    ftp = ftplib.FTP(timeout=seconds)
    ftp.connect("127.0.0.1", port)
    ftp.login(user, password)
    ftp.set_pasv(True)
    for local, remote in pairs:
        with open(local, "rb") as f:
            ftp.storbinary("STOR " + remote, f, blocksize=256 * 1024)
    ftp.quit()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, EOFError, ftplib.Error) as e:
        print(f"{type(e).__name__}: {e}", file=sys.stderr)
        sys.exit(1)
