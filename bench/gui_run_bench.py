#!/usr/bin/env python3
"""Window benchmark: F7 (Update and upload) in the real window beside `quorvane -a` on the same
project, a first upload of small files to one local vsftpd, the two taking turns.

The window runs on Qt's offscreen platform (gui_run_bench) and reports the time from F7 until it
answers again, the longest the window kept a user waiting meanwhile, and whether the list scrolled
while the run worked. `quorvane -a` is timed as a whole process. Each round starts from a fresh
project and an empty folder on the server.

Needs root (vsftpd) and the build folder:
    sudo bench/gui_run_bench.py build [--files 2000,20000] [--rounds 3]
Prints a Markdown table. All traffic stays on 127.0.0.1; the server is stopped by its PID.
"""
import argparse
import os
import pwd
import resource
import secrets
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from upload_bench import Vsftpd, make_tree  # noqa: E402

PASSWORD_VARIABLE = "QVN_BENCH_PASSWORD"


def write_project(path, local, port, user, folder):
    with open(path, "w", newline="") as out:
        out.write("[general]\r\nserver=127.0.0.1:%d\r\nuser=%s\r\nlocal=%s\r\nremote=/%s/\r\n"
                  "transport=ftp\r\npasswordenv=%s\r\n[files]\r\n" % (port, user, local, folder, PASSWORD_VARIABLE))


def empty_folder(root, folder):
    path = os.path.join(root, folder)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    guest = pwd.getpwnam("ftp")
    os.chown(path, guest.pw_uid, guest.pw_gid)


def count_files(folder):
    return sum(len(files) for _, _, files in os.walk(folder))


def run_once(kind, build, work, local, root, server, user, password, files):
    folder = kind
    empty_folder(root, folder)
    project = os.path.join(work, kind + ".qvn")
    # The window ends without a save, as F7 leaves a project: its journal would be taken up next time.
    for leftover in (project, project[:-4] + ".log", project + ".journal"):
        if os.path.exists(leftover):
            os.remove(leftover)
    write_project(project, local, server.port, user, folder)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", **{PASSWORD_VARIABLE: password})
    if kind == "cli":
        command = [os.path.join(build, "quorvane"), "-a", project]
    else:
        command = [os.path.join(build, "bench", "gui_run_bench"), project]
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=3600)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # Processor time, which the machine's load does not stretch as it stretches the wall clock.
    cpu = (after.ru_utime + after.ru_stime) - (used.ru_utime + used.ru_stime)
    sent = count_files(os.path.join(root, folder))
    if result.returncode != 0 or sent != files:
        print("  %s: exit %d, %d of %d files on the server: %s" % (kind, result.returncode, sent, files,
                                                                   (result.stdout + result.stderr)[-400:]),
              file=sys.stderr)
    figures = {"wall": wall, "sent": sent, "cpu": cpu}
    if kind == "window":
        words = result.stdout.split()
        for name, value in zip(words[::2], words[1::2]):
            figures[name] = float(value)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", default="2000,20000")
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for vsftpd")
    build = os.path.abspath(options.build)
    work = tempfile.mkdtemp(prefix="qvn-gui-run-bench-")
    user, password = "bench", secrets.token_urlsafe(12)
    root = os.path.join(work, "server")
    os.makedirs(root)
    server = Vsftpd(work, root, user, password)
    rows = []
    try:
        for files in [int(count) for count in options.files.split(",")]:
            local = os.path.join(work, "site-%d" % files)
            make_tree(local, files)
            cli, window = [], []
            for round_number in range(options.rounds):
                # Taking turns, so that the machine's load falls on both alike.
                order = ("cli", "window") if round_number % 2 == 0 else ("window", "cli")
                for kind in order:
                    print("%d files, round %d: %s" % (files, round_number + 1, kind), file=sys.stderr)
                    figures = run_once(kind, build, work, local, root, server, user, password, files)
                    (cli if kind == "cli" else window).append(figures)
            rows.append((files, cli, window))
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("Each round, side by side (F7 / -a):", file=sys.stderr)
    for files, cli, window in rows:
        print("  %d files: %s" % (files, ", ".join("%.2f s / %.2f s = %.2f" % (w["seconds"], c["wall"], w["seconds"] / c["wall"])
                                              for c, w in zip(cli, window))), file=sys.stderr)
    print("| files | `quorvane -a` (whole process) | F7 in the window | window process | ratio F7 / -a "
          "| processor time -a / window | longest wait of the window | list scrolled during the run |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    # The ratio is the median of each round's own, the two runs of a round being close in time.
    for files, cli, window in rows:
        a = statistics.median(run["wall"] for run in cli)
        f7 = statistics.median(run["seconds"] for run in window)
        ratio = statistics.median(w["seconds"] / c["wall"] for c, w in zip(cli, window))
        whole = statistics.median(run["wall"] for run in window)
        wait = max(run["longest_wait"] for run in window)
        scrolls = min(run["scrolls"] for run in window)
        cpu_a = statistics.median(run["cpu"] for run in cli)
        cpu_window = statistics.median(run["cpu"] for run in window)
        print("| %d | %.2f s | %.2f s | %.2f s | %.2f | %.2f s / %.2f s | %.0f ms | %d times or more |" % (
            files, a, f7, whole, ratio, cpu_a, cpu_window, wait * 1000, scrolls))


if __name__ == "__main__":
    main()
