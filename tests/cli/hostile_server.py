#!/usr/bin/env python3
"""A kestrova-server impostor for tests of the CLI against a hostile or broken server.

Usage: hostile_server.py MODE. Prints the port it listens on, then serves until killed. The auth
routes always answer as the real server does; the database answers according to MODE:
  polite     GET -> null, writes -> ok, streams -> the whole node (null), then keep-alives
  garbage    streams send endless bytes without a line end
  line       streams send one endless "data:" line
  datalines  streams send endless "data:" lines of one event that never ends
  flood      streams send an endless flood of put events under new keys
  hugebody   every database answer announces 5 GB and sends zeros
  silence    database requests are read and never answered
  status500  every database answer is 500
  nonjson    every database answer is 200 with text that is not JSON
  redirect   every database answer redirects to itself
  trickle    streams send a whole event one byte a second
"""
import json
import socket
import socketserver
import sys
import threading
import time

MODE = sys.argv[1] if len(sys.argv) > 1 else "polite"
SESSION = {"localId": "u1", "email": "anna@example.com", "idToken": "id-token",
           "refreshToken": "refresh-token", "expiresIn": "3600"}


def read_request(rfile):
    line = rfile.readline()
    if not line:
        return None
    method, target, _ = line.decode("latin-1").split(" ", 2)
    headers = {}
    while True:
        header = rfile.readline().decode("latin-1").strip()
        if not header:
            break
        name, _, value = header.partition(":")
        headers[name.strip().lower()] = value.strip()
    body = rfile.read(int(headers.get("content-length", "0") or 0))
    return method, target, headers, body


class Handler(socketserver.StreamRequestHandler):
    def send(self, status, body, content_type="application/json", extra=""):
        head = (f"HTTP/1.1 {status}\r\nContent-Type: {content_type}\r\n"
                f"Content-Length: {len(body)}\r\n{extra}\r\n")
        self.wfile.write(head.encode() + body)
        self.wfile.flush()

    def stream_head(self):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                         b"Cache-Control: no-cache\r\nConnection: close\r\n\r\n")

    def endless(self, first, piece):
        self.stream_head()
        self.wfile.write(first)
        while True:
            self.wfile.write(piece)

    def handle(self):
        try:
            while True:
                request = read_request(self.rfile)
                if request is None:
                    return
                method, target, headers, _ = request
                if target.startswith("/auth/"):
                    self.send("200 OK", json.dumps(SESSION).encode())
                    continue
                if not self.database(method, target, headers):
                    return
        except (BrokenPipeError, ConnectionResetError):
            return

    def database(self, method, target, headers):
        """Answers one database request; False when the connection is done."""
        stream = "text/event-stream" in headers.get("accept", "")
        if MODE == "silence":
            time.sleep(3600)
            return False
        if MODE == "status500":
            self.send("500 Internal Server Error", b'{"error":{"code":500,"message":"x"}}')
            return True
        if MODE == "nonjson":
            self.send("200 OK", b"<html>not json</html>", "text/html")
            return True
        if MODE == "redirect":
            self.send("307 Temporary Redirect", b"", extra=f"Location: {target}\r\n")
            return True
        if MODE == "hugebody":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             b"Content-Length: 5368709120\r\n\r\n")
            zeros = bytes(65536)
            while True:
                self.wfile.write(zeros)
        if stream:
            if MODE == "garbage":
                self.endless(b"", bytes(range(1, 10)) * 7000)
            if MODE == "line":
                self.endless(b"event: put\ndata: ", b"x" * 65536)
            if MODE == "datalines":
                self.endless(b"event: put\n", b"data: " + b"y" * 1000 + b"\n")
            if MODE == "flood":
                self.stream_head()
                self.wfile.write(b'event: put\ndata: {"path":"/","data":null}\n\n')
                filler = "f" * 4000
                n = 0
                while True:
                    n += 1
                    self.wfile.write(f'event: put\ndata: {{"path":"/k{n}","data":"{filler}"}}\n\n'
                                     .encode())
            if MODE == "trickle":
                self.stream_head()
                for byte in b'event: put\ndata: {"path":"/","data":null}\n\n':
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(1)
                return False
            self.stream_head()
            self.wfile.write(b'event: put\ndata: {"path":"/","data":null}\n\n')
            self.wfile.flush()
            while True:
                time.sleep(1)
                self.wfile.write(b"event: keep-alive\ndata: null\n\n")
                self.wfile.flush()
        if method == "GET":
            self.send("200 OK", b"null", extra='ETag: "e1"\r\n')
        elif method == "POST":
            self.send("200 OK", b'{"name":"k1"}')
        else:
            self.send("200 OK", b"null")
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
