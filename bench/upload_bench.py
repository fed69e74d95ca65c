#!/usr/bin/env python3
"""Upload benchmark: Quorvane on 1, 2, 4 and 8 connections beside sitecopy, lftp and rclone (on
one connection and on four) on one local vsftpd.

Each tool makes a first upload of a tree of small files into a folder of its own on the server,
then an incremental upload after some files changed; every run is timed (wall clock of the whole
tool, scan included) and its commands on the control connection are counted from vsftpd's protocol
log. The same rounds run once more through a proxy on 127.0.0.1 that delays every byte by 20 ms
each way and relays the passive data connections too.

Needs root (vsftpd changes user and root folder for each login) and the build's upload_bench:
    sudo bench/upload_bench.py build [--files 2000] [--changed 50] [--proxy-files N] [--tools a,b] [--plot FILE]
Prints a Markdown table; --plot draws files per second of the first upload against connections. All traffic
stays on 127.0.0.1; the servers are stopped by their PID.
"""
import argparse
import asyncio
import dbm.ndbm
import json
import os
import pwd
import random
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SETUP_COMMANDS = {"USER", "PASS", "PWD", "SYST", "FEAT", "OPTS", "TYPE", "QUIT", "AUTH", "CLNT", "SITE", "NOOP"}


class Vsftpd:
    """vsftpd on host (127.0.0.1 by default) with one virtual user, chrooted to root; extra_config
    adds lines to its configuration (TLS, a passive port range). name tells its files apart."""

    def __init__(self, work, root, user, password, name="vsftpd", host="127.0.0.1", extra_config=""):
        guest = pwd.getpwnam("ftp")
        self.log = os.path.join(work, name + ".log")
        self.service = "qvn-bench-%s-%d" % (name, os.getpid())
        table = os.path.join(work, name + "-logins")
        database = dbm.ndbm.open(table, "n", 0o600)
        database[user.encode()] = password.encode()
        database.close()
        with open("/etc/pam.d/" + self.service, "w") as pam:
            pam.write("auth required pam_userdb.so db=%s\naccount required pam_permit.so\n"
                      "session required pam_permit.so\n" % table)
        for folder in (work, root):
            os.chmod(folder, 0o755)
        for top, folders, files in os.walk(root):
            for name_here in [top] + [os.path.join(top, f) for f in folders + files]:
                os.lchown(name_here, guest.pw_uid, guest.pw_gid)
        self.port = free_port()
        if ":" in host:
            listen = "listen=NO\nlisten_ipv6=YES\nlisten_address6=%s\n" % host
        else:
            listen = "listen=YES\nlisten_ipv6=NO\nlisten_address=%s\n" % host
        config = os.path.join(work, name + ".conf")
        with open(config, "w") as out:
            out.write(listen + """listen_port=%d
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
guest_enable=YES
guest_username=ftp
virtual_use_local_privs=YES
local_root=%s
chroot_local_user=YES
allow_writeable_chroot=YES
pam_service_name=%s
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
connect_from_port_20=NO
pasv_enable=YES
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=%s
syslog_enable=NO
max_per_ip=0
max_clients=0
""" % (self.port, root, self.service, self.log) + extra_config)
        self.process = subprocess.Popen(["/usr/sbin/vsftpd", config], start_new_session=True)
        deadline = time.time() + 10
        while not accepts(self.port, host):
            if time.time() > deadline or self.process.poll() is not None:
                self.stop()
                sys.exit("%s did not start" % name)
            time.sleep(0.05)

    def commands(self):
        found = []
        with open(self.log, errors="replace") as log:
            for line in log:
                match = re.search(r'FTP command: Client "[^"]*", "(.*)"$', line.rstrip("\n"))
                if match:
                    found.append(match.group(1))
        return found

    def stop(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait()
        os.remove("/etc/pam.d/" + self.service)


class DelayProxy:
    """Relays FTP control and passive data connections, every byte delayed by `delay` seconds."""

    def __init__(self, target_port, delay):
        self.target_port = target_port
        self.delay = delay
        self.loop = asyncio.new_event_loop()
        self.port = None
        ready = threading.Event()
        threading.Thread(target=self._run, args=(ready,), daemon=True).start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(asyncio.start_server(self._control, "127.0.0.1", 0))
        self.port = server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    async def _pump(self, reader, writer, rewrite=None):
        queue = asyncio.Queue()

        async def take():
            while True:
                data = await reader.read(65536)
                await queue.put((self.loop.time() + self.delay, data))
                if not data:
                    return

        async def give():
            pending = b""
            while True:
                due, data = await queue.get()
                if due > self.loop.time():
                    await asyncio.sleep(due - self.loop.time())
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                if rewrite:
                    pending += data
                    *lines, pending = pending.split(b"\r\n")
                    data = b"".join([await rewrite(line) + b"\r\n" for line in lines])
                writer.write(data)
                await writer.drain()

        try:
            await asyncio.gather(take(), give())
        except (ConnectionError, OSError):
            pass

    async def _relay(self, client_reader, client_writer, port, rewrite=None):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pump(client_reader, server_writer),
                             self._pump(server_reader, client_writer, rewrite))
        server_writer.close()
        client_writer.close()

    async def _control(self, reader, writer):
        await self._relay(reader, writer, self.target_port, self._rewrite_passive)

    async def _data_listener(self, server_port):
        done = asyncio.Event()

        async def accepted(reader, writer):
            listener.close()
            await self._relay(reader, writer, server_port)
            done.set()

        listener = await asyncio.start_server(accepted, "127.0.0.1", 0)
        return listener.sockets[0].getsockname()[1]

    async def _rewrite_passive(self, line):
        text = line.decode("latin-1")
        extended = re.match(r"229 (.*)\(\|\|\|(\d+)\|\)", text)
        if extended:
            port = await self._data_listener(int(extended.group(2)))
            return ("229 %s(|||%d|)" % (extended.group(1), port)).encode("latin-1")
        passive = re.match(r"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", text)
        if passive:
            port = await self._data_listener(int(passive.group(5)) * 256 + int(passive.group(6)))
            return ("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256)).encode("latin-1")
        return line


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port, host="127.0.0.1"):
    with socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET) as probe:
        return probe.connect_ex((host, port)) == 0


def make_tree(local, count):
    random.seed(7)
    names = []
    for i in range(count):
        name = os.path.join("d%02d" % (i % 20), "file%04d.html" % i)
        os.makedirs(os.path.join(local, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(local, name), "wb") as out:
            out.write(random.randbytes(random.randint(500, 4000)))
        names.append(name)
    return names


def change_files(local, names, count):
    for name in names[::max(1, len(names) // count)][:count]:
        with open(os.path.join(local, name), "ab") as out:
            out.write(b"<!-- changed -->\n")
    # Every tool sees the change by size; a later time helps those that look at times.
    time.sleep(1.1)


class Tools:
    def __init__(self, build, work, local, user, password):
        self.build, self.work, self.local, self.user, self.password = build, work, local, user, password

    def run(self, name, port, folder):
        """name: a tool, or a tool and its connections, as in "lftp-4"."""
        tool, _, connections = name.partition("-")
        return getattr(self, tool)(port, folder, int(connections or 1))

    def quorvane(self, port, folder, connections=1, *settings):
        project = os.path.join(self.work, folder + ".qvn")
        return subprocess.run([os.path.join(self.build, "bench", "upload_bench"), project, "127.0.0.1:%d" % port,
                               self.user, self.local, "/%s/" % folder, "connections=%d" % connections, *settings],
                              input=self.password + "\n", text=True, capture_output=True,
                              env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config")))

    def quorvane_tempnames(self, port, folder, connections):
        return self.quorvane(port, folder, connections, "tempnames=1")

    def quorvane_verify_size(self, port, folder, connections):
        return self.quorvane(port, folder, connections, "verify=size")

    def sitecopy(self, port, folder, connections):
        rc = os.path.join(self.work, "sitecopyrc-" + folder)
        store = os.path.join(self.work, "sitecopy-" + folder)
        first = not os.path.exists(store)
        if first:
            os.makedirs(store, mode=0o700)
            with open(rc, "w") as out:
                out.write("site bench\n  server 127.0.0.1\n  port %d\n  protocol ftp\n  username %s\n"
                          "  password %s\n  local %s\n  remote /%s/\n" % (port, self.user, self.password,
                                                                         self.local, folder))
            os.chmod(rc, 0o600)
            subprocess.run(["sitecopy", "-r", rc, "-p", store, "--init", "bench"], capture_output=True)
        return subprocess.run(["sitecopy", "-r", rc, "-p", store, "--update", "bench"], capture_output=True, text=True)

    def lftp(self, port, folder, connections):
        script = ("set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 1; "
                  "mirror -R -P %d %s /%s; quit" % (connections, self.local, folder))
        return subprocess.run(["lftp", "-e", script, "-p", str(port), "-u", self.user, "--env-password", "127.0.0.1"],
                              capture_output=True, text=True, env=dict(os.environ, LFTP_PASSWORD=self.password))

    def rclone(self, port, folder, connections):
        obscured = subprocess.run(["rclone", "obscure", "-"], input=self.password, capture_output=True,
                                  text=True).stdout.strip()
        env = dict(os.environ, RCLONE_CONFIG_BENCH_TYPE="ftp", RCLONE_CONFIG_BENCH_HOST="127.0.0.1",
                   RCLONE_CONFIG_BENCH_PORT=str(port), RCLONE_CONFIG_BENCH_USER=self.user,
                   RCLONE_CONFIG_BENCH_PASS=obscured, RCLONE_CONFIG=os.path.join(self.work, "rclone.conf"))
        return subprocess.run(["rclone", "sync", self.local, "bench:/" + folder, "--transfers", str(connections),
                               "--checkers", str(connections)], capture_output=True, text=True, env=env)


def timed(server, run):
    before = len(server.commands())
    start = time.monotonic()
    result = run()
    seconds = time.monotonic() - start
    commands = server.commands()[before:]
    puts = sum(1 for c in commands if c.startswith("STOR "))
    per_file = [c for c in commands if c.split(" ")[0].upper() not in SETUP_COMMANDS]
    if result.returncode != 0:
        print("  (exit %d) %s" % (result.returncode, (result.stderr or "")[-300:].strip()), file=sys.stderr)
    return {"seconds": seconds, "puts": puts, "commands": len(commands),
            "perPut": len(per_file) / puts if puts else float("nan")}


TOOL_NAMES = ["quorvane-1", "quorvane-2", "quorvane-4", "quorvane-8", "quorvane_tempnames", "quorvane_verify_size",
              "sitecopy", "lftp-1", "lftp-4", "rclone-1", "rclone-4"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--changed", type=int, default=50)
    parser.add_argument("--proxy-files", type=int, default=None)
    parser.add_argument("--tools", default=",".join(TOOL_NAMES), help="comma-separated, of " + ", ".join(TOOL_NAMES))
    parser.add_argument("--plot", default=None)
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for vsftpd")

    work = tempfile.mkdtemp(prefix="qvn-upload-bench-")
    user, password = "bench", secrets.token_urlsafe(12)
    root = os.path.join(work, "server")
    tool_names = options.tools.split(",")
    rounds = [("direct", options.files, 0.0), ("proxy 20 ms", options.proxy_files or options.files, 0.020)]
    for tag in ("d", "p"):
        for name in tool_names:
            os.makedirs(os.path.join(root, tag + name))
    server = Vsftpd(work, root, user, password)
    rows = []
    try:
        for label, count, delay in rounds:
            tag = "d" if delay == 0 else "p"
            local = os.path.join(work, "site-" + tag)
            names = make_tree(local, count)
            tools = Tools(os.path.abspath(options.build), work, local, user, password)
            port = server.port if delay == 0 else DelayProxy(server.port, delay).port
            results = {}
            for phase in ("first", "incremental"):
                if phase == "incremental":
                    change_files(local, names, options.changed)
                for name in tool_names:
                    print("%s, %s upload: %s" % (label, phase, name), file=sys.stderr)
                    results[(name, phase)] = timed(server, lambda: tools.run(name, port, tag + name))
            for name in tool_names:
                first, later = results[(name, "first")], results[(name, "incremental")]
                rows.append((label, name, count, first, later))
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("| link | tool | first upload: files put, s, files/s, commands per put "
          "| after %d changes: files put, s, commands per put |" % options.changed)
    print("|---|---|---|---|")
    for label, name, count, first, later in rows:
        rate = first["puts"] / first["seconds"] if first["seconds"] else 0
        print("| %s | %s | %d of %d, %.2f s, %.0f files/s, %.2f | %d, %.2f s, %.2f |" % (
            label, name, first["puts"], count, first["seconds"], rate, first["perPut"], later["puts"],
            later["seconds"], later["perPut"]))
    if options.plot:
        plot(rows, options.plot)


def plot(rows, path):
    """Files per second of the first upload against connections: one panel per link (their rates
    differ a hundredfold), one colour per tool; variants on one connection only (temporary names,
    verification) are left out."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot
    lines = {}
    for label, name, count, first, later in rows:
        tool, _, connections = name.partition("-")
        if "_" not in tool and first["seconds"] and first["puts"]:
            lines.setdefault(label, {}).setdefault(tool, []).append(
                (int(connections or 1), first["puts"] / first["seconds"]))
    tools = sorted({tool for by_tool in lines.values() for tool in by_tool})
    colours = {tool: "C%d" % i for i, tool in enumerate(tools)}
    figure, panels = pyplot.subplots(1, len(lines), figsize=(5 * len(lines), 4.2), squeeze=False)
    for axes, (label, by_tool) in zip(panels[0], lines.items()):
        for tool, points in sorted(by_tool.items()):
            points.sort()
            axes.plot([p[0] for p in points], [p[1] for p in points], marker="o", color=colours[tool], label=tool)
        axes.set_title(label)
        axes.set_xlabel("connections")
        axes.set_ylabel("files per second, first upload")
        axes.set_xticks([1, 2, 4, 8])
        axes.set_ylim(bottom=0)
        axes.legend(fontsize=8)
        axes.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, dpi=110)


if __name__ == "__main__":
    main()
