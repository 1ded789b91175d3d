"""An anonymous, read-only FTP server for the update tests (Debian's pyftpdlib).

Serves ROOT on a free loopback port and prints "port N" on stdout once it listens.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


class DropProducer:
    """Sends the first half of a file, then breaks off the whole session."""

    def __init__(self, data, handler):
        self.data = data
        self.handler = handler
        self.sent = False

    def more(self):
        if not self.sent:
            self.sent = True
            return self.data
        self.handler.close()
        return b""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--no-active", action="store_true",
                        help="refuse PORT and EPRT, so clients must go passive")
    parser.add_argument("--rate", type=int, default=0,
                        help="bytes per second of every download")
    parser.add_argument("--drop", default="",
                        help="file name whose download stops halfway with the session")
    parser.add_argument("--hostile-names", action="store_true",
                        help="every listing also names entries that would leave a folder")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root)

    class Handler(FTPHandler):
        def ftp_PORT(self, line):
            if args.no_active:
                self.respond("500 Active mode is not allowed here.")
                return
            return FTPHandler.ftp_PORT(self, line)

        def ftp_EPRT(self, line):
            if args.no_active:
                self.respond("500 Active mode is not allowed here.")
                return
            return FTPHandler.ftp_EPRT(self, line)

        def ftp_RETR(self, file):
            if args.drop and os.path.basename(file) == args.drop:
                with open(file, "rb") as f:
                    data = f.read()
                self.push_dtp_data(DropProducer(data[: len(data) // 2], self),
                                   isproducer=True, cmd="RETR")
                return
            return FTPHandler.ftp_RETR(self, file)

        def ftp_LIST(self, path):
            if not args.hostile_names or not self.fs.isdir(path):
                return FTPHandler.ftp_LIST(self, path)
            listing = sorted(self.fs.listdir(path))
            lines = [line if isinstance(line, bytes) else line.encode()
                     for line in self.fs.format_list(path, listing)]
            for kind, size, name in (("d", 4096, ".."), ("d", 4096, "../escape"),
                                     ("-", 2047, "../../evil.zip"), ("-", 2047, "sub/dir.zip"),
                                     ("-", 2047, "back\\slash.zip")):
                lines.append(("%srw-r--r--   1 ftp ftp %d Dec 13 05:11 %s\r\n"
                              % (kind, size, name)).encode())
            self.push_dtp_data(b"".join(lines), isproducer=False, cmd="LIST")
            return path

    Handler.authorizer = authorizer
    Handler.banner = "korvane test server ready."
    if args.rate:
        dtp = ThrottledDTPHandler
        dtp.write_limit = args.rate
        Handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("port", server.socket.getsockname()[1], flush=True)
    sys.stdout.close()
    # Only what went wrong reaches the test's output.
    config_logging(level=logging.WARNING)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
