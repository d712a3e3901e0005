"""HTTPS test server for the update client tests, bound to 127.0.0.1 only.

Answers are read per request from a JSON routes file that the test rewrites:
  {"/path": {"status": 200, "body_file": "...", "headers": {"Location": "..."},
             "content_length": 123 | null, "send_bytes": 10, "stall": true}}
"content_length" overrides the announced length (null: none, the body ends with the
connection); "send_bytes" cuts the body short; "stall" sends that much and then
stops sending without closing. Every request is appended to the log file as one
JSON line.
"""
import argparse
import json
import os
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    for name in ("cert", "key", "routes", "log", "port_file"):
        parser.add_argument("--" + name.replace("_", "-"), dest=name, required=True)
    args = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path,
                                      "user_agent": self.headers.get("User-Agent", ""),
                                      "accept": self.headers.get("Accept", "")}) + "\n")
            with open(args.routes, encoding="utf-8") as routes_file:
                route = json.load(routes_file).get(self.path, {"status": 404})
            body = b""
            if "body_file" in route:
                with open(route["body_file"], "rb") as body_file:
                    body = body_file.read()
            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            length = route.get("content_length", len(body))
            if length is not None:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            sent = body[: route.get("send_bytes", len(body))]
            try:
                self.wfile.write(sent)
                self.wfile.flush()
                if route.get("stall"):
                    time.sleep(120)
            except OSError:
                pass  # the client gave up, as several tests make it do

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="ascii") as port_file:
        port_file.write(str(server.server_address[1]))
    os.rename(temporary, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
