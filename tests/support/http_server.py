#!/usr/bin/env python3
"""A local HTTP server for tests: answers each request from a table the test writes.

Usage: http_server.py ANSWERS_JSON LOG_FILE

Listens on 127.0.0.1 on a free port and prints that port as the first line of stdout.

ANSWERS_JSON maps a full request target (path and query, exactly as the client sends it,
e.g. "/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst") to an answer. It is read again on every
request, so a test may replace it between requests (write a new file and rename it over).
A target missing from the table gets a 404. An answer is an object:
    "behaviour": "body" (default), "stream", "drip", "silent" or "drop"
    "status":    HTTP status, default 200 (body and stream)
    "headers":   extra response headers, {"Name": "value"}
    body:    "body" (text, sent as UTF-8) or "body_base64" (exact bytes); Content-Length is sent
    stream:  "size" bytes of "x" (default 10 MiB), sent in pieces; "content_length": true to
             declare the size, else the body ends when the connection closes
    drip:    "body" sent one byte at a time, "interval" seconds apart (default 0.5), after the
             status line and headers (Content-Length declared); a slow but live server
    silent:  reads the request, then answers nothing for "seconds" (default 60)
    drop:    reads the request, then closes the connection without an answer

LOG_FILE gets one JSON object a line, flushed before the answer is sent:
    {"event": "request", "method": ..., "path": ..., "headers": {...}, "time": seconds}
("time": when it arrived, in seconds since the epoch, fractional)
and after each stream:
    {"event": "stream_end", "path": ..., "sent": bytes, "complete": bool}

SIGTERM stops the server at once, silent answers included.
"""

import base64
import http.server
import json
import signal
import sys
import threading
import time

CHUNK = b"x" * 65536


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.0: one request a connection, so an unsized stream ends with the connection.
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def record(self, entry):
        server = self.server
        with server.log_lock:
            server.log.write(json.dumps(entry) + "\n")
            server.log.flush()

    def answer_for(self, path):
        with open(self.server.answers_path, encoding="utf-8") as f:
            return json.load(f).get(path)

    def handle_any(self):
        self.record({"event": "request", "method": self.command, "path": self.path,
                     "headers": dict(self.headers.items()), "time": time.time()})
        answer = self.answer_for(self.path)
        if answer is None:
            answer = {"status": 404, "body": "no answer for " + self.path}
        behaviour = answer.get("behaviour", "body")
        if behaviour == "silent":
            time.sleep(answer.get("seconds", 60))
            self.close_connection = True
        elif behaviour == "drop":
            self.close_connection = True
        elif behaviour == "stream":
            self.stream(answer)
        elif behaviour == "drip":
            self.drip(answer)
        else:
            if "body_base64" in answer:
                body = base64.b64decode(answer["body_base64"])
            else:
                body = answer.get("body", "").encode("utf-8")
            self.start_answer(answer, len(body))
            self.wfile.write(body)

    def start_answer(self, answer, length):
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def stream(self, answer):
        size = answer.get("size", 10 * 1024 * 1024)
        sent = 0
        try:
            self.start_answer(answer, size if answer.get("content_length") else None)
            self.wfile.flush()
            while sent < size:
                piece = CHUNK[: min(len(CHUNK), size - sent)]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.record({"event": "stream_end", "path": self.path, "sent": sent,
                     "complete": sent == size})

    def drip(self, answer):
        body = answer.get("body", "").encode("utf-8")
        try:
            self.start_answer(answer, len(body))
            self.wfile.flush()
            for i in range(len(body)):
                time.sleep(answer.get("interval", 0.5))
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    server = Server(("127.0.0.1", 0), Handler)
    server.answers_path = sys.argv[1]
    server.log = open(sys.argv[2], "a", encoding="utf-8")
    server.log_lock = threading.Lock()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
        server.log.close()


if __name__ == "__main__":
    main()
