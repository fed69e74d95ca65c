"""pyftpdlib on 127.0.0.1 for the tests: one user with every right in one folder.

Reads its settings as one JSON line on standard input (so the password is in no argument list):
{"root": ..., "user": ..., "password": ..., "commandLog": ...}, and "tls": {"certFile",
"keyFile"} for a server that demands TLS on the control and every data connection. Prints
"PORT <n>" once it listens, then serves until it is terminated. Every command line received goes
to commandLog, with the password masked.
"""
import json
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class EarlyHandshakeDataHandler(TLS_DTPHandler):
    """curl (7.88) begins the data connection's TLS handshake before it sends STOR or LIST, and
    pyftpdlib takes a data connection that is readable before its command for one the client has
    left, and resets it."""

    def readable(self):
        return True if self._ssl_accepting else super().readable()


def main():
    settings = json.loads(sys.stdin.readline())
    command_log = open(settings["commandLog"], "a", encoding="utf-8", errors="surrogateescape")

    tls = settings.get("tls")

    class LoggingHandler(TLS_FTPHandler if tls else FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ****" if cmd == "PASS" else line
            command_log.write(shown + "\n")
            command_log.flush()
            super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(settings["user"], settings["password"], settings["root"], perm="elradfmwMT")
    LoggingHandler.authorizer = authorizer
    LoggingHandler.passive_ports = None
    if tls:
        LoggingHandler.certfile = tls["certFile"]
        LoggingHandler.keyfile = tls["keyFile"]
        LoggingHandler.tls_control_required = True
        LoggingHandler.tls_data_required = True
        LoggingHandler.dtp_handler = EarlyHandshakeDataHandler
    server = FTPServer(("127.0.0.1", 0), LoggingHandler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
