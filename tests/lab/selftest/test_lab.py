"""Self-tests of the test lab: the services answer as the station expects, the
faults do what they say, and the journal records what arrived."""

import ftplib
import http.client
import io
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

LAB_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, LAB_DIR)

from pelvarolab.app import Lab  # noqa: E402
from pelvarolab.state import LabError  # noqa: E402


def wait_for(probe, seconds=30):
    """probe's first true answer, or its last one once the seconds have passed."""
    deadline = time.monotonic() + seconds
    while True:
        answer = probe()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.02)


def get(port, path, timeout=5):
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=timeout) as r:
        return r.status, r.read()


def post_json(port, path, obj):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(obj).encode(),
                                 method="POST", headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=5) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())


def children(body):
    root = ET.fromstring(body)
    return root.tag, {c.tag: (c.text or "") for c in root}


class LabTestCase(unittest.TestCase):
    servers = 3
    refused = ()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="labtest-")
        self.lab = Lab(self.servers, journal_path=os.path.join(self.tmp, "journal.jsonl"),
                       ftp_root=os.path.join(self.tmp, "ftp"))
        self.lab.start(self.refused)
        self.ports = [s.port for s in self.lab.slots]
        self.control = self.lab.control.port

    def tearDown(self):
        self.lab.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def bon(self, server, code, mode="check", total="30"):
        query = "dist=demo&znr=0007&hnr=0042&mail=notavailable&code=%s&mode=%s&gesamtbetrag=%s" % (
            code, mode, total)
        return get(self.ports[server], "/bon?" + query)


class FallbackTest(LabTestCase):
    refused = (0,)

    def test_closed_server_refuses_and_opens_again(self):
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.ports[0]), timeout=2)
        status, _ = self.bon(1, "WERT50")
        self.assertEqual(status, 200)
        post_json(self.control, "/_control", {"fault": {"server": 0, "kind": "none"}})
        status, _ = self.bon(0, "WERT50")
        self.assertEqual(status, 200)
        post_json(self.control, "/_control", {"fault": {"server": 2, "kind": "refused"}})
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.ports[2]), timeout=2)

    def test_describe_names_every_port_and_route(self):
        info = self.lab.describe()
        self.assertEqual(info["http"], self.ports)
        self.assertEqual(info["open"], [False, True, True])
        self.assertEqual(info["routes"]["bon"], "/bon")
        self.assertTrue(info["ftp"])


class VoucherTest(LabTestCase):
    def setUp(self):
        super().setUp()
        self.lab.apply_control({"bon": {"replace": True, "vouchers": {
            "A50": {"value": 50, "minvalue": 20},
            "PCT": {"value": 12.5, "minvalue": 0, "type": "percent", "system": True,
                    "article": "123", "articlegroup": "FOTO"},
            "OLD": {"value": 5, "expired": True},
            "BAD": {"value": "fuenf", "omit": ["articlegroup"]},
        }}})

    def test_statuses(self):
        cases = [
            ("A50", "ok"),
            ("NOPE", "bon not found"),
            ("OLD", "bon out of time"),
        ]
        for code, status in cases:
            with self.subTest(code=code):
                _, body = self.bon(1, code)
                tag, fields = children(body)
                self.assertEqual(tag, "bon")
                self.assertEqual(fields["status"], status)
                if status != "ok":
                    self.assertEqual(list(fields), ["status"])

    def test_ok_reply_carries_all_fields_with_decimal_comma(self):
        _, body = self.bon(0, "PCT")
        _, fields = children(body)
        self.assertEqual(fields, {"status": "ok", "value": "12,50", "minvalue": "0,00", "system": "true",
                                  "type": "percent", "article": "123", "articlegroup": "FOTO"})

    def test_malformed_voucher_fields_are_sent_as_configured(self):
        _, fields = children(self.bon(0, "BAD")[1])
        self.assertEqual(fields["value"], "fuenf")
        self.assertNotIn("articlegroup", fields)

    def test_use_marks_used_and_second_use_is_refused(self):
        _, first = self.bon(0, "A50", mode="use")
        self.assertEqual(children(first)[1]["status"], "ok")
        for mode in ("use", "check"):
            _, again = self.bon(2, "A50", mode=mode)
            self.assertEqual(children(again)[1]["status"], "bon used")

    def test_unknown_dealer_and_forced_status(self):
        self.lab.apply_control({"bon": {"dealers": [7]}})
        self.assertEqual(children(self.bon(0, "A50")[1])[1]["status"], "user not found")
        self.lab.apply_control({"bon": {"dealers": None, "force_status": "Bon used"}})
        self.assertEqual(children(self.bon(0, "A50")[1])[1]["status"], "Bon used")
        self.lab.apply_control({"bon": {"force_status": None}})
        self.assertEqual(children(self.bon(0, "A50")[1])[1]["status"], "ok")


class FaultTest(LabTestCase):
    def test_http500_and_not_xml(self):
        self.lab.apply_control({"fault": [{"server": 0, "kind": "http500"}, {"server": 1, "kind": "notxml"}]})
        with self.assertRaises(urllib.error.HTTPError) as cm:
            self.bon(0, "WERT50")
        self.assertEqual(cm.exception.code, 500)
        status, body = self.bon(1, "WERT50")
        self.assertEqual(status, 200)
        with self.assertRaises(ET.ParseError):
            ET.fromstring(body)
        self.assertEqual(self.bon(2, "WERT50")[0], 200)

    def test_fault_for_a_number_of_requests(self):
        self.lab.apply_control({"fault": {"server": "all", "kind": "http500", "times": 1}})
        with self.assertRaises(urllib.error.HTTPError):
            self.bon(1, "WERT50")
        self.assertEqual(self.bon(1, "WERT50")[0], 200)
        with self.assertRaises(urllib.error.HTTPError):
            self.bon(0, "WERT50")  # every server has its own count

    def test_delay_outlasts_the_client_and_stop_releases_it(self):
        self.lab.apply_control({"fault": {"server": 0, "kind": "delay", "seconds": 60}})
        with self.assertRaises((socket.timeout, urllib.error.URLError)):
            get(self.ports[0], "/bon?code=X", timeout=0.3)
        # a loaded machine may let the client give up before the lab noted the request
        wait_for(lambda: [e for e in self.lab.state.journal.entries() if e.get("fault") == "delay"])
        self.assertEqual(self.lab.state.journal.entries()[-1]["fault"], "delay")
        # clearing the switch wakes the waiting request; stopping must not hang
        self.lab.apply_control({"fault": {"server": 0, "kind": "none"}})
        self.assertEqual(get(self.ports[0], "/bon?code=X")[0], 200)

    def test_dropped_reply_is_cut_short(self):
        self.lab.apply_control({"fault": {"server": 1, "kind": "drop"}})
        conn = http.client.HTTPConnection("127.0.0.1", self.ports[1], timeout=5)
        conn.request("GET", "/bon?code=WERT50&mode=check")
        response = conn.getresponse()
        with self.assertRaises(http.client.IncompleteRead):
            response.read()
        conn.close()

    def test_dropped_upload_reads_half_the_body(self):
        self.lab.apply_control({"fault": {"server": 1, "kind": "drop"}})
        conn = http.client.HTTPConnection("127.0.0.1", self.ports[1], timeout=5)
        with self.assertRaises((ConnectionError, http.client.RemoteDisconnected, BrokenPipeError)):
            conn.request("POST", "/bon", body=b"x" * 4000)
            conn.getresponse().read()
        conn.close()
        entry = self.lab.state.journal.entries()[-1]
        self.assertEqual((entry["declared_size"], entry["body_size"], entry["status"]), (4000, 2000, "dropped"))

    def test_a_stalled_slow_upload_shows_whether_its_sender_ended_it(self):
        """A request beside a slowly read upload whose line stalled counts that
        connection as open until its sender ends it: a reset ends it at once, a
        plain close waits behind the bytes still on their way. The cut body is
        journaled "broken" and not passed on."""
        for reset, open_beside in ((True, 0), (False, 1)):
            with self.subTest(reset=reset):
                self.lab.apply_control({"reset": True, "fault": {"server": 1, "kind": "slow", "rate": 200000,
                                                                  "times": 1, "after_bytes": 4096, "seconds": 1.0}})
                body = b"x" * 2000000
                s = socket.create_connection(("127.0.0.1", self.ports[1]), timeout=5)
                s.sendall(b"POST /bon?code=CUT HTTP/1.1\r\nHost: lab\r\nContent-Length: %d\r\n\r\n" % len(body))
                s.setblocking(False)
                sent = 0
                try:
                    while sent < len(body):
                        sent += s.send(body[sent:sent + 65536])
                except BlockingIOError:
                    pass  # the lab's reader stalls: the rest waits on this side
                self.assertLess(sent, len(body))
                time.sleep(0.3)
                if reset:
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
                time.sleep(0.1)
                self.assertEqual(self.bon(1, "WERT50")[0], 200)
                beside = [e for e in self.lab.state.journal.entries() if e["params"].get("code") == "WERT50"][-1]
                self.assertEqual(beside["open_beside"], open_beside)
                if reset:
                    deadline = time.monotonic() + 10
                    cut = []
                    while not cut and time.monotonic() < deadline:
                        cut = [e for e in self.lab.state.journal.entries() if e["params"].get("code") == "CUT"]
                        time.sleep(0.05)
                    self.assertEqual(cut[0]["status"], "broken")
                    self.assertLess(cut[0]["body_size"], len(body))

    def test_wrong_keys(self):
        self.lab.apply_control({"keys": {"HttpCheckKey": "secret"}})
        self.assertEqual(self.lab.state.key("HttpCheckKey", 0), "secret")
        self.lab.apply_control({"fault": {"server": 0, "kind": "wrongkey"}})
        self.assertNotEqual(self.lab.state.key("HttpCheckKey", 0), "secret")
        self.assertEqual(self.lab.state.key("HttpCheckKey", 1), "secret")

    def test_bad_control_requests_are_refused(self):
        for body in ({"fault": {"server": 0, "kind": "explode"}}, {"fault": {"server": 9, "kind": "http500"}},
                     {"nonsense": 1}, {"routes": {"nosuchroute": "/x"}}):
            with self.subTest(body=body):
                status, answer = post_json(self.control, "/_control", body)
                self.assertEqual(status, 400)
                self.assertFalse(answer["ok"])
        with self.assertRaises(LabError):
            self.lab.apply_control({"fault": {"server": "ftp", "kind": "http500"}})


class JournalTest(LabTestCase):
    def test_journal_records_query_in_order_over_http_and_file(self):
        self.bon(2, "A%20B", total="30%2C5")
        conn = http.client.HTTPConnection("127.0.0.1", self.ports[0], timeout=5)
        conn.request("POST", "/nowhere?x=1", body=b"12345")
        self.assertEqual(conn.getresponse().status, 404)
        conn.close()
        status, body = get(self.control, "/_journal")
        entries = json.loads(body)
        self.assertEqual(len(entries), 2)
        first, second = entries
        self.assertEqual(first["server"], 2)
        self.assertEqual([k for k, _ in first["query"]],
                         ["dist", "znr", "hnr", "mail", "code", "mode", "gesamtbetrag"])
        self.assertEqual(first["params"]["code"], "A B")
        self.assertEqual(first["params"]["gesamtbetrag"], "30,5")
        self.assertEqual(first["service"], "bon")
        self.assertEqual((second["method"], second["path"], second["body_size"], second["service"]),
                         ("POST", "/nowhere", 5, None))
        with open(os.path.join(self.tmp, "journal.jsonl"), encoding="utf-8") as f:
            mirrored = [json.loads(line) for line in f]
        self.assertEqual([e["seq"] for e in mirrored], [e["seq"] for e in entries])
        since = json.loads(get(self.control, "/_journal?since=%d" % first["seq"])[1])
        self.assertEqual([e["seq"] for e in since], [second["seq"]])
        post_json(self.control, "/_journal/clear", {})
        self.assertEqual(json.loads(get(self.control, "/_journal")[1]), [])


class SystemUpdateTest(LabTestCase):
    @unittest.skipUnless(shutil.which("zip"), "zip is not installed")
    def test_version_and_download(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        with open(os.path.join(src, "system.xml"), "w") as f:
            f.write('<?xml version="1.0"?><settings version="2026.2"/>')
        archive = os.path.join(self.tmp, "system.zip")
        subprocess.run(["zip", "-q", "-j", "-P", "pw123", archive, os.path.join(src, "system.xml")], check=True)
        self.lab.apply_control({"keys": {"SettingsPassword": "pw123"},
                                "system": {"version": "2026.2", "zip": archive}})
        _, body = get(self.ports[0], "/version?version=1.0.0.0&dist=demo&znr=0007&hnr=0042")
        self.assertEqual(children(body), ("update", {"config": "2026.2"}))
        _, data = get(self.ports[1], "/system?version=1.0.0.0&dist=demo&znr=0007&zip=1")
        with open(archive, "rb") as f:
            self.assertEqual(data, f.read())
        _, xml = get(self.ports[1], "/system?version=1.0.0.0&dist=demo&znr=0007")
        self.assertEqual(ET.fromstring(xml).get("version"), "2026.2")

    def test_nothing_offered_gives_404(self):
        with self.assertRaises(urllib.error.HTTPError) as cm:
            get(self.ports[0], "/system?zip=1")
        self.assertEqual(cm.exception.code, 404)


class ArticlesTest(LabTestCase):
    @unittest.skipUnless(shutil.which("zip"), "zip is not installed")
    def test_master_as_archive_and_as_xml(self):
        src = os.path.join(self.tmp, "artikelstamm.xml")
        with open(src, "w") as f:
            f.write('<?xml version="1.0"?><artikelstamm><groups/><articles><a number="110" active="1"/></articles>'
                    '</artikelstamm>')
        archive = os.path.join(self.tmp, "artikelstamm.zip")
        subprocess.run(["zip", "-q", "-j", "-P", "pw123", archive, src], check=True)
        with self.assertRaises(urllib.error.HTTPError) as cm:
            get(self.ports[0], "/articles?zip=1")
        self.assertEqual(cm.exception.code, 404)
        self.lab.apply_control({"keys": {"SettingsPassword": "pw123"}, "articles": {"zip": archive}})
        query = "/articles?version=1.0.0.0&dist=demo&znr=0007&hnr=0042"
        _, data = get(self.ports[2], query + "&zip=1")
        with open(archive, "rb") as f:
            self.assertEqual(data, f.read())
        _, xml = get(self.ports[0], query)
        self.assertEqual(ET.fromstring(xml).find("articles/a").get("number"), "110")


class FtpTest(LabTestCase):
    def login(self):
        ftp = ftplib.FTP()
        try:
            ftp.connect("127.0.0.1", self.lab.ftp.port, timeout=5)
            ftp.login("pelvaro", "pelvaro")
        except BaseException:
            ftp.close()
            raise
        return ftp

    def test_upload_is_stored_and_journalled(self):
        ftp = self.login()
        ftp.storbinary("STOR 1-bild.jpg", io.BytesIO(b"j" * 3000))
        ftp.quit()
        with open(os.path.join(self.tmp, "ftp", "1-bild.jpg"), "rb") as f:
            self.assertEqual(len(f.read()), 3000)
        methods = [(e["method"], e["path"]) for e in self.lab.state.journal.entries()]
        self.assertIn(("PASS", "***"), methods)
        self.assertIn(("STOR", "1-bild.jpg"), methods)
        received = [e for e in self.lab.state.journal.entries() if e["method"] == "FTP-RECEIVED"]
        self.assertEqual(received[0]["body_size"], 3000)

    def test_wrong_key_refuses_login(self):
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "wrongkey"}})
        with self.assertRaises(ftplib.error_perm):
            self.login()

    def test_dropped_upload_is_incomplete(self):
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "drop", "after_bytes": 1000}})
        ftp = self.login()
        with self.assertRaises((ftplib.Error, OSError)):
            ftp.storbinary("STOR big.jpg", io.BytesIO(b"j" * 500000))
        ftp.close()
        size = os.path.getsize(os.path.join(self.tmp, "ftp", "big.jpg"))
        self.assertLess(size, 500000)

    def test_slow_upload_is_stored_whole(self):
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "slow", "rate": 200000, "times": 1}})
        ftp = self.login()
        ftp.storbinary("STOR slow.jpg", io.BytesIO(b"s" * 60000))
        ftp.quit()
        self.assertEqual(os.path.getsize(os.path.join(self.tmp, "ftp", "slow.jpg")), 60000)
        received = [e for e in self.lab.state.journal.entries() if e["method"] == "FTP-RECEIVED"]
        self.assertEqual([(e["path"], e["body_size"]) for e in received], [("slow.jpg", 60000)])

    def test_held_upload_is_whole_before_its_reply(self):
        # the second upload is held: stored whole, its reply only after the fault is cleared
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "hold", "skip": 1, "seconds": 30}})
        ftp = self.login()
        ftp.storbinary("STOR 1.jpg", io.BytesIO(b"a" * 100))
        replies = []
        upload = threading.Thread(target=lambda: replies.append(ftp.storbinary("STOR 2.jpg", io.BytesIO(b"b" * 70000))))
        upload.start()
        held = wait_for(lambda: [e for e in self.lab.state.journal.entries() if e["method"] == "FTP-HELD"])
        self.assertEqual([(e["path"], e["body_size"]) for e in held], [("2.jpg", 70000)])
        self.assertEqual(os.path.getsize(os.path.join(self.tmp, "ftp", "2.jpg")), 70000)
        self.assertEqual(replies, [])
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "none"}})
        upload.join(30)
        self.assertTrue(replies and replies[0].startswith("226"), replies)
        ftp.quit()

    def test_withheld_answers_come_late_while_other_sessions_are_served(self):
        # the rename is done, its answer waits; another session is served meanwhile
        ftp = self.login()
        ftp.storbinary("STOR 1.tmp", io.BytesIO(b"d" * 100))
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "withhold", "seconds": 2, "times": 1,
                                          "match": {"command": "RNTO"}}})
        ftp.sendcmd("RNFR 1.tmp")
        ftp.sock.settimeout(0.5)
        with self.assertRaises(OSError):
            ftp.sendcmd("RNTO 1.dsc")
        self.assertTrue(os.path.exists(os.path.join(self.tmp, "ftp", "1.dsc")))
        other = self.login()
        self.assertIn("1.dsc", other.nlst())
        other.quit()
        withheld = [e["path"] for e in self.lab.state.journal.entries() if e["method"] == "FTP-WITHHELD"]
        self.assertEqual(withheld, ["250"])
        ftp.sock.settimeout(5)
        self.assertTrue(ftp.sock.recv(100).startswith(b"250"))  # late, but it comes
        ftp.close()

    def test_withheld_end_of_an_upload(self):
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "withhold", "seconds": 30, "times": 1,
                                          "match": {"command": "STOR", "reply": "226"}}})
        ftp = self.login()
        ftp.sock.settimeout(1)
        with self.assertRaises(OSError):
            ftp.storbinary("STOR 2.jpg", io.BytesIO(b"b" * 7000))
        ftp.close()
        self.assertEqual(os.path.getsize(os.path.join(self.tmp, "ftp", "2.jpg")), 7000)
        withheld = [e["path"] for e in self.lab.state.journal.entries() if e["method"] == "FTP-WITHHELD"]
        self.assertEqual(withheld, ["226"])
        self.login().quit()

    def test_refused(self):
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "refused"}})
        with self.assertRaises(ConnectionRefusedError):
            self.login()
        self.lab.apply_control({"fault": {"server": "ftp", "kind": "none"}})
        self.login().quit()


class FtpProxyTest(LabTestCase):
    """ftplib as an independent client speaks each proxy dialogue by hand."""

    def proxy(self):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.lab.ftp_proxy.port, timeout=5)
        return ftp

    def proxy_lines(self):
        return ["%s %s" % (e["method"], e["path"]) for e in self.lab.state.journal.entries()
                if e["server"] == "ftpproxy"]

    def test_site_and_open_reach_the_server(self):
        for verb in ("SITE", "OPEN"):
            self.lab.state.journal.clear()
            ftp = self.proxy()
            ftp.sendcmd("USER proxy")
            ftp.sendcmd("PASS proxy")
            self.assertTrue(ftp.sendcmd("%s 127.0.0.1:%d" % (verb, self.lab.ftp.port)).startswith("220"))
            ftp.login("pelvaro", "pelvaro")
            ftp.storbinary("STOR %s.jpg" % verb, io.BytesIO(b"p" * 2000))
            ftp.quit()
            self.assertEqual(os.path.getsize(os.path.join(self.tmp, "ftp", "%s.jpg" % verb)), 2000)
            self.assertEqual(self.proxy_lines()[:6], ["USER proxy", "PASS ***", "%s 127.0.0.1:%d" % (verb, self.lab.ftp.port),
                                                      "USER pelvaro", "PASS ***", "TYPE I"])

    def test_user_and_password_forms(self):
        ftp = self.proxy()
        ftp.login("pelvaro@proxy@127.0.0.1:%d" % self.lab.ftp.port, "pelvaro@proxy")
        ftp.storbinary("STOR up.jpg", io.BytesIO(b"u" * 100))
        ftp.quit()
        self.assertEqual(os.path.getsize(os.path.join(self.tmp, "ftp", "up.jpg")), 100)

    def test_wrong_proxy_password_and_foreign_hosts_are_refused(self):
        ftp = self.proxy()
        ftp.sendcmd("USER proxy")
        with self.assertRaises(ftplib.error_perm):
            ftp.sendcmd("PASS falsch")
        ftp.close()
        self.assertIn("PROXY-LOGIN-REFUSED proxy", self.proxy_lines())
        ftp = self.proxy()
        ftp.sendcmd("USER proxy")
        ftp.sendcmd("PASS proxy")
        with self.assertRaises(ftplib.error_perm):
            ftp.sendcmd("SITE example.org:21")
        ftp.close()


@unittest.skipUnless(shutil.which("openssl"), "openssl is not installed")
class TlsTest(unittest.TestCase):
    def test_https_is_trusted_only_with_the_labs_certificate(self):
        import ssl
        lab = Lab(1, with_ftp=False, tls=True)
        lab.start()
        try:
            info = lab.describe()
            self.assertEqual(info["scheme"], "https")
            url = "https://127.0.0.1:%d/bon?code=WERT50&mode=check" % info["http"][0]
            with self.assertRaises(urllib.error.URLError) as cm:
                urllib.request.urlopen(url, timeout=5, context=ssl.create_default_context())
            self.assertIsInstance(cm.exception.reason, ssl.SSLCertVerificationError)
            trusted = ssl.create_default_context(cafile=info["ca_file"])
            with urllib.request.urlopen(url, timeout=5, context=trusted) as r:
                self.assertEqual(children(r.read())[1]["status"], "ok")
        finally:
            lab.stop()
        self.assertFalse(os.path.exists(info["ca_file"]))


class CommandLineTest(unittest.TestCase):
    def test_ready_line_stdin_commands_and_end_on_eof(self):
        tmp = tempfile.mkdtemp(prefix="labcli-")
        self.addCleanup(shutil.rmtree, tmp, True)
        ready_file = os.path.join(tmp, "ready.json")
        proc = subprocess.Popen(
            [sys.executable, os.path.join(LAB_DIR, "lab.py"), "--servers", "2", "--refuse", "0",
             "--fault", "1:http500::1", "--voucher-status", "bon used", "--stdin-control",
             "--ready-file", ready_file, "--journal", os.path.join(tmp, "j.jsonl"), "--no-ftp"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            info = json.loads(proc.stdout.readline())
            with open(ready_file) as f:
                self.assertEqual(json.load(f)["http"], info["http"])
            self.assertEqual(info["open"], [False, True])
            self.assertIsNone(info["ftp"])
            with self.assertRaises(urllib.error.HTTPError):
                get(info["http"][1], "/bon?code=X&mode=check")
            _, body = get(info["http"][1], "/bon?code=X&mode=check")
            self.assertEqual(children(body)[1]["status"], "bon used")
            proc.stdin.write('{"op": "journal"}\n')
            proc.stdin.flush()
            answer = json.loads(proc.stdout.readline())
            self.assertEqual([e["status"] for e in answer["journal"]], [500, 200])
            proc.stdin.write('{"op": "control", "fault": {"server": 0, "kind": "none"}}\n')
            proc.stdin.flush()
            self.assertTrue(json.loads(proc.stdout.readline())["ok"])
            self.assertEqual(get(info["http"][0], "/bon?code=X")[0], 200)
            proc.stdin.write('{"op": "frobnicate"}\n')
            proc.stdin.flush()
            self.assertFalse(json.loads(proc.stdout.readline())["ok"])
            proc.stdin.close()
            self.assertEqual(proc.wait(), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
            if not proc.stdin.closed:
                proc.stdin.close()


if __name__ == "__main__":
    unittest.main()


class OrderServicesTest(LabTestCase):
    """Order registration, FTP sessions and the HTTP upload as the sender uses them."""

    def order(self, mode, detail, **extra):
        import hashlib
        key = hashlib.md5(("notav" + mode + detail).encode()).hexdigest().upper()
        params = {"mode": mode, "mail": "notavailable", "key": key}
        params["size" if mode == "prepare" else "order"] = detail
        params.update(extra)
        return children(get(self.ports[0], "/order?" + urllib.parse.urlencode(params))[1])[1]

    def test_finish_is_idempotent_and_a_finished_order_cannot_be_cancelled(self):
        reply = self.order("prepare", "100")
        self.assertEqual(reply["status"], "OK")
        nr = reply["ordernr"]
        self.assertEqual(self.order("finish", nr, server="1")["status"], "OK")
        self.assertEqual(self.order("finish", nr, server="1")["status"], "OK")
        self.assertEqual(self.order("cancel", nr, server="1")["status"], "order finished")
        self.assertEqual(self.order("start", "x", server="1")["status"], "order not found")
        bad = children(get(self.ports[0], "/order?mode=finish&mail=notavailable&order=%s&key=00" % nr)[1])[1]
        self.assertEqual(bad["status"], "wrong key")

    def test_a_prepare_repeated_under_its_idempotency_key_is_registered_once(self):
        import hashlib
        key = hashlib.md5(b"notavprepare100").hexdigest().upper()
        path = "/order?mode=prepare&mail=notavailable&size=100&key=" + key

        def prepare(port, once=None):
            headers = {"Idempotency-Key": '"%s"' % once} if once else {}
            req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), headers=headers)
            with urllib.request.urlopen(req, timeout=5) as r:
                return children(r.read())[1]["ordernr"]

        first = prepare(self.ports[0], "a-1")
        self.assertEqual(prepare(self.ports[1], "a-1"), first, "the repeat, to another server, is the same order")
        self.assertNotIn(prepare(self.ports[0], "b-2"), (first,))
        self.assertNotIn(prepare(self.ports[0]), (first,))
        orders = self.lab.apply_control({"order": {}})["order"]["orders"]
        self.assertEqual(len(orders), 3, orders)

    def test_a_session_user_has_its_own_folder_and_ends_with_stop(self):
        import hashlib
        self.lab.state.keys["FtpSessionKey"] = "k"
        key = hashlib.md5(b"4711knotavailable").hexdigest().upper()
        query = "/prepareftp?order=4711&mail=notavailable&key=" + key
        _, body = get(self.ports[1], query)
        password = children(body)[1]["data"]
        _, again = get(self.ports[1], query)
        self.assertEqual(children(again)[1]["data"], password, "the same password while the session lives")
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.lab.ftp.port, timeout=5)
        ftp.login("4711", password)
        ftp.storbinary("STOR 1-a.jpg", io.BytesIO(b"abc"))
        ftp.quit()
        self.assertTrue(os.path.isfile(os.path.join(self.lab.files_root, "4711", "1-a.jpg")))
        get(self.ports[1], query + "&action=stop")
        with self.assertRaises(ftplib.error_perm):
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", self.lab.ftp.port, timeout=5)
            ftp.login("4711", password)

    def test_a_renewed_session_refuses_its_old_password_and_hands_out_the_new_one(self):
        import hashlib
        self.lab.state.keys["FtpSessionKey"] = "k"
        key = hashlib.md5(b"4712knotavailable").hexdigest().upper()
        query = "/prepareftp?order=4712&mail=notavailable&key=" + key
        old = children(get(self.ports[0], query)[1])[1]["data"]
        self.lab.apply_control({"ftp": {"renew": ["4712"]}})
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.lab.ftp.port, timeout=5)
        with self.assertRaises(ftplib.error_perm) as cm:
            ftp.login("4712", old)
        self.assertTrue(str(cm.exception).startswith("530"), cm.exception)
        ftp.close()
        new = children(get(self.ports[0], query)[1])[1]["data"]
        self.assertNotEqual(new, old)
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.lab.ftp.port, timeout=5)
        ftp.login("4712", new)
        ftp.quit()
        with self.assertRaises(LabError):
            self.lab.apply_control({"ftp": {"renew": ["no-such-session"]}})

    def test_a_slow_upload_arrives_whole(self):
        post_json(self.control, "/_control", {"fault": {"server": 0, "kind": "slow", "rate": 200000, "times": 1,
                                                        "route": "upload"}})
        payload = b"s" * 60000
        body = ("--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.jpg\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n").encode() + payload + \
            b"\r\n--XyZ\r\nContent-Disposition: form-data; name=\"filename\"\r\n\r\n1-s.jpg\r\n--XyZ--\r\n"
        req = urllib.request.Request("http://127.0.0.1:%d/upload?id=78" % self.ports[0], data=body, method="POST",
                                     headers={"Content-Type": "multipart/form-data; boundary=XyZ"})
        with urllib.request.urlopen(req, timeout=10) as r:
            self.assertEqual(children(r.read())[1]["status"], "OK")
        with open(os.path.join(self.lab.files_root, "78", "1-s.jpg"), "rb") as f:
            self.assertEqual(f.read(), payload)
        entry = [e for e in self.lab.state.journal.entries() if e.get("service") == "upload"][-1]
        self.assertEqual(entry["fault"], "slow")
        self.assertEqual(entry["body_size"], len(body))

    def test_upload_stores_a_form_and_a_fault_can_hit_one_route_only(self):
        boundary = "XyZ"
        body = ("--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.jpg\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n").encode() + b"\x00\x01\xff" + \
            b"\r\n--XyZ\r\nContent-Disposition: form-data; name=\"filename\"\r\n\r\n1-a.jpg\r\n--XyZ--\r\n"
        post_json(self.control, "/_control", {"fault": {"server": 0, "kind": "http500", "route": "check"}})
        req = urllib.request.Request("http://127.0.0.1:%d/upload?id=77" % self.ports[0], data=body, method="POST",
                                     headers={"Content-Type": "multipart/form-data; boundary=" + boundary})
        with urllib.request.urlopen(req, timeout=5) as r:
            self.assertEqual(children(r.read())[1]["status"], "OK")
        with open(os.path.join(self.lab.files_root, "77", "1-a.jpg"), "rb") as f:
            self.assertEqual(f.read(), b"\x00\x01\xff")
        with self.assertRaises(urllib.error.HTTPError):
            get(self.ports[0], "/check")
        import hashlib
        key = hashlib.md5(b"77").hexdigest()
        _, listing = get(self.ports[0], "/upload?id=77&action=check&key=" + key)
        files = ET.fromstring(listing).find("files")
        self.assertEqual([(f.get("name"), f.get("size")) for f in files], [("1-a.jpg", "3")])
