"""An HTTPS web server (Python's http.server and ssl) standing in for the
maker's site that publishes releases.

Run with /usr/bin/python3. Arguments: certificate file, key file, routes
file, log file. The routes file (JSON, read again at every request) maps a
path to its answer:
  {"status": 200, "file": PATH}        status and the file's bytes as body
  {"redirect": URL}                    302 to URL
  {"silence": true}                    reads the request, then says nothing
  {"file": PATH, "stall_after": N}     announces the whole file, sends its
                                       first N bytes, then nothing
  {"file": PATH, "cut_after": N}       announces the whole file, sends its
                                       first N bytes, then closes the
                                       connection
  {"file": PATH, "pace": [N, S]}       announces the whole file and sends it
                                       N bytes at a time, one piece every S
                                       seconds
Paths that are not listed get 404. Every request adds one JSON line
{"path": ..., "headers": {...}} to the log file before it is answered.
Listens on 127.0.0.1 and a free port, prints "PORT <n>" once it does, and
exits when its standard input closes.
"""
import http.server
import json
import ssl
import sys
import threading
import time

import peer_process


def main():
    certificate, key, routes_file, log_file = sys.argv[1:5]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    log_lock = threading.Lock()
    forever = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            with log_lock, open(log_file, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
            with open(routes_file, encoding="utf-8") as f:
                route = json.load(f).get(self.path)
            if route is None:
                self.answer(404, b"")
            elif route.get("silence"):
                forever.wait()
            elif "redirect" in route:
                self.send_response(302)
                self.send_header("Location", route["redirect"])
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                with open(route["file"], "rb") as f:
                    body = f.read()
                if "stall_after" in route:
                    self.send_beginning(body, route["stall_after"])
                    forever.wait()
                elif "cut_after" in route:
                    self.send_beginning(body, route["cut_after"])
                    self.close_connection = True
                elif "pace" in route:
                    self.send_paced(body, *route["pace"])
                else:
                    self.answer(route.get("status", 200), body)

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def send_beginning(self, body, count):
            """Announces the whole body and sends its first `count` bytes."""
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:count])
            self.wfile.flush()

        def send_paced(self, body, step, seconds):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for start in range(0, len(body), step):
                if start:
                    time.sleep(seconds)
                self.wfile.write(body[start : start + step])
                self.wfile.flush()

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        # The handshake runs on the connection's own thread, so a client that
        # stalls or refuses it holds up no other connection.
        def finish_request(self, request, client_address):
            try:
                tls = context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            try:
                self.RequestHandlerClass(tls, client_address, self)
            except (ssl.SSLError, OSError):
                pass
            finally:
                tls.close()

    server = Server(("127.0.0.1", 0), Handler)
    peer_process.announce(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
