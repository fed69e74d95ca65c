"""An SFTP server on 127.0.0.1 for the tests, made with asyncssh: one user, by password or key.

Reads one JSON line on standard input (so the password is in no argument list): {"root", "user",
"password", "authorizedKey" (an OpenSSH public key line, or empty), "hostKeyFile", "commandLog"}.
The client sees root as "/" and nothing above it. Prints "PORT <n>" once it listens, then serves
until it is terminated. Each login attempt and each change of the tree goes to commandLog as one
line: "AUTH password qvn ok", "OPEN /a.txt", "RENAME /a.txt /b.txt", "REMOVE", "MKDIR", "RMDIR".
"""
import asyncio
import json
import os
import signal
import sys

import asyncssh


def main():
    settings = json.loads(sys.stdin.readline())
    command_log = open(settings["commandLog"], "a", encoding="utf-8", errors="surrogateescape")
    authorized = settings.get("authorizedKey")
    authorized = asyncssh.import_public_key(authorized) if authorized else None

    def log(line):
        command_log.write(line + "\n")
        command_log.flush()

    def shown(path):
        return path.decode("utf-8", "surrogateescape") if isinstance(path, bytes) else path

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            accepted = username == settings["user"] and password == settings["password"]
            log("AUTH password %s %s" % (username, "ok" if accepted else "refused"))
            return accepted

        def public_key_auth_supported(self):
            return authorized is not None

        def validate_public_key(self, username, key):
            accepted = username == settings["user"] and key.public_data == authorized.public_data
            log("AUTH publickey %s %s" % (username, "ok" if accepted else "refused"))
            return accepted

    class LoggingSFTPServer(asyncssh.SFTPServer):
        def __init__(self, channel):
            super().__init__(channel, chroot=settings["root"].encode())

        def open(self, path, pflags, attrs):
            if pflags & asyncssh.FXF_WRITE:
                log("OPEN " + shown(path))
            return super().open(path, pflags, attrs)

        def rename(self, oldpath, newpath):
            log("RENAME %s %s" % (shown(oldpath), shown(newpath)))
            return super().rename(oldpath, newpath)

        def posix_rename(self, oldpath, newpath):
            log("RENAME %s %s" % (shown(oldpath), shown(newpath)))
            return super().posix_rename(oldpath, newpath)

        def remove(self, path):
            log("REMOVE " + shown(path))
            return super().remove(path)

        def mkdir(self, path, attrs):
            log("MKDIR " + shown(path))
            return super().mkdir(path, attrs)

        def rmdir(self, path):
            log("RMDIR " + shown(path))
            return super().rmdir(path)

    async def start():
        server = await asyncssh.create_server(
            Server, "127.0.0.1", 0, server_host_keys=[settings["hostKeyFile"]],
            sftp_factory=LoggingSFTPServer, allow_scp=False)
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    loop = asyncio.new_event_loop()
    loop.run_until_complete(start())
    loop.run_forever()


if __name__ == "__main__":
    main()
