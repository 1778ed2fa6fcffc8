#!/usr/bin/env python3
"""A small HTTPS (or plain HTTP) server on loopback for the web client tests.

Serves the files of --root and a few misbehaving paths; writes its port to --port-file and
prints "ready". --log names a file that gets the path of every request, one a line.
--exit-with-parent ends it when the process that started it ends.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_bytes(self, size):
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = b"x" * (1 << 20)
        try:
            while size > 0:
                self.wfile.write(chunk[:size])
                size -= len(chunk)
        except OSError:
            pass

    def do_GET(self):
        if self.server.log:
            with open(self.server.log, "a") as f:
                f.write(self.path + "\n")
        if self.path == "/http10":
            self.wfile.write(b"HTTP/1.0 200\r\n\r\nhello")
            self.close_connection = True
        elif self.path == "/close":
            self.close_connection = True
        elif self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(10)
        elif self.path == "/big":
            self.send_bytes(2 << 20)
        elif self.path.startswith("/huge/"):
            self.send_bytes((64 << 20) + 1)
        elif self.path.startswith("/redirect-to/"):
            self.send_response(302)
            self.send_header("Location", self.path[len("/redirect-to/"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path.startswith("/trickle"):
            # Complete headers, then one byte every half second.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass
        elif self.path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.close_connection = True
        elif self.path == "/to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/versions.txt" % self.server.server_port)
            self.end_headers()
        else:
            super().do_GET()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exit-with-parent", action="store_true")
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    args = parser.parse_args()

    os.chdir(args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log = os.path.abspath(args.log) if args.log else None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file, "w") as f:
        f.write(str(server.server_port))
    if args.exit_with_parent:
        parent = os.getppid()

        def watch():
            while os.getppid() == parent:
                time.sleep(0.2)
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()
    print("ready", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    signal_module = __import__("signal")
    signal_module.signal(signal_module.SIGTERM, lambda *a: sys.exit(0))
    main()
