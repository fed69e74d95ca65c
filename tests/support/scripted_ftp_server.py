"""A small FTP server that misbehaves on request, for the fault tests of the upload run.

Reads one JSON line on standard input: {"root", "user", "password", "commandLog", and any of the
settings below}. It prints "PORT <n>" once it listens, then serves every client in a thread of its
own until it is terminated. Every command line that arrives goes to commandLog, the password
masked. Each setting is off when left out:
- silent: accept connections and never answer.
- maxConnections: n; a connection beyond n at the same time gets "421 Too many users" and is closed.
- features: the FEAT lines among "MLST", "SIZE", "XCRC", "HASH"; the commands behind the features
  left out answer 502 (MLSD goes with MLST).
- refuseRenameOntoExisting: RNTO onto an existing file answers 550, as some servers do.
- replies: {"DELE old.txt": "550 old.txt: Permission denied."}: the reply given to that exact
  command line instead of carrying it out.
- dropReplyOf: command lines ("DELE a.txt", "STOR x.html") that are carried out completely, after
  which the control connection closes without the final reply.
- shortStore: {"STOR x.html": n}: keep only the first n bytes received, and answer 226 all the same.
- dropDuringStore: a remote name whose STOR reads the first bytes and then closes both the data
  and the control connection.
- holdStoreOf, holdUntil: a remote name whose STOR waits before its first reply until the file
  holdUntil exists (60 s at most), and takes that file away, so that a test sees a
  run in the middle, each time the name is stored.
- tls: {"certFile", "keyFile"}: AUTH TLS protects the control connection, PROT P the data ones.
- refuseAuthTls: answer AUTH with "500 AUTH not understood".
Otherwise it lists, stores, renames, deletes and makes folders below root like any server.
"""
import json
import os
import signal
import socket
import ssl
import stat
import sys
import threading
import time
import zlib


class Hangup(Exception):
    """The session ends here, without another word to the client."""


class Session:
    def __init__(self, control, settings, log):
        self.control = control
        self.settings = settings
        self.log = log
        self.reader = control.makefile("rb")
        self.user = None
        self.logged_in = False
        self.passive = None
        self.protect_data = False
        self.cwd = "/"
        self.rename_from = None
        self.hash_algorithm = "CRC32"
        self.drop_final_reply = False
        self.context = None

    def reply(self, text):
        if self.drop_final_reply and not text.startswith("1"):
            raise Hangup()
        self.control.sendall(text.encode("utf-8", "surrogateescape") + b"\r\n")

    def virtual(self, name):
        return os.path.normpath(os.path.join(self.cwd, name or "."))

    def local(self, name):
        return os.path.join(self.settings["root"], self.virtual(name).lstrip("/"))

    def has(self, feature):
        return feature in self.settings.get("features", [])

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
        if self.protect_data:
            data = self.tls_context().wrap_socket(data, server_side=True)
        return data

    def tls_context(self):
        if not self.context:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(self.settings["tls"]["certFile"], self.settings["tls"]["keyFile"])
        return self.context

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
            self.drop_final_reply = line in self.settings.get("dropReplyOf", [])
            if not self.handle(verb, arg):
                return

    def handle(self, verb, arg):
        if verb == "AUTH":
            return self.auth()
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
        elif verb == "FEAT":
            self.features()
        elif verb == "PBSZ":
            self.reply("200 PBSZ=0")
        elif verb == "PROT":
            self.protect_data = arg.upper() == "P"
            self.reply("200 Protection level set to %s." % arg.upper())
        elif not self.logged_in:
            self.reply("530 Please login with USER and PASS.")
        elif verb == "PWD":
            self.reply('257 "%s" is the current directory.' % self.cwd)
        elif verb in ("CWD", "CDUP"):
            self.change_folder(arg if verb == "CWD" else "..")
        elif verb in ("TYPE", "NOOP"):
            self.reply("200 OK.")
        elif verb == "SYST":
            self.reply("215 UNIX Type: L8")
        elif verb == "EPSV":
            self.reply("229 Entering Extended Passive Mode (|||%d|)." % self.open_passive())
        elif verb == "PASV":
            port = self.open_passive()
            self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))
        elif verb == "STOR":
            return self.store(arg)
        elif verb in ("LIST", "NLST") or (verb == "MLSD" and self.has("MLST")):
            self.listing(verb, arg)
        elif verb in ("DELE", "RMD", "MKD"):
            self.change(verb, arg)
        elif verb == "RNFR":
            self.remember_rename_source(arg)
        elif verb == "RNTO":
            self.rename_to(arg)
        elif verb == "MLST" and self.has("MLST"):
            self.mlst(arg)
        elif verb == "SIZE" and self.has("SIZE"):
            self.size(arg)
        elif verb == "XCRC" and self.has("XCRC"):
            self.checksum(arg, lambda size, crc: "250 " + crc)
        elif verb == "OPTS" and arg.upper().startswith("HASH") and self.has("HASH"):
            self.hash_options(arg)
        elif verb == "HASH" and self.has("HASH"):
            self.checksum(arg, lambda size, crc: "213 CRC32 0-%d %s %s" % (size, crc, arg))
        else:
            self.reply("502 Command not implemented.")
        return True

    def auth(self):
        if self.settings.get("refuseAuthTls") or not self.settings.get("tls"):
            self.reply("500 AUTH not understood.")
            return True
        self.reply("234 AUTH TLS successful.")
        self.control = self.tls_context().wrap_socket(self.control, server_side=True)
        self.reader = self.control.makefile("rb")
        return True

    def features(self):
        offered = [name for name in ("MLST", "SIZE", "XCRC", "HASH") if self.has(name)]
        if self.settings.get("tls"):
            offered = ["AUTH TLS", "PBSZ", "PROT"] + offered
        if not offered:
            self.reply("502 Command not implemented.")
            return
        lines = {"MLST": "MLST type*;size*;modify*;", "HASH": "HASH CRC32*"}
        body = "".join("\r\n " + lines.get(name, name) for name in offered)
        self.reply("211-Features:" + body + "\r\n211 End")

    def change_folder(self, name):
        if not os.path.isdir(self.local(name)):
            self.reply("550 %s: No such file or directory." % name)
            return
        self.cwd = self.virtual(name)
        self.reply('250 "%s" is the current directory.' % self.cwd)

    def store(self, name):
        if not self.passive:
            self.reply("425 Use PASV or EPSV first.")
            return True
        if name == self.settings.get("holdStoreOf"):
            deadline = time.monotonic() + 60
            while not os.path.exists(self.settings["holdUntil"]) and time.monotonic() < deadline:
                time.sleep(0.01)
            if os.path.exists(self.settings["holdUntil"]):
                os.remove(self.settings["holdUntil"])
        self.reply("150 Ok to send data.")
        data = self.accept_data()
        if name == self.settings.get("dropDuringStore"):
            data.recv(1)
            data.close()
            self.control.close()
            return False
        content = receive_all(data)
        kept = self.settings.get("shortStore", {}).get("STOR " + name)
        if kept is not None:
            content = content[:kept]
        try:
            with open(self.local(name), "wb") as out:
                out.write(content)
        except OSError as error:
            self.reply("553 %s: %s." % (name, error.strerror))
            return True
        self.reply("226 Transfer complete.")
        return True

    def listing(self, verb, name):
        # "LIST -a folder": the option shows names beginning with "."; they are shown anyway.
        if verb == "LIST" and (name == "-a" or name.startswith("-a ")):
            name = name[3:]
        folder = self.local(name)
        if not self.passive:
            self.reply("425 Use PASV or EPSV first.")
            return
        if not os.path.isdir(folder):
            self.reply("550 %s: No such file or directory." % name)
            return
        self.reply("150 Here comes the directory listing.")
        lines = []
        for entry in sorted(os.listdir(folder)):
            if verb == "NLST":
                lines.append(entry)
                continue
            info = os.lstat(os.path.join(folder, entry))
            if verb == "MLSD":
                kind = "dir" if stat.S_ISDIR(info.st_mode) else "file"
                modify = time.strftime("%Y%m%d%H%M%S", time.gmtime(info.st_mtime))
                lines.append("type=%s;size=%d;modify=%s; %s" % (kind, info.st_size, modify, entry))
                continue
            kind = "d" if stat.S_ISDIR(info.st_mode) else "-"
            when = time.strftime("%b %d %H:%M", time.gmtime(info.st_mtime))
            lines.append("%srw-r--r-- 1 ftp ftp %d %s %s" % (kind, info.st_size, when, entry))
        data = self.accept_data()
        data.sendall("".join(line + "\r\n" for line in lines).encode("utf-8", "surrogateescape"))
        close_data(data)
        self.reply("226 Directory send OK.")

    def change(self, verb, name):
        operation = {"DELE": os.remove, "RMD": os.rmdir, "MKD": os.mkdir}[verb]
        try:
            operation(self.local(name))
        except OSError as error:
            self.reply("550 %s: %s." % (name, error.strerror))
            return
        self.reply('257 "%s" created.' % name if verb == "MKD" else "250 %s done." % verb)

    def remember_rename_source(self, name):
        if not os.path.lexists(self.local(name)):
            self.reply("550 %s: No such file or directory." % name)
            return
        self.rename_from = self.local(name)
        self.reply("350 Ready for RNTO.")

    def rename_to(self, name):
        source, self.rename_from = self.rename_from, None
        if source is None:
            self.reply("503 RNFR required first.")
            return
        target = self.local(name)
        if self.settings.get("refuseRenameOntoExisting") and os.path.lexists(target):
            self.reply("550 %s: File exists." % name)
            return
        try:
            os.rename(source, target)
        except OSError as error:
            self.reply("550 %s: %s." % (name, error.strerror))
            return
        self.reply("250 Rename successful.")

    def mlst(self, name):
        try:
            info = os.stat(self.local(name))
        except OSError as error:
            self.reply("550 %s: %s." % (name, error.strerror))
            return
        kind = "dir" if stat.S_ISDIR(info.st_mode) else "file"
        modify = time.strftime("%Y%m%d%H%M%S", time.gmtime(info.st_mtime))
        facts = "type=%s;size=%d;modify=%s; %s" % (kind, info.st_size, modify, self.virtual(name))
        self.reply("250-Listing %s\r\n %s\r\n250 End" % (name, facts))

    def size(self, name):
        path = self.local(name)
        if not os.path.isfile(path):
            self.reply("550 %s: No such file." % name)
            return
        self.reply("213 %d" % os.path.getsize(path))

    def hash_options(self, arg):
        algorithm = arg[4:].strip().upper()
        if algorithm and algorithm != "CRC32":
            self.reply("501 Unknown algorithm.")
            return
        self.reply("200 CRC32")

    def checksum(self, name, answer):
        path = self.local(name)
        if not os.path.isfile(path):
            self.reply("550 %s: No such file." % name)
            return
        with open(path, "rb") as source:
            content = source.read()
        self.reply(answer(len(content), "%08X" % (zlib.crc32(content) & 0xFFFFFFFF)))


def receive_all(data):
    content = b""
    while True:
        try:
            chunk = data.recv(65536)
        except (ssl.SSLEOFError, ssl.SSLZeroReturnError):
            chunk = b""
        if not chunk:
            break
        content += chunk
    close_data(data)
    return content


def close_data(data):
    if isinstance(data, ssl.SSLSocket):
        try:
            data = data.unwrap()
        except (OSError, ValueError):
            pass
    data.close()


def main():
    settings = json.loads(sys.stdin.readline())
    log = LockedLog(settings["commandLog"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(32)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print("PORT %d" % listener.getsockname()[1], flush=True)
    held = []
    slots = threading.BoundedSemaphore(settings.get("maxConnections") or 10000)
    while True:
        control, _ = listener.accept()
        if settings.get("silent"):
            held.append(control)  # keep it open and say nothing
            continue
        if not slots.acquire(blocking=False):
            control.sendall(b"421 Too many users, try later.\r\n")
            control.close()
            continue
        threading.Thread(target=serve_one, args=(control, settings, log, slots), daemon=True).start()


class LockedLog:
    """The command log, written whole lines at a time by the sessions' threads."""

    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8", errors="surrogateescape")
        self.lock = threading.Lock()

    def write(self, text):
        with self.lock:
            self.file.write(text)

    def flush(self):
        with self.lock:
            self.file.flush()


def serve_one(control, settings, log, slots):
    session = Session(control, settings, log)
    try:
        session.serve()
    except (OSError, Hangup):
        pass
    finally:
        session.control.close()
        slots.release()


if __name__ == "__main__":
    main()
