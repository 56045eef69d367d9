#!/usr/bin/python3
"""A real FTP server (Debian's python3-pyftpdlib) on 127.0.0.1 for the tests
and the run script. Prints "PORT <n>" once it listens; logs to stderr.

With --hostile it misbehaves the way a broken or hostile instrument might,
and logs the name of every command it receives ("CMD <name>", never an
argument, so that no password reaches the log):
  no-help          HELP is answered 502 (it is not among the commands every
                   server must have)
  short            RETR sends half the file, then reports it complete
  short-no-size    the same, and SIZE is not known (502)
  long             RETR sends the file twice, then reports it complete
  pasv-elsewhere   PASV names 127.0.0.2 instead of the server's address
  endless-line     the PWD reply never ends its line (a flood)
  endless-multiline  the PWD reply is a multi-line reply that never ends
                   (a flood of lines)
  trickled-multiline the same, one line every 0.1 s
  endless-listing  LIST sends listing lines without end
  trickled-listing LIST sends one byte every 0.2 s without end
  nested           every folder lists one folder "d", without end
  twins            every folder below the root is listed a second time, as a
                   file of the same name
  slow-dele        every DELE is answered 0.25 s late (the server goes on
                   with other connections meanwhile)"""
import argparse
import itertools
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class EndlessProducer(object):
    """Hands out the same chunk for ever."""

    def __init__(self, chunk):
        self.chunk = chunk

    def more(self):
        return self.chunk


class TwinsFS(AbstractedFS):
    """Lists each folder below the root twice: as itself and as a file."""

    def format_list(self, basedir, listing, ignore_err=True):
        for line in AbstractedFS.format_list(self, basedir, listing, ignore_err):
            yield line
            if line.startswith(b"d") and os.path.realpath(basedir) != os.path.realpath(self.root):
                name = line.rstrip(b"\r\n").split(b" ")[-1]
                yield b"-rw-r--r--   1 owner    group          10 Jan 01 00:00 " + name + b"\r\n"


def hostile_handler(mode):
    class Hostile(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            sys.stderr.write("CMD %s\n" % cmd)
            sys.stderr.flush()
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_HELP(self, line):
            if mode == "no-help":
                self.respond("502 Command not implemented.")
            else:
                FTPHandler.ftp_HELP(self, line)

        def ftp_SIZE(self, path):
            if mode == "short-no-size":
                self.respond("502 Command not implemented.")
                return None
            return FTPHandler.ftp_SIZE(self, path)

        def ftp_RETR(self, file):
            if mode not in ("short", "short-no-size", "long"):
                return FTPHandler.ftp_RETR(self, file)
            try:
                with open(file, "rb") as f:
                    data = f.read()
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            data = data + data if mode == "long" else data[: len(data) // 2]
            self.push_dtp_data(data, cmd="RETR")
            return file

        def ftp_DELE(self, path):
            if mode != "slow-dele":
                return FTPHandler.ftp_DELE(self, path)
            self.ioloop.call_later(0.25, lambda: self.connected and FTPHandler.ftp_DELE(self, path))
            return None

        def ftp_PWD(self, line):
            if mode == "endless-line":
                self.push_with_producer(EndlessProducer(b'257 "/' + b"x" * 65536))
            elif mode == "endless-multiline":
                self.push_with_producer(EndlessProducer(b'257-"/" and more\r\n' * 4096))
            elif mode == "trickled-multiline":
                self.push('257-"/" is the folder\r\n')
                self.ioloop.call_every(0.1, lambda: self.connected and self.push("257-and more\r\n"))
            else:
                FTPHandler.ftp_PWD(self, line)

        def ftp_LIST(self, path):
            if mode == "nested":
                line = b"drwxr-xr-x   2 owner group      4096 Jan  1  2020 d\r\n"
                self.push_dtp_data(line, cmd="LIST")
                return path
            if mode == "endless-listing":
                lines = b"".join(b"-rw-r--r--   1 owner group  10 Jan  1  2020 f%06d.csv\r\n" % i
                                 for i in range(1000))
                self.push_dtp_data(EndlessProducer(lines), isproducer=True, cmd="LIST")
                return path
            if mode == "trickled-listing":
                def start():
                    # The client's data connection may still be on its way.
                    if self.data_channel is None:
                        if self.connected:
                            self.ioloop.call_later(0.05, start)
                        return
                    self.respond("150 Here comes the listing.")
                    channel = self.data_channel

                    def trickle():
                        if channel.connected:
                            channel.push(b"-")
                    self.ioloop.call_every(0.2, trickle)
                start()
                return path
            return FTPHandler.ftp_LIST(self, path)

    return Hostile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--send-limit", type=int, default=0,
                        help="bytes per second sent on a data connection (0: no limit)")
    parser.add_argument("--perm", default="elradfmwMT", help="the account's rights")
    parser.add_argument("--override", action="append", default=[],
                        help="FOLDER:RIGHTS, other rights below one folder (relative to --dir)")
    parser.add_argument("--hostile", default="", help="a misbehaviour, see above")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.dir, perm=args.perm)
    for item in args.override:
        folder, rights = item.rsplit(":", 1)
        authorizer.override_perm(args.user, os.path.join(args.dir, folder), rights, recursive=True)
    handler = hostile_handler(args.hostile) if args.hostile else FTPHandler
    if args.hostile == "pasv-elsewhere":
        handler.masquerade_address = "127.0.0.2"
    if args.hostile == "twins":
        handler.abstracted_fs = TwinsFS
    handler.authorizer = authorizer
    handler.banner = "tesmond test server ready"
    if args.send_limit > 0:
        dtp = ThrottledDTPHandler
        dtp.write_limit = args.send_limit
        handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", args.port), handler)
    print("PORT", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
