"""A small FTP server that misbehaves on request, for the fault tests of the upload run.

Reads one JSON line on standard input: {"root", "user", "password", "commandLog", "silent",
"replies", "dropDuringStore"}. It prints "PORT <n>" once it listens, then serves one client at a
time until it is terminated.
- silent: accept connections and never answer.
- replies: {"DELE old.txt": "550 old.txt: Permission denied."}: the reply given to that exact
  command line instead of carrying it out.
- dropDuringStore: a remote name whose STOR reads the first bytes and then closes both the data
  and the control connection.
Otherwise it stores, deletes and makes folders below root like any server.
"""
import json
import os
import signal
import socket
import sys
import threading


class Session:
    def __init__(self, control, settings, log):
        self.control = control
        self.settings = settings
        self.log = log
        self.reader = control.makefile("rb")
        self.user = None
        self.logged_in = False
        self.passive = None

    def reply(self, text):
        self.control.sendall(text.encode("utf-8", "surrogateescape") + b"\r\n")

    def local(self, name):
        absolute = os.path.normpath("/" + name)
        return os.path.join(self.settings["root"], absolute.lstrip("/"))

    def open_passive(self):
        if self.passive:
            self.passive.close()
        self.passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        self.passive.settimeout(10)
        return self.passive.getsockname()[1]

    def accept_data(self):
        data, _ = self.passive.accept()
        self.passive.close()
        self.passive = None
        return data

    def serve(self):
        self.reply("220 Scripted test server ready.")
        while True:
            raw = self.reader.readline()
            if not raw:
                return
            line = raw.decode("utf-8", "surrogateescape").rstrip("\r\n")
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            self.log.write(("PASS ****" if verb == "PASS" else line) + "\n")
            self.log.flush()
            scripted = self.settings.get("replies", {}).get(line)
            if scripted:
                self.reply(scripted)
                continue
            if not self.handle(verb, arg):
                return

    def handle(self, verb, arg):
        if verb == "USER":
            self.user = arg
            self.reply("331 Password required for %s." % arg)
        elif verb == "PASS":
            if self.user == self.settings["user"] and arg == self.settings["password"]:
                self.logged_in = True
                self.reply("230 Login successful.")
            else:
                self.reply("530 Login incorrect.")
        elif verb == "QUIT":
            self.reply("221 Goodbye.")
            return False
        elif not self.logged_in:
            self.reply("530 Please login with USER and PASS.")
        elif verb == "PWD":
            self.reply('257 "/" is the current directory.')
        elif verb in ("TYPE", "NOOP"):
            self.reply("200 OK.")
        elif verb == "EPSV":
            self.reply("229 Entering Extended Passive Mode (|||%d|)." % self.open_passive())
        elif verb == "PASV":
            port = self.open_passive()
            self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))
        elif verb == "STOR":
            return self.store(arg)
        elif verb in ("DELE", "RMD", "MKD"):
            self.change(verb, arg)
        else:
            self.reply("502 Command not implemented.")
        return True

    def store(self, name):
        if not self.passive:
            self.reply("425 Use PASV or EPSV first.")
            return True
        self.reply("150 Ok to send data.")
        data = self.accept_data()
        if name == self.settings.get("dropDuringStore"):
            data.recv(1)
            data.close()
            self.control.close()
            return False
        content = b""
        while True:
            chunk = data.recv(65536)
            if not chunk:
                break
            content += chunk
        data.close()
        try:
            with open(self.local(name), "wb") as out:
                out.write(content)
        except OSError as error:
            self.reply("553 %s: %s." % (name, error.strerror))
            return True
        self.reply("226 Transfer complete.")
        return True

    def change(self, verb, name):
        operation = {"DELE": os.remove, "RMD": os.rmdir, "MKD": os.mkdir}[verb]
        try:
            operation(self.local(name))
        except OSError as error:
            self.reply("550 %s: %s." % (name, error.strerror))
            return
        self.reply('257 "%s" created.' % name if verb == "MKD" else "250 %s done." % verb)


def main():
    settings = json.loads(sys.stdin.readline())
    log = open(settings["commandLog"], "a", encoding="utf-8", errors="surrogateescape")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print("PORT %d" % listener.getsockname()[1], flush=True)
    held = []
    while True:
        control, _ = listener.accept()
        if settings.get("silent"):
            held.append(control)  # keep it open and say nothing
            continue
        threading.Thread(target=serve_one, args=(control, settings, log), daemon=True).start()


def serve_one(control, settings, log):
    try:
        Session(control, settings, log).serve()
    except OSError:
        pass
    finally:
        control.close()


if __name__ == "__main__":
    main()
