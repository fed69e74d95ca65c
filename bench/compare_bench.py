#!/usr/bin/env python3
"""Comparison benchmark: how long Quorvane's comparison of a site with the copy already on the
server takes (quorvane --compare, on one connection and on four) beside `lftp -e "mirror -R
--dry-run"` and `rclone check --size-only` on the same vsftpd in the same run, direct and through
a proxy that delays every byte 20 ms each way.

The site is a tree of small files in folders of --per-folder files each; the server holds an
identical copy, so every tool has to list every folder and finds nothing to do. Each run is timed
(wall clock of the whole tool, the local scan included) and its listings on the control connection
are counted from vsftpd's protocol log.

Needs root (vsftpd) and a build's quorvane:
    sudo bench/compare_bench.py build [--files 20000] [--per-folder 40] [--proxy-files N]
Prints a Markdown table. All traffic stays on 127.0.0.1; the server is stopped by its PID.
"""
import argparse
import os
import random
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from upload_bench import DelayProxy, Vsftpd  # noqa: E402


def make_site(local, count, per_folder):
    """count files of 500 to 4,000 bytes, per_folder to a folder, the folders two levels deep."""
    random.seed(7)
    for i in range(count):
        folder = i // per_folder
        name = os.path.join("s%02d" % (folder % 25), "f%04d" % folder, "page%05d.html" % i)
        os.makedirs(os.path.join(local, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(local, name), "wb") as out:
            out.write(random.randbytes(random.randint(500, 4000)))


class Tools:
    def __init__(self, build, work, local, user, password):
        self.build, self.work, self.local, self.user, self.password = build, work, local, user, password

    def quorvane(self, port, folder, connections):
        project = os.path.join(self.work, "compare-%d-%d.qvn" % (port, connections))
        with open(project, "w", newline="") as out:
            out.write("[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=127.0.0.1:%d\r\nuser=%s\r\n"
                      "password=%s\r\nlocal=%s\r\nremote=/%s/\r\ncount=-1\r\ntolowercase=0\r\nconnections=%d\r\n"
                      "[files]\r\n" % (port, self.user, self.password, self.local, folder, connections))
        return subprocess.run([os.path.join(self.build, "quorvane"), "--compare", project], capture_output=True,
                              text=True, env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config")))

    def lftp(self, port, folder, connections):
        script = ("set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 1; "
                  "mirror -R --dry-run -P %d %s /%s; quit" % (connections, self.local, folder))
        return subprocess.run(["lftp", "-e", script, "-p", str(port), "-u", self.user, "--env-password", "127.0.0.1"],
                              capture_output=True, text=True, env=dict(os.environ, LFTP_PASSWORD=self.password))

    def rclone(self, port, folder, connections):
        obscured = subprocess.run(["rclone", "obscure", "-"], input=self.password, capture_output=True,
                                  text=True).stdout.strip()
        env = dict(os.environ, RCLONE_CONFIG_BENCH_TYPE="ftp", RCLONE_CONFIG_BENCH_HOST="127.0.0.1",
                   RCLONE_CONFIG_BENCH_PORT=str(port), RCLONE_CONFIG_BENCH_USER=self.user,
                   RCLONE_CONFIG_BENCH_PASS=obscured, RCLONE_CONFIG=os.path.join(self.work, "rclone.conf"))
        return subprocess.run(["rclone", "check", "--size-only", self.local, "bench:/" + folder, "--checkers",
                               str(connections)], capture_output=True, text=True, env=env)


def commands_of(server):
    # vsftpd makes its log at the first login.
    return server.commands() if os.path.exists(server.log) else []


def timed(server, run, expect_same):
    before = len(commands_of(server))
    start = time.monotonic()
    result = run()
    seconds = time.monotonic() - start
    commands = commands_of(server)[before:]
    listings = sum(1 for c in commands if c.split(" ")[0].upper() in ("LIST", "MLSD", "NLST"))
    if result.returncode != 0 or not expect_same(result):
        print("  (exit %d) %s" % (result.returncode, ((result.stdout or "") + (result.stderr or ""))[-400:].strip()),
              file=sys.stderr)
    return seconds, listings, result.returncode


TOOLS = [("quorvane", 1), ("quorvane", 4), ("lftp", 1), ("lftp", 4), ("rclone", 1), ("rclone", 4)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--per-folder", type=int, default=40)
    parser.add_argument("--proxy-files", type=int, default=None)
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for vsftpd")

    work = tempfile.mkdtemp(prefix="qvn-compare-bench-")
    user, password = "bench", secrets.token_urlsafe(12)
    root = os.path.join(work, "server")
    os.makedirs(root)
    rounds = [("direct", options.files, 0.0), ("proxy 20 ms", options.proxy_files or options.files, 0.020)]
    for label, count, _ in rounds:
        local = os.path.join(work, "site-%d" % count)
        if not os.path.exists(local):
            make_site(local, count, options.per_folder)
            shutil.copytree(local, os.path.join(root, "site-%d" % count))
    server = Vsftpd(work, root, user, password)
    rows = []
    try:
        for label, count, delay in rounds:
            local = os.path.join(work, "site-%d" % count)
            tools = Tools(os.path.abspath(options.build), work, local, user, password)
            port = server.port if delay == 0 else DelayProxy(server.port, delay).port
            for tool, connections in TOOLS:
                print("%s, %d files: %s on %d" % (label, count, tool, connections), file=sys.stderr)
                same = {"quorvane": lambda r: r.returncode == 0, "lftp": lambda r: "Transferring" not in r.stdout,
                        "rclone": lambda r: r.returncode == 0}[tool]
                seconds, listings, status = timed(
                    server, lambda: getattr(tools, tool)(port, "site-%d" % count, connections), same)
                rows.append((label, count, "%s %d" % (tool, connections), seconds, listings, status))
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("| link | files | tool, connections | s | listings | exit |")
    print("|---|---|---|---|---|---|")
    for label, count, name, seconds, listings, status in rows:
        print("| %s | %d | %s | %.2f | %d | %d |" % (label, count, name, seconds, listings, status))


if __name__ == "__main__":
    main()
