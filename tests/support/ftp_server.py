"""A real FTP server (pyftpdlib) for the tests, on 127.0.0.1 and a free port.

Run with Debian's /usr/bin/python3. The only argument is a JSON object:
  {"banner": "...",                      (optional greeting text)
   "host": "127.0.0.2", "port": 2121,    (optional: another loopback address, a fixed port)
   "users": [{"name": "...", "password": "...", "home": "/abs/folder",
              "perm": "elr",             (pyftpdlib permission letters)
              "folder_perms": [["/abs/folder/sub", "el"], ...]}]}
Prints "PORT <n>" once it listens, and exits when its standard input closes.
"""
import json
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    config = json.loads(sys.argv[1])
    authorizer = DummyAuthorizer()
    for user in config["users"]:
        authorizer.add_user(user["name"], user["password"], user["home"], perm=user["perm"])
        for folder, perm in user.get("folder_perms", []):
            authorizer.override_perm(user["name"], folder, perm, recursive=True)

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0  # answer a refused login at once
    if config.get("banner"):
        Handler.banner = config["banner"]

    logging.basicConfig(level=logging.WARNING)
    server = FTPServer((config.get("host", "127.0.0.1"), config.get("port", 0)), Handler)
    print("PORT", server.socket.getsockname()[1], flush=True)

    def exit_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=exit_when_parent_goes, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
