"""A real FTP server (pyftpdlib) for the tests, on 127.0.0.1 and a free port.

Run with Debian's /usr/bin/python3. The only argument is a JSON object:
  {"banner": "...",                      (optional greeting text)
   "host": "127.0.0.2", "port": 2121,    (optional: another loopback address, a fixed port)
   "command_log": "/abs/file",           (optional: every command received, one a line)
   "users": [{"name": "...", "password": "...", "home": "/abs/folder",
              "perm": "elr",             (pyftpdlib permission letters)
              "folder_perms": [["/abs/folder/sub", "el"], ...]}],
   "device_roots": false,                (optional, see below)
   "busy_connections": 0,                (optional: the first N connections
                                          are answered 421 and closed)
   "drops": [["name", bytes, times]],    (optional: the first `times`
                                          retrievals of a file of that name
                                          end, after `bytes` bytes, with the
                                          control connection closed)
   "retrieval_delay": 0,                 (optional: seconds every RETR waits
                                          before it is answered, the whole
                                          server with it, as a slow controller)
   "list_dots": false,                   (optional: LIST also writes the
                                          entries "." and "..", as ls -a)
   "refuse_list": false,                 (optional: LIST is answered 500, so
                                          that a client falls back to NLST)
   "replies": [["RETR x", "550 ..."]],   (optional: a command whose line begins
                                          with the first text is answered with
                                          the second, control characters and
                                          all, and not carried out)
   "idle_timeout": 0}                    (optional: seconds a session may stay
                                          without a command before it is
                                          ended with 421; once its connection
                                          is closed, "-- idle session closed"
                                          goes to the command log)
Prints "PORT <n>" once it listens, and exits when its standard input closes.

As on a controller, a path that starts with a device ("UD:", "VD:/mem") is
absolute whatever the current folder: it names the folder of that name (such
as "VD:") in the user's home. With "device_roots", a path that starts with
"/" names a folder of the current device once the session has entered one,
as "/" after "CWD UD:" is the top of the user disk.
"""
import json
import logging
import os
import re
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


DEVICE = re.compile(r"^[A-Za-z]{2}:")
ON_DEVICE = re.compile(r"^/[A-Za-z]{2}:")


class DeviceFS(AbstractedFS):
    device_roots = False
    drops = {}  # file name -> [bytes, retrievals left], shared by all sessions

    def ftpnorm(self, ftppath):
        if DEVICE.match(ftppath):
            ftppath = "/" + ftppath
        elif self.device_roots and ftppath.startswith("/") and not ON_DEVICE.match(ftppath):
            device = ON_DEVICE.match(self.cwd)
            if device:
                ftppath = device.group(0) + ftppath
        return super().ftpnorm(ftppath)

    list_dots = False

    def format_list(self, basedir, listing, ignore_err=True):
        if self.list_dots:
            listing = [".", ".."] + listing
        return super().format_list(basedir, listing, ignore_err)

    def open(self, filename, mode):
        f = super().open(filename, mode)
        drop = self.drops.get(os.path.basename(filename))
        if "r" in mode and drop and drop[1] > 0:
            drop[1] -= 1
            return DroppingFile(f, drop[0], self.cmd_channel)
        return f


class DroppingFile:
    """Serves the first `limit` bytes of a file, then closes the session."""

    def __init__(self, f, limit, channel):
        self.f = f
        self.name = f.name
        self.left = limit
        self.channel = channel

    def read(self, n):
        if self.left <= 0:
            self.channel.close()
            return b""
        data = self.f.read(min(n, self.left))
        self.left -= len(data)
        return data

    def seek(self, *args):
        return self.f.seek(*args)

    def tell(self):
        return self.f.tell()

    @property
    def closed(self):
        return self.f.closed

    def close(self):
        self.f.close()


def main():
    config = json.loads(sys.argv[1])
    authorizer = DummyAuthorizer()
    for user in config["users"]:
        authorizer.add_user(user["name"], user["password"], user["home"], perm=user["perm"])
        for folder, perm in user.get("folder_perms", []):
            authorizer.override_perm(user["name"], folder, perm, recursive=True)

    command_log = config.get("command_log")
    busy = {"left": config.get("busy_connections", 0)}
    retrieval_delay = config.get("retrieval_delay", 0)
    refuse_list = config.get("refuse_list", False)
    replies = config.get("replies", [])
    idle_timeout = config.get("idle_timeout", 0)

    class Handler(FTPHandler):
        def handle(self):
            if busy["left"] > 0:
                busy["left"] -= 1
                self.respond("421 Too many connections. Service temporarily unavailable.")
                self.close_when_done()
                return
            super().handle()

        def ftp_RETR(self, file):
            if retrieval_delay > 0:
                time.sleep(retrieval_delay)
            return super().ftp_RETR(file)

        def ftp_LIST(self, path):
            if refuse_list:
                self.respond("500 Command not understood.")
                return None
            return super().ftp_LIST(path)
        def handle_timeout(self):
            self.timed_out = True
            super().handle_timeout()

        def close(self):
            super().close()
            # Logged once the socket is closed: a client that reads the
            # line finds the session's end waiting on its side.
            if getattr(self, "timed_out", False) and command_log:
                self.timed_out = False
                with open(command_log, "a", encoding="utf-8") as log:
                    log.write("-- idle session closed\n")

        def pre_process_command(self, line, cmd, arg):
            # Written before the command is answered, so a client that has
            # the reply finds the command in the log.
            if command_log:
                with open(command_log, "a", encoding="utf-8") as log:
                    log.write(("PASS ******" if cmd == "PASS" else line) + "\n")
            for start, reply in replies:
                if line.startswith(start):
                    self.respond(reply)
                    return
            super().pre_process_command(line, cmd, arg)

    class FS(DeviceFS):
        device_roots = config.get("device_roots", False)
        list_dots = config.get("list_dots", False)
        drops = {name: [size, times] for name, size, times in config.get("drops", [])}

    Handler.authorizer = authorizer
    Handler.abstracted_fs = FS
    Handler.auth_failed_timeout = 0  # answer a refused login at once
    if idle_timeout > 0:
        Handler.timeout = idle_timeout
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
