"""The web service script: its answers to the tool's three query forms and to everything else,
the clap count in SQLite, the CGI protocol and the local server.

Usage: test_service.py PATH_TO_act.cgi (or KALV_SERVICE_SCRIPT in the environment)
"""

import datetime
import importlib.machinery
import importlib.util
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

SCRIPT = os.environ.get("KALV_SERVICE_SCRIPT") or sys.argv.pop(1)


def load_service():
    loader = importlib.machinery.SourceFileLoader("act_service", SCRIPT)
    spec = importlib.util.spec_from_loader("act_service", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


act = load_service()

# The queries exactly as the tool sends them for version 1.03.
VERSION_QUERY = "mode=sst_ver&ref=sst"
CLAP_QUERY = "mode=sst_clap&ref=sst1.03"
SITE_QUERY = "mode=sst&ref=sst1.03"


class Day:
    """A clock the test moves by hand."""

    def __init__(self):
        self.day = datetime.date(2026, 12, 20)

    def __call__(self):
        return self.day


class ServiceCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.folder.name, "claps.sqlite3")
        self.day = Day()
        self.book = act.ClapBook(self.db, self.day)

    def tearDown(self):
        self.folder.cleanup()

    def ask(self, query, method="GET", latest="1.03"):
        return act.answer(method, query, latest, self.book)

    def rows(self):
        if not os.path.exists(self.db):
            return []
        with sqlite3.connect(self.db) as db:
            return db.execute("SELECT day, count FROM claps ORDER BY day").fetchall()


class Answers(ServiceCase):
    def test_tool_forms(self):
        table = [
            # query, latest, status, exact body (None: an HTML page)
            (VERSION_QUERY, "1.03", 200, "1.03"),
            (VERSION_QUERY, "1.10", 200, "1.10"),
            (CLAP_QUERY, "1.03", 200, "clap ok"),
            ("mode=sst_clap&ref=sst2", "1.03", 200, "clap ok"),
            (SITE_QUERY, "1.03", 200, None),
            ("", "1.03", 200, None),
        ]
        for query, latest, status, body in table:
            with self.subTest(query=query, latest=latest):
                reply = self.ask(query, latest=latest)
                self.assertEqual(reply.status, status)
                if body is None:
                    self.assertTrue(reply.content_type.startswith("text/html"))
                    self.assertIn(b"<title>Kalvenmoor SS Tool</title>", reply.body)
                else:
                    self.assertEqual(reply.body, body.encode())
                    self.assertTrue(reply.content_type.startswith("text/plain"))
                self.assertIn(("Cache-Control", "no-store"), reply.headers())
                self.assertIn(("Content-Length", str(len(reply.body))), reply.headers())

    def test_refused_claps_are_not_counted(self):
        table = [
            # query, method, status
            ("mode=sst_clap", "GET", 400),
            ("mode=sst_clap&ref=sst", "GET", 400),
            ("mode=sst_clap&ref=web", "GET", 400),
            ("mode=sst_clap&ref=sst1.03&again=1", "GET", 400),
            ("ref=sst1.03&mode=sst_clap", "GET", 400),
            ("mode=sst_clap&ref=sst1.03x", "GET", 400),
            ("mode=sst_clap&ref=sst%31.03", "GET", 400),
            (CLAP_QUERY, "HEAD", 400),
            (CLAP_QUERY, "POST", 405),
            (CLAP_QUERY, "PUT", 405),
        ]
        for query, method, status in table:
            with self.subTest(query=query, method=method):
                reply = self.ask(query, method)
                self.assertEqual(reply.status, status)
                self.assertNotEqual(reply.body, b"clap ok")
        self.assertEqual(self.rows(), [])

    def test_unknown_queries(self):
        for query in ["mode=other", "mode=SST_VER&ref=sst", "mode=", "x=1"]:
            with self.subTest(query=query):
                self.assertEqual(self.ask(query).status, 404)

    def test_site_page_speaks_to_the_visitors_version(self):
        table = [
            # query, latest, expected text, text that must not be there
            (SITE_QUERY, "1.03", "お使いのバージョン 1.03 が最新です", "新しい"),
            ("mode=sst&ref=sst1.02", "1.03", "より新しい 1.03 が公開されています", "が最新です"),
            ("mode=sst&ref=sst1.03", "1.1", "より新しい 1.1 が公開されています", "が最新です"),
            ("mode=sst&ref=sst1.1", "1.03", "お使いのバージョン 1.1 が最新です", "新しい"),
            ("mode=sst", "1.03", "最新バージョン (latest version): 1.03", "お使いの"),
            ("mode=sst&ref=<b>x</b>", "1.03", "Kalvenmoor SS Tool", "<b>"),
            (SITE_QUERY, "<i>1.04</i>", "&lt;i&gt;1.04&lt;/i&gt;", "<i>"),
        ]
        for query, latest, present, absent in table:
            with self.subTest(query=query, latest=latest):
                page = self.ask(query, latest=latest).body.decode()
                self.assertIn(present, page)
                self.assertNotIn(absent, page)


class ClapCount(ServiceCase):
    def test_one_row_per_day(self):
        for _ in range(3):
            self.assertEqual(self.ask(CLAP_QUERY).body, b"clap ok")
        self.day.day += datetime.timedelta(days=1)
        self.ask(CLAP_QUERY)
        self.assertEqual(self.rows(), [("2026-12-20", 3), ("2026-12-21", 1)])
        page = self.ask(SITE_QUERY).body.decode()
        self.assertIn("今日 1 回、これまでに 4 回", page)

    def test_claps_from_two_processes_add_up(self):
        # Each CGI request is a process of its own; SQLite's lock keeps the count whole.
        env = dict(os.environ, GATEWAY_INTERFACE="CGI/1.1", REQUEST_METHOD="GET",
                   QUERY_STRING=CLAP_QUERY, KALV_CLAP_DB=self.db)
        runs = [subprocess.Popen([sys.executable, SCRIPT], env=env, stdout=subprocess.DEVNULL)
                for _ in range(8)]
        self.assertEqual([run.wait(60) for run in runs], [0] * 8)
        self.assertEqual(sum(count for _, count in self.rows()), 8)

    def test_unwritable_store_is_no_success(self):
        self.book.path = os.path.join(self.folder.name, "missing", "claps.sqlite3")
        self.assertEqual(self.ask(CLAP_QUERY).status, 503)
        page = self.ask(SITE_QUERY)
        self.assertEqual(page.status, 200)
        self.assertNotIn("Clap:", page.body.decode())


def run_cgi(query, method="GET", db=None, latest=None):
    env = {"PATH": os.environ.get("PATH", ""), "GATEWAY_INTERFACE": "CGI/1.1",
           "REQUEST_METHOD": method, "QUERY_STRING": query}
    if db:
        env["KALV_CLAP_DB"] = db
    if latest:
        env["KALV_LATEST_VERSION"] = latest
    out = subprocess.run([sys.executable, SCRIPT], env=env, capture_output=True, timeout=60,
                         check=True).stdout
    head, _, body = out.partition(b"\r\n\r\n")
    lines = head.decode("ascii").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines)
    return headers, body


class CgiEntry(ServiceCase):
    def test_answers_through_the_cgi_protocol(self):
        table = [
            # query, method, status line, exact body (None: check the length only)
            (VERSION_QUERY, "GET", "200 OK", b"1.07"),
            (CLAP_QUERY, "GET", "200 OK", b"clap ok"),
            ("mode=sst_clap", "GET", "400 Bad Request", b"clap refused"),
            (SITE_QUERY, "GET", "200 OK", None),
            (VERSION_QUERY, "HEAD", "200 OK", b""),
        ]
        for query, method, status, body in table:
            with self.subTest(query=query, method=method):
                headers, got = run_cgi(query, method, self.db, "1.07")
                self.assertEqual(headers["Status"], status)
                if body is not None:
                    self.assertEqual(got, body)
                if method == "GET":
                    self.assertEqual(int(headers["Content-Length"]), len(got))
        self.assertEqual(self.rows(), [(datetime.datetime.now(datetime.timezone.utc).date()
                                        .isoformat(), 1)])

    def test_defaults_beside_the_script(self):
        # Without settings the script answers its own version; the store's default is its folder.
        headers, body = run_cgi(VERSION_QUERY)
        self.assertEqual(body, act.LATEST_VERSION.encode())
        self.assertEqual(os.path.dirname(act.DEFAULT_DB), os.path.dirname(os.path.abspath(SCRIPT)))


class LocalServer(ServiceCase):
    def start(self, port=0):
        server = subprocess.Popen([sys.executable, SCRIPT, "--serve", str(port), "--db", self.db,
                                   "--latest", "1.05"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, server)
        return server, server.stdout.readline().strip()

    @staticmethod
    def stop(server):
        server.kill()
        server.wait(30)
        server.stdout.close()
        server.stderr.close()

    def fetch(self, url, method="GET"):
        request = urllib.request.Request(url, method=method)
        try:
            with urllib.request.urlopen(request, timeout=30) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def test_serves_the_script_address_only(self):
        _, address = self.start()
        self.assertRegex(address, r"^http://127\.0\.0\.1:\d+/cgi-bin/kalv/act\.cgi$")
        root = address[: -len(act.SCRIPT_PATH)]
        table = [
            # url, method, status, exact body (None: the page)
            (address + "?" + VERSION_QUERY, "GET", 200, b"1.05"),
            (address + "?" + CLAP_QUERY, "GET", 200, b"clap ok"),
            (address + "?" + CLAP_QUERY, "POST", 405, None),
            (address + "?" + SITE_QUERY, "GET", 200, None),
            (root + "/cgi-bin/kalv/other.cgi?" + VERSION_QUERY, "GET", 404, None),
            (root + "/", "GET", 404, None),
        ]
        for url, method, status, body in table:
            with self.subTest(url=url, method=method):
                got_status, got = self.fetch(url, method)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got, body)
        self.assertEqual(sum(count for _, count in self.rows()), 1)

    def test_busy_port_says_so(self):
        _, address = self.start()
        port = int(address.split(":")[2].split("/")[0])
        second, first_line = self.start(port)
        self.assertEqual(first_line, "")
        self.assertNotEqual(second.wait(30), 0)
        message = second.stderr.read().strip()
        self.assertEqual(len(message.splitlines()), 1)
        self.assertIn(f"127.0.0.1:{port}", message)
        self.assertIn("in use", message)


if __name__ == "__main__":
    unittest.main()
