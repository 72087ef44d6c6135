"""Runs the test lab for the demo station on the fixed ports that the demo
system settings name: HTTP on 18080 with every service below /lab/<name>.php,
FTP on 18021. Ends when it receives SIGTERM or SIGINT.

Usage: demolab.py LAB_DIR KEYS_FILE [READY_FILE]
"""

import os
import signal
import sys
import threading

HTTP_PORT = 18080
FTP_PORT = 18021


def main(argv):
    lab_dir, keys_file = argv[1], argv[2]
    ready_file = argv[3] if len(argv) > 3 else None
    sys.path.insert(0, lab_dir)
    from pelvarolab.app import Lab  # noqa: E402  (the lab lives beside the sources)

    lab = Lab(server_count=1, with_ftp=True)
    lab.slots[0].port = HTTP_PORT
    if lab.ftp is not None:
        lab.ftp.port = FTP_PORT
    for name in sorted(lab.route_paths):
        lab.set_route(name, "/lab/%s.php" % name)
    if os.path.isfile(keys_file):
        lab.load_keys(keys_file)
    lab.start()
    if ready_file:
        with open(ready_file + ".tmp", "w") as f:
            f.write("ready %d\n" % HTTP_PORT)
        os.replace(ready_file + ".tmp", ready_file)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    while not done.wait(0.5):
        pass
    lab.stop()


if __name__ == "__main__":
    main(sys.argv)
