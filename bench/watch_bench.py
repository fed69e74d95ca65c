#!/usr/bin/env python3
"""Watch benchmark: quorvane --watch against pyftpdlib on 127.0.0.1.

1. Latency: a small site is watched; one file is saved at a time and the time until the server
   holds its new content is measured, against the project's quiet time (the target: the quiet
   time plus under 0.5 s).
2. Idle: a tree of --files files in folders of --per-folder is watched; once the watch has begun,
   the process's CPU time over --idle seconds of no change is read from /proc, with its resident
   memory. The memory per watched folder is that of the watch over the tree less that of the same project
   with maxwatches=1 (polled, no watches), divided by the folders.

    bench/watch_bench.py build [--rounds 10] [--quiet 0.5] [--files 100000] [--per-folder 10] [--idle 10]

Prints a Markdown table. The server and the watches are stopped by their PID.
"""
import argparse
import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_server(work, root, password):
    server = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests/support/pyftpdlib_server.py")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    server.stdin.write(json.dumps({"root": root, "user": "qvn", "password": password,
                                   "commandLog": os.path.join(work, "commands.log")}) + "\n")
    server.stdin.flush()
    line = server.stdout.readline()
    if not line.startswith("PORT "):
        server.kill()
        sys.exit("pyftpdlib did not start")
    return server, int(line.split()[1])


def write_project(path, port, password, local, extra=""):
    with open(path, "w", newline="") as project:
        project.write("[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=127.0.0.1:%d\r\nuser=qvn\r\n"
                      "password=%s\r\nlocal=%s\r\nremote=/www/\r\ncount=-1\r\ntolowercase=0\r\n%s[files]\r\n"
                      % (port, password, local, extra))


class Watch:
    def __init__(self, program, project, work, name):
        self.err_path = os.path.join(work, name + ".err")
        self.process = subprocess.Popen([program, "--watch", project], stdout=subprocess.DEVNULL,
                                        stderr=open(self.err_path, "w"),
                                        env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config")))

    def wait_for(self, text, within=600):
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            with open(self.err_path) as err:
                if text in err.read():
                    return
            if self.process.poll() is not None:
                sys.exit("the watch ended: " + open(self.err_path).read())
            time.sleep(0.05)
        sys.exit("no '%s' from the watch" % text)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def latency(program, work, rounds, quiet):
    password = secrets.token_hex(8)
    local = os.path.join(work, "site")
    served = os.path.join(work, "served")
    os.makedirs(os.path.join(served, "www"))
    for i in range(50):
        os.makedirs(os.path.join(local, "pages"), exist_ok=True)
        with open(os.path.join(local, "pages", "page%d.html" % i), "w") as page:
            page.write("<p>%d</p>\n" % i)
    server, port = start_server(work, served, password)
    project = os.path.join(work, "latency.qvn")
    write_project(project, port, password, local, "quiettime=%g\r\n" % quiet)
    watch = Watch(program, project, work, "latency")
    times = []
    try:
        watch.wait_for("watching ")
        time.sleep(quiet + 1)
        for i in range(rounds):
            content = "body { margin: %dpx; }\n" % i
            target = os.path.join(served, "www", "site.css")
            saved = time.monotonic()
            with open(os.path.join(local, "site.css"), "w") as css:
                css.write(content)
            while True:
                try:
                    with open(target) as arrived:
                        if arrived.read() == content:
                            break
                except OSError:
                    pass
                time.sleep(0.002)
            times.append(time.monotonic() - saved)
            time.sleep(quiet + 0.5)
    finally:
        watch.stop()
        server.terminate()
        server.wait()
    return times


def idle(program, work, files, per_folder, seconds):
    password = secrets.token_hex(8)
    local = os.path.join(work, "tree")
    folders = (files + per_folder - 1) // per_folder
    for f in range(folders):
        folder = os.path.join(local, "f%03d" % (f // 100), "g%05d" % f)
        os.makedirs(folder)
        for n in range(min(per_folder, files - f * per_folder)):
            with open(os.path.join(folder, "file%d.txt" % n), "w") as out:
                out.write("%d %d\n" % (f, n))
    served = os.path.join(work, "served-tree")
    os.makedirs(os.path.join(served, "www"))
    server, port = start_server(work, served, password)
    results = {}
    try:
        for name in ("watched", "polled"):
            project = os.path.join(work, name + ".qvn")
            if name == "watched":
                write_project(project, port, password, local, "connections=8\r\n")
            else:
                # The table of the first, so that this one has nothing to send.
                with open(os.path.join(work, "watched.qvn"), newline="") as first:
                    text = first.read()
                with open(project, "w", newline="") as polled:
                    polled.write(text.replace("[files]", "maxwatches=1\r\npollinterval=3600\r\n[files]", 1))
            watch = Watch(program, project, work, name)
            try:
                watch.wait_for("watching " if name == "watched" else "cannot cover", within=3600)
                # Whatever work follows the first upload is waited out: the watch counts as idle once
                # it has used no CPU for longer than the quiet time (2 s), after which a run that
                # was still due would have begun.
                settled = watch.cpu_seconds()
                quiet_seconds = 0
                for _ in range(600):
                    time.sleep(1)
                    now = watch.cpu_seconds()
                    quiet_seconds = quiet_seconds + 1 if now - settled < 0.01 else 0
                    settled = now
                    if quiet_seconds >= 3:
                        break
                cpu = watch.cpu_seconds()
                time.sleep(seconds)
                results[name] = {"cpu": watch.cpu_seconds() - cpu, "rss": watch.resident_kib()}
            finally:
                watch.stop()
    finally:
        server.terminate()
        server.wait()
    total_folders = folders + len({f // 100 for f in range(folders)}) + 1
    return results, total_folders


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--quiet", type=float, default=0.5)
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--per-folder", type=int, default=10)
    parser.add_argument("--idle", type=float, default=10)
    arguments = parser.parse_args()
    program = os.path.join(os.path.abspath(arguments.build), "quorvane")
    work = tempfile.mkdtemp(prefix="qvn-watch-bench-")
    try:
        times = latency(program, work, arguments.rounds, arguments.quiet)
        results, folders = idle(program, work, arguments.files, arguments.per_folder, arguments.idle)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    times.sort()
    print("| measure | figure |")
    print("| --- | --- |")
    print("| save to arrival, quiet time %.1f s (median of %d) | %.3f s (quiet time + %.3f s; slowest %.3f s) |"
          % (arguments.quiet, len(times), times[len(times) // 2], times[len(times) // 2] - arguments.quiet,
             times[-1]))
    watched, polled = results["watched"], results["polled"]
    print("| idle CPU over %g s, %d files in %d folders | %.2f s |" % (arguments.idle, arguments.files, folders,
                                                                   watched["cpu"]))
    print("| resident memory, watched / polled | %d KiB / %d KiB |" % (watched["rss"], polled["rss"]))
    print("| the program's memory per watched folder | %.0f B |"
          % ((watched["rss"] - polled["rss"]) * 1024 / folders))


if __name__ == "__main__":
    main()
