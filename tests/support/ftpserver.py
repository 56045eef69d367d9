#!/usr/bin/python3
"""A real FTP server (Debian's python3-pyftpdlib) on 127.0.0.1 for the tests
and the run script. Prints "PORT <n>" once it listens; logs to stderr."""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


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
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.dir, perm=args.perm)
    for item in args.override:
        folder, rights = item.rsplit(":", 1)
        authorizer.override_perm(args.user, os.path.join(args.dir, folder), rights, recursive=True)
    handler = FTPHandler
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
