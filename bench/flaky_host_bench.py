#!/usr/bin/env python3
"""Flaky-host benchmark: a first upload of 2,000 small files to vsftpd through the tests' cutting
proxy (tests/support/cutting_proxy.py), which delays every byte 20 ms each way and resets the
connection that sends every 300th upload, beside lftp and rclone with their own retries, all in one
invocation; then a 200 MB file cut at 60 %, and the rate limit.

- Mirrored state: each tool runs again (as cron would, a night later) until the server's folder
  equals the local one, at most --most-runs times; the figure is the wall clock of all its runs
  to that state, and the number of runs. Quorvane runs unattended (`quorvane -a`) with retries=3
  and four connections, with temporary names (`quorvane`, as new projects) and without
  (`quorvane-plain`, each file put under its own name as the peers do); lftp as `set net:max-retries 3; mirror -R -P 4`; rclone as
  `copy --retries 1 --low-level-retries 10 --transfers 4`.
- Resume: Quorvane sends a 200 MB file through a proxy that cuts its first upload at 60 %; the
  bytes of each attempt are counted at the proxy.
- Rate limit: Quorvane with ratelimit=N (KiB/s) sends files for --rate-seconds; the proxy's byte
  samples give the rate from the fifth second to the end.

Needs root (vsftpd) and the build:
    sudo bench/flaky_host_bench.py build [--files 2000] [--cut-every 300] [--tools quorvane,lftp,rclone]
        [--big-mb 200] [--rate 2048] [--rate-seconds 30]
--big-mb 0 leaves the resume out, --rate 0 the rate limit.
All traffic stays on 127.0.0.1; the servers and proxies are stopped by their PID.
"""
import argparse
import filecmp
import re
import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from upload_bench import Vsftpd, make_tree  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Proxy:
    """The tests' cutting proxy in front of port, as a child process; its events in a log file."""

    def __init__(self, work, port, **settings):
        self.log = tempfile.mktemp(dir=work, suffix=".events")
        self.process = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests/support/cutting_proxy.py")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self.process.stdin.write(json.dumps(dict(settings, target=port, log=self.log, ftp=True)) + "\n")
        self.process.stdin.close()
        self.port = int(self.process.stdout.readline().split()[1])

    def events(self, kind):
        with open(self.log) as log:
            return [event for event in map(json.loads, log) if event["event"] == kind]

    def stop(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait()


def mirrored(local, remote):
    """Whether the server's folder holds exactly the local tree, byte for byte."""
    if not os.path.isdir(remote):
        return False
    compare = filecmp.dircmp(local, remote)
    pending = [compare]
    while pending:
        folder = pending.pop()
        if folder.left_only or folder.right_only or folder.funny_files:
            return False
        _, mismatch, errors = filecmp.cmpfiles(folder.left, folder.right, folder.common_files, shallow=False)
        if mismatch or errors:
            return False
        pending.extend(folder.subdirs.values())
    return True


class Tools:
    def __init__(self, build, work, user, password):
        self.build, self.work, self.user, self.password = build, work, user, password

    def quorvane(self, port, local, folder, *settings):
        project = os.path.join(self.work, folder + ".qvn")
        if not os.path.exists(project):
            with open(project, "w", newline="") as out:
                out.write("\r\n".join(["[general]", "app=Quorvane", "version=7.0.6",
                                       "server=127.0.0.1:%d" % port, "user=" + self.user,
                                       "password=" + self.password, "local=" + local, "remote=/%s/" % folder,
                                       "count=-1", "tolowercase=0", *settings, "[files]", ""]))
        else:  # the same project, a night later: only the port of this round's proxy differs
            with open(project) as source:
                text = source.read()
            with open(project, "w", newline="") as out:
                out.write(re.sub(r"server=127\.0\.0\.1:\d+", "server=127.0.0.1:%d" % port, text))
        return subprocess.run([os.path.join(self.build, "quorvane"), "-a", project], capture_output=True, text=True,
                              env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                                       QT_QPA_PLATFORM="offscreen"))

    def lftp(self, port, local, folder):
        script = ("set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 3; "
                  "mirror -R -P 4 %s /%s; quit" % (local, folder))
        return subprocess.run(["lftp", "-e", script, "-p", str(port), "-u", self.user, "--env-password", "127.0.0.1"],
                              capture_output=True, text=True, env=dict(os.environ, LFTP_PASSWORD=self.password))

    def rclone(self, port, local, folder):
        obscured = subprocess.run(["rclone", "obscure", "-"], input=self.password, capture_output=True,
                                  text=True).stdout.strip()
        env = dict(os.environ, RCLONE_CONFIG_BENCH_TYPE="ftp", RCLONE_CONFIG_BENCH_HOST="127.0.0.1",
                   RCLONE_CONFIG_BENCH_PORT=str(port), RCLONE_CONFIG_BENCH_USER=self.user,
                   RCLONE_CONFIG_BENCH_PASS=obscured, RCLONE_CONFIG=os.path.join(self.work, "rclone.conf"))
        return subprocess.run(["rclone", "copy", local, "bench:/" + folder, "--retries", "1",
                               "--low-level-retries", "10", "--transfers", "4"], capture_output=True, text=True,
                              env=env)


def to_mirrored_state(run, local, remote, most_runs):
    """Runs the tool until the server mirrors the local folder: seconds, runs, last exit status."""
    start = time.monotonic()
    for runs in range(1, most_runs + 1):
        result = run()
        if result.returncode != 0:
            print("    run %d: exit %d %s" % (runs, result.returncode, (result.stderr or "")[-200:].strip()),
                  file=sys.stderr)
        if mirrored(local, remote):
            return time.monotonic() - start, runs, result.returncode
    return float("nan"), most_runs, result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--cut-every", type=int, default=300)
    parser.add_argument("--delay-ms", type=int, default=20)
    parser.add_argument("--tools", default="quorvane,quorvane-plain,lftp,rclone")
    parser.add_argument("--most-runs", type=int, default=10)
    parser.add_argument("--big-mb", type=int, default=200)
    parser.add_argument("--rate", type=int, default=2048, help="KiB/s")
    parser.add_argument("--rate-seconds", type=int, default=30)
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for vsftpd")

    work = tempfile.mkdtemp(prefix="qvn-flaky-bench-")
    user, password = "bench", secrets.token_urlsafe(12)
    root = os.path.join(work, "server")
    tools = options.tools.split(",")
    for name in tools + ["big", "rate"]:
        os.makedirs(os.path.join(root, name))
    server = Vsftpd(work, root, user, password)
    runner = Tools(os.path.abspath(options.build), work, user, password)
    local = os.path.join(work, "site")
    make_tree(local, options.files)
    rows = []
    try:
        for name in tools:
            print("mirrored state: %s" % name, file=sys.stderr)

            def run():
                proxy = Proxy(work, server.port, delayMs=options.delay_ms, cutEveryUploads=options.cut_every)
                try:
                    if name.startswith("quorvane"):
                        names = ["tempnames=1"] if name == "quorvane" else []
                        return runner.quorvane(proxy.port, local, name, "retries=3", "connections=4", *names)
                    return getattr(runner, name)(proxy.port, local, name)
                finally:
                    proxy.stop()

            seconds, runs, status = to_mirrored_state(run, local, os.path.join(root, name), options.most_runs)
            rows.append((name, seconds, runs, status))
        resume = resume_round(work, server, runner, root, options.big_mb) if options.big_mb else None
        samples = rate_round(work, server, runner, options.rate, options.rate_seconds) if options.rate else []
    finally:
        server.stop()

    print("| tool | time to the mirrored state | runs | last exit status |")
    print("|---|---|---|---|")
    for name, seconds, runs, status in rows:
        print("| %s | %.1f s | %d | %d |" % (name, seconds, runs, status))
    print()
    if resume:
        uploads, seconds, ok, size = resume
        print("resume, %d MB cut at 60 %%: %s, %.1f s, mirrored: %s" % (
            options.big_mb, ", ".join("%s %.1f %%%s" % (u["command"].split()[0], 100.0 * u["bytes"] / size,
                                                      " (cut)" if u["cut"] else "") for u in uploads), seconds, ok))
    window = [s for s in samples if s["time"] >= 5]
    window = [s for s in window if s["time"] <= window[0]["time"] + options.rate_seconds] if window else []
    if len(window) >= 2:
        rate = (window[-1]["upBytes"] - window[0]["upBytes"]) / (window[-1]["time"] - window[0]["time"]) / 1024
        print("rate limit %d KiB/s on 4 connections: %.0f KiB/s over %.1f s (%+.1f %%)" % (
            options.rate, rate, window[-1]["time"] - window[0]["time"], 100.0 * (rate / options.rate - 1)))
    shutil.rmtree(work, ignore_errors=True)


def resume_round(work, server, runner, root, big_mb):
    """A file of big_mb MB whose first upload the proxy cuts at 60 %: what each attempt sent."""
    print("resume: %d MB cut at 60 %%" % big_mb, file=sys.stderr)
    big = os.path.join(work, "big-site")
    os.makedirs(big)
    with open(os.path.join(big, "video.mp4"), "wb") as out:
        for _ in range(big_mb):
            out.write(os.urandom(1 << 20))
    size = big_mb << 20
    proxy = Proxy(work, server.port, cutUploadAfter={"video.mp4.qvn-part": size * 60 // 100})
    start = time.monotonic()
    runner.quorvane(proxy.port, big, "big", "retries=3", "tempnames=1")
    seconds = time.monotonic() - start
    uploads = proxy.events("upload")
    proxy.stop()
    return uploads, seconds, mirrored(big, os.path.join(root, "big")), size


def rate_round(work, server, runner, rate, rate_seconds):
    """Files of 4 MiB on four connections under ratelimit=rate, for longer than rate_seconds."""
    print("rate limit: %d KiB/s" % rate, file=sys.stderr)
    rate_site = os.path.join(work, "rate-site")
    os.makedirs(rate_site)
    for i in range(max(4, rate * (rate_seconds + 10) // (4 << 10))):
        with open(os.path.join(rate_site, "f%04d.bin" % i), "wb") as out:
            out.write(os.urandom(4 << 20))
    proxy = Proxy(work, server.port)
    runner.quorvane(proxy.port, rate_site, "rate", "connections=4", "ratelimit=%d" % rate)
    samples = proxy.events("sample")
    proxy.stop()
    return samples


if __name__ == "__main__":
    main()
