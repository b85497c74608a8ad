"""A real FTP server (pyftpdlib) for the tests, on 127.0.0.1 and a free port.

Run with Debian's /usr/bin/python3. The only argument is a JSON object:
  {"banner": "...",                      (optional greeting text)
   "host": "127.0.0.2", "port": 2121,    (optional: another loopback address, a fixed port)
   "command_log": "/abs/file",           (optional: every command received, one a line)
   "users": [{"name": "...", "password": "...", "home": "/abs/folder",
              "perm": "elr",             (pyftpdlib permission letters)
              "folder_perms": [["/abs/folder/sub", "el"], ...]}]}
Prints "PORT <n>" once it listens, and exits when its standard input closes.

As on a controller, a path that starts with a device ("UD:", "VD:/mem") is
absolute whatever the current folder: it names the folder of that name (such
as "VD:") in the user's home.
"""
import json
import logging
import os
import re
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


DEVICE = re.compile(r"^[A-Za-z]{2}:")


class DeviceFS(AbstractedFS):
    def ftpnorm(self, ftppath):
        if DEVICE.match(ftppath):
            ftppath = "/" + ftppath
        return super().ftpnorm(ftppath)


def main():
    config = json.loads(sys.argv[1])
    authorizer = DummyAuthorizer()
    for user in config["users"]:
        authorizer.add_user(user["name"], user["password"], user["home"], perm=user["perm"])
        for folder, perm in user.get("folder_perms", []):
            authorizer.override_perm(user["name"], folder, perm, recursive=True)

    command_log = config.get("command_log")

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            # Written before the command is answered, so a client that has
            # the reply finds the command in the log.
            if command_log:
                with open(command_log, "a", encoding="utf-8") as log:
                    log.write(("PASS ******" if cmd == "PASS" else line) + "\n")
            super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.abstracted_fs = DeviceFS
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
