#!/usr/bin/env python3
"""The web service of Kalvenmoor SS Tool: one script with the tool's three query forms.

    ?mode=sst_ver&ref=sst          the latest published version, as bare text ("1.03")
    ?mode=sst_clap&ref=sstVERSION  counts one clap for today and answers exactly "clap ok"
    ?mode=sst&ref=sstVERSION       the site page (any other ref, or none, shows it too)

A clap counts only in the tool's own form (a GET of exactly that query); any other clap is
refused with 400 and not counted. Claps are kept in SQLite, one row per day (UTC).

On a web host: copy this file to cgi-bin/kalv/act.cgi and make it executable (Python 3, standard
library only). Settings, from the environment (SetEnv in .htaccess) or the defaults below:
    KALV_LATEST_VERSION  the version the version query answers
    KALV_CLAP_DB         the SQLite file; its folder must be writable by the script's user

Locally: act.cgi --serve PORT [--db FILE] [--latest VERSION] serves the same answers at
http://127.0.0.1:PORT/cgi-bin/kalv/act.cgi and prints that address once it listens (PORT 0
picks a free port).
"""

import argparse
import datetime
import html
import http.server
import os
import re
import sqlite3
import sys
import urllib.parse

SCRIPT_PATH = "/cgi-bin/kalv/act.cgi"
LATEST_VERSION = "1.03"
DEFAULT_DB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "claps.sqlite3")

TOOL_CLAP = re.compile(r"mode=sst_clap&ref=sst(\d+(?:\.\d+)?)")
TOOL_REF = re.compile(r"sst(\d+(?:\.\d+)?)")
LEADING_NUMBER = re.compile(r"\s*(\d+(?:\.\d*)?)")


class Answer:
    def __init__(self, status, body, content_type="text/plain; charset=utf-8"):
        self.status = status
        self.body = body.encode("utf-8")
        self.content_type = content_type

    def headers(self):
        # A clap or a version must never come out of a cache.
        return [("Content-Type", self.content_type), ("Content-Length", str(len(self.body))),
                ("Cache-Control", "no-store")]


class ClapBook:
    """Claps per day in one SQLite table."""

    def __init__(self, path, today=None):
        self.path = path
        self.today = today or (lambda: datetime.datetime.now(datetime.timezone.utc).date())

    def _open(self):
        db = sqlite3.connect(self.path, timeout=10)
        db.execute("CREATE TABLE IF NOT EXISTS claps (day TEXT PRIMARY KEY, count INTEGER NOT NULL)")
        return db

    def add(self):
        db = self._open()
        try:
            with db:
                db.execute("INSERT INTO claps (day, count) VALUES (?, 1) "
                           "ON CONFLICT (day) DO UPDATE SET count = count + 1",
                           (self.today().isoformat(),))
        finally:
            db.close()

    def counts(self):
        """(today's claps, all claps)."""
        db = self._open()
        try:
            today = db.execute("SELECT count FROM claps WHERE day = ?",
                               (self.today().isoformat(),)).fetchone()
            total = db.execute("SELECT COALESCE(SUM(count), 0) FROM claps").fetchone()
        finally:
            db.close()
        return (today[0] if today else 0), total[0]


def leading_number(text):
    """The number at the start of a version text, as the tool reads it; 0 when there is none."""
    found = LEADING_NUMBER.match(text)
    return float(found.group(1)) if found else 0.0


def site_page(query, latest, book):
    refs = urllib.parse.parse_qs(query).get("ref", [])
    used = TOOL_REF.fullmatch(refs[0]) if refs else None
    shown = html.escape(latest)
    if used is None:
        yours = ""
    elif float(used.group(1)) < leading_number(latest):
        yours = (f"<p>お使いのバージョン {used.group(1)} より新しい {shown} が公開されています。"
                 f"<br>Version {shown} is out; you have {used.group(1)}.</p>")
    else:
        yours = (f"<p>お使いのバージョン {used.group(1)} が最新です。"
                 f"<br>You have the latest version.</p>")
    try:
        today, total = book.counts()
        claps = f"<p>Clap: 今日 {today} 回、これまでに {total} 回 (today {today}, in all {total})</p>"
    except sqlite3.Error:
        claps = ""
    body = f"""<!DOCTYPE html>
<html lang="ja">
<head><meta charset="utf-8"><title>Kalvenmoor SS Tool</title></head>
<body>
<h1>Kalvenmoor SS Tool</h1>
<p>Kalvenmoor のスクリーンショットを一覧・表示・コピー・削除し、ゲームの BGM を流すツールです。<br>
Lists, shows, copies and deletes the screenshots of Kalvenmoor and plays the game's music.</p>
<p>最新バージョン (latest version): {shown}</p>
{yours}
{claps}
</body>
</html>
"""
    return Answer(200, body, "text/html; charset=utf-8")


def answer(method, query, latest, book):
    """The answer to one request for the script, from its method and raw query string."""
    mode = urllib.parse.parse_qs(query).get("mode", [None])[0]
    if method not in ("GET", "HEAD"):
        return Answer(405, "GET only")
    if mode == "sst_ver":
        return Answer(200, latest)
    if mode == "sst_clap":
        if method != "GET" or not TOOL_CLAP.fullmatch(query):
            return Answer(400, "clap refused")
        try:
            book.add()
        except sqlite3.Error:
            return Answer(503, "clap not recorded")
        return Answer(200, "clap ok")
    if mode == "sst" or not query:
        return site_page(query, latest, book)
    return Answer(404, "unknown query")


def settings():
    return (os.environ.get("KALV_LATEST_VERSION", LATEST_VERSION),
            ClapBook(os.environ.get("KALV_CLAP_DB", DEFAULT_DB)))


def run_cgi():
    latest, book = settings()
    reply = answer(os.environ.get("REQUEST_METHOD", "GET"), os.environ.get("QUERY_STRING", ""),
                   latest, book)
    phrase = http.HTTPStatus(reply.status).phrase
    head = f"Status: {reply.status} {phrase}\r\n" + "".join(
        f"{name}: {value}\r\n" for name, value in reply.headers()) + "\r\n"
    sys.stdout.buffer.write(head.encode("ascii"))
    if os.environ.get("REQUEST_METHOD") != "HEAD":
        sys.stdout.buffer.write(reply.body)
    sys.stdout.buffer.flush()


class LocalHandler(http.server.BaseHTTPRequestHandler):
    def reply(self, method):
        url = urllib.parse.urlsplit(self.path)
        if url.path != SCRIPT_PATH:
            result = Answer(404, "no such page")
        else:
            result = answer(method, url.query, self.server.latest, self.server.book)
        self.send_response(result.status)
        for name, value in result.headers():
            self.send_header(name, value)
        self.end_headers()
        if method != "HEAD":
            self.wfile.write(result.body)

    def do_GET(self):
        self.reply("GET")

    def do_HEAD(self):
        self.reply("HEAD")

    def do_POST(self):
        self.reply("POST")


def serve(port, db, latest):
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), LocalHandler)
    except OSError as error:
        sys.exit(f"act.cgi: cannot listen on 127.0.0.1:{port}: {error.strerror}")
    server.latest = latest
    server.book = ClapBook(db)
    print(f"http://127.0.0.1:{server.server_address[1]}{SCRIPT_PATH}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


def main():
    if "GATEWAY_INTERFACE" in os.environ:
        run_cgi()
        return
    parser = argparse.ArgumentParser(description="Serves the tool's web service on 127.0.0.1.")
    parser.add_argument("--serve", type=int, metavar="PORT", required=True)
    parser.add_argument("--db", default=os.environ.get("KALV_CLAP_DB", DEFAULT_DB))
    parser.add_argument("--latest", default=os.environ.get("KALV_LATEST_VERSION", LATEST_VERSION))
    arguments = parser.parse_args()
    serve(arguments.serve, arguments.db, arguments.latest)


if __name__ == "__main__":
    main()
