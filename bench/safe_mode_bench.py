#!/usr/bin/env python3
"""Safe-mode benchmark: what the look at the server costs an incremental upload. A site of --files
small files (--per-folder to a folder) is published once on vsftpd by `quorvane -a`, with
safemode=1 and without; then each round changes --changes files spread over the site and times
`quorvane -a` on both projects (the whole run: start, reading the project, Update, upload, save),
direct and through a proxy that delays every byte 20 ms each way. Listings and the looks at one
name (STAT, MLST) are counted from vsftpd's protocol log. With --before OLD, the quorvane of an older
build runs a third project with safemode=1 in the same rounds.

Needs root (vsftpd) and a build's quorvane:
    sudo /usr/bin/python3 bench/safe_mode_bench.py build [--files 20000] [--changes 55] [--rounds 3]
        [--connections 1] [--changed-folders N] [--before OLD]
Prints a Markdown
table. All traffic stays on 127.0.0.1; the server is stopped by its PID.
"""
import argparse
import os
import re
import secrets
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_bench import make_site  # noqa: E402
from upload_bench import DelayProxy, Vsftpd  # noqa: E402


class Project:
    def __init__(self, build, work, local, user, password, name, keys):
        self.build, self.work, self.local = build, work, local
        self.path = os.path.join(work, name + ".qvn")
        with open(self.path, "w", newline="") as out:
            out.write("[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=127.0.0.1:0\r\nuser=%s\r\npassword=%s\r\n"
                      "local=%s\r\nremote=/%s/\r\ncount=-1\r\ntolowercase=0\r\n%s[files]\r\n"
                      % (user, password, local, name, keys))

    def run(self, port):
        # A save rewrites the file; only its server line changes between the direct and the delayed link.
        with open(self.path, newline="") as source:
            text = source.read()
        with open(self.path, "w", newline="") as out:
            out.write(re.sub(r"server=[^\r\n]*", "server=127.0.0.1:%d" % port, text, count=1))
        return subprocess.run([os.path.join(self.build, "quorvane"), "-a", self.path], capture_output=True, text=True,
                              env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config")))


def changed_files(names, count, folders):
    """count files spread over the whole site, or over `folders` folders spread over it."""
    if not folders:
        return names[::max(1, len(names) // count)][:count]
    by_folder = {}
    for name in names:
        by_folder.setdefault(os.path.dirname(name), []).append(name)
    chosen = sorted(by_folder)[::max(1, len(by_folder) // folders)][:folders]
    return [by_folder[chosen[i % len(chosen)]][i // len(chosen)] for i in range(count)]


def change(local, names):
    for name in names:
        with open(os.path.join(local, name), "ab") as out:
            out.write(b"<!-- changed -->\n")


def commands_of(server):
    # vsftpd makes its log at the first login.
    return server.commands() if os.path.exists(server.log) else []


def timed(server, project, port):
    before = len(commands_of(server))
    start = time.monotonic()
    result = project.run(port)
    seconds = time.monotonic() - start
    commands = commands_of(server)[before:]
    if result.returncode != 0:
        print("  (exit %d) %s" % (result.returncode, (result.stdout + result.stderr)[-400:].strip()), file=sys.stderr)
    listings = sum(1 for c in commands if c.split(" ")[0].upper() in ("LIST", "MLSD"))
    by_name = sum(1 for c in commands if c.split(" ")[0].upper() in ("STAT", "MLST"))
    puts = sum(1 for c in commands if c.startswith("STOR "))
    return seconds, listings, puts, result.returncode, by_name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--per-folder", type=int, default=40)
    parser.add_argument("--changes", type=int, default=55)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--connections", type=int, default=1)
    parser.add_argument("--changed-folders", type=int, default=0, help="the changes in this many folders only")
    parser.add_argument("--before", default="", help="build folder of an older version, run with safemode=1 beside")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for vsftpd")

    work = tempfile.mkdtemp(prefix="qvn-safe-bench-")
    user, password = "bench", secrets.token_urlsafe(12)
    root = os.path.join(work, "server")
    local = os.path.join(work, "site")
    make_site(local, options.files, options.per_folder)
    names = sorted(os.path.relpath(os.path.join(d, f), local) for d, _, fs in os.walk(local) for f in fs)
    changed = changed_files(names, options.changes, options.changed_folders)
    for name in ("plain", "safe", "before"):
        os.makedirs(os.path.join(root, name))
    build = os.path.abspath(options.build)
    keys = "connections=%d\r\n" % options.connections
    projects = {"off": Project(build, work, local, user, password, "plain", keys),
                "on": Project(build, work, local, user, password, "safe", keys + "safemode=1\r\n")}
    if options.before:
        projects["before"] = Project(os.path.abspath(options.before), work, local, user, password, "before",
                                     keys + "safemode=1\r\n")
    server = Vsftpd(work, root, user, password)
    results = {}
    try:
        for mode, project in projects.items():
            seconds, listings, puts, status, _ = timed(server, project, server.port)
            print("first upload, safe mode %s: %.2f s, %d puts, %d listings, exit %d"
                  % (mode, seconds, puts, listings, status), file=sys.stderr)
        links = [("direct", server.port), ("proxy 20 ms", DelayProxy(server.port, 0.020).port)]
        for label, port in links:
            for round_number in range(options.rounds):
                change(local, changed)
                time.sleep(1.1)  # a later time as well as another size
                order = list(projects.items())
                if round_number % 2:
                    order.reverse()
                for mode, project in order:
                    results.setdefault((label, mode), []).append(timed(server, project, port))
                    print("%s, round %d, safe mode %s: %.2f s" % (label, round_number + 1, mode,
                                                                   results[(label, mode)][-1][0]), file=sys.stderr)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("| link | files | changes (folders) | connections | safe mode | s (median of %d) | listings | STAT/MLST | puts "
          "| exit | cost |" % options.rounds)
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for label, _ in links:
        plain = statistics.median(r[0] for r in results[(label, "off")])
        for mode in projects:
            runs = results[(label, mode)]
            seconds = statistics.median(r[0] for r in runs)
            cost = "" if mode == "off" else "%+.1f %%" % (100 * (seconds - plain) / plain)
            print("| %s | %d | %d (%d) | %d | %s | %.2f | %d | %d | %d | %d | %s |"
                  % (label, options.files, len(changed), len({os.path.dirname(n) for n in changed}),
                     options.connections, mode, seconds, runs[-1][1], runs[-1][4],
                     runs[-1][2], max(r[3] for r in runs), cost))


if __name__ == "__main__":
    main()
