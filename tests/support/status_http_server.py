"""A real web server (Python's http.server) standing in for a controller's.

Run with /usr/bin/python3. The first argument is a file whose content is the
body of the answer to GET /get?sys_state (status 200); every other target
gets 404. Listens on 127.0.0.1 and a free port (or on the address and port
of the optional second and third arguments), prints "PORT <n>" once it
does, and exits when its standard input closes.
"""
import http.server
import sys

import peer_process


def main():
    word_file = sys.argv[1]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            if self.path != "/get?sys_state":
                self.send_error(404)
                return
            with open(word_file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    host = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    server = http.server.ThreadingHTTPServer((host, port), Handler)
    peer_process.announce(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
