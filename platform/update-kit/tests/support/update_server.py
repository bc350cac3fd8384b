"""A loopback update server for the tests.

Serves the files under ROOT by request path (the query is ignored for the
lookup). Every request line is appended to ROOT/requests.log. A file beside
the served one changes how it is answered:
  <file>.status    answer with that HTTP status and an empty body
  <file>.redirect  answer 302 with the address it holds as the Location
  <file>.stall     send the headers, then nothing more
  <file>.truncate  announce the full length, send half, then close
  <file>.nolength  send the body without a Content-Length
  <file>.drip      for the next request alone (it becomes <file>.dripping),
                   send the body one byte every tenth of a second for as
                   long as <file>.dripping exists, then close
"""
import os
import sys
import time
import urllib.parse

import loopback_http

ROOT = os.path.realpath(sys.argv[1])


class Handler(loopback_http.QuietHandler):
    @staticmethod
    def take(control, renamed):
        try:
            os.rename(control, renamed)
            return True
        except FileNotFoundError:
            return False

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        file = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if os.path.exists(file + ".status"):
            with open(file + ".status") as f:
                status = int(f.read().strip())
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(file + ".redirect"):
            with open(file + ".redirect") as f:
                location = f.read().strip()
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not file.startswith(ROOT) or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        if os.path.exists(file + ".nolength"):
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if os.path.exists(file + ".stall"):
            self.wfile.flush()
            time.sleep(600)
            return
        if self.take(file + ".drip", file + ".dripping"):
            try:
                for i in range(len(body)):
                    if not os.path.exists(file + ".dripping"):
                        break
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return
        if os.path.exists(file + ".truncate"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


loopback_http.serve(Handler)
