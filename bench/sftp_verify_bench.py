#!/usr/bin/env python3
"""SFTP size verification in a large folder: first uploads of 1,000 and 10,000 files in one folder
to OpenSSH's sshd, with verify=size and without, rounds alternating, and OpenSSH's own
`sftp -b` sending the same files as the floor.

Needs root (sshd's password login needs a system account, as in secure_upload_bench.py) and the
build's upload_bench:
    sudo /usr/bin/python3 bench/sftp_verify_bench.py build [--files 1000,10000] [--rounds 3] [--before OLD]
--before names the build folder of an older version, whose upload_bench runs verify=size beside.
Prints a Markdown table. All traffic stays on loopback; sshd is stopped by its PID and the
account and folders are removed at the end.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from secure_upload_bench import SERVER_HOST, Sshd, run  # noqa: E402


def make_flat_folder(local, count):
    random.seed(11)
    os.makedirs(local)
    for i in range(count):
        with open(os.path.join(local, "page%05d.html" % i), "wb") as out:
            out.write(random.randbytes(random.randint(200, 1200)))


def quorvane(build, work, home, sshd, local, remote, verify):
    project = os.path.join(work, "bench.qvn")
    with open(project, "w", newline="") as out:
        out.write("[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=\r\nuser=\r\npassword=\r\nlocal=\r\n"
                  "remote=\r\ncount=-1\r\ntolowercase=0\r\ntransport=sftp\r\n[files]\r\n")
    arguments = [os.path.join(build, "bench", "upload_bench"), project, "[%s]:%d" % (SERVER_HOST, sshd.port),
                 sshd.account, local, remote]
    if verify:
        arguments.append("verify=size")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"))
    return run(arguments, input=sshd.password + "\n", env=env)


def openssh_sftp(home, client_key, sshd, local, remote):
    batch = os.path.join(home, "batch")
    with open(batch, "w") as out:
        out.write("lcd %s\ncd %s\nput *\n" % (local, remote))
    return run(["sftp", "-q", "-b", batch, "-i", client_key, "-P", str(sshd.port),
                "-o", "UserKnownHostsFile=%s" % os.path.join(home, ".ssh", "known_hosts"),
                "-o", "BatchMode=yes", "%s@[%s]" % (sshd.account, SERVER_HOST)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", default="1000,10000")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--before", default="", help="build folder of an older version to compare with")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for sshd's account")
    build = os.path.abspath(options.build)
    work = tempfile.mkdtemp(prefix="qvn-sftp-verify-bench-")
    os.chmod(work, 0o755)
    root = os.path.join(work, "server")
    os.makedirs(root)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".ssh"), mode=0o700)
    client_key = os.path.join(work, "client_ed25519")
    run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", client_key])
    rows = []
    sshd = None
    try:
        sshd = Sshd(work, root, client_key)
        with open(os.path.join(home, ".ssh", "known_hosts"), "w") as out:
            out.write("[%s]:%d %s\n" % (SERVER_HOST, sshd.port, sshd.host_key))
        uid = int(run(["id", "-u", sshd.account]).stdout)
        for count in (int(text) for text in options.files.split(",")):
            local = os.path.join(work, "site-%d" % count)
            make_flat_folder(local, count)
            for round_number in range(1, options.rounds + 1):
                tools = ["none", "size", "openssh"] + (["before"] if options.before else [])
                if round_number % 2 == 0:
                    tools.reverse()  # neither side always runs first on a busy machine
                for tool in tools:
                    folder = "%s-%d-%d" % (tool, count, round_number)
                    os.makedirs(os.path.join(root, folder))
                    os.chown(os.path.join(root, folder), uid, uid)
                    print("%d files, round %d: %s" % (count, round_number, tool), file=sys.stderr)
                    began = time.monotonic()
                    if tool == "openssh":
                        result = openssh_sftp(home, client_key, sshd, local, "%s/%s" % (root, folder))
                    else:
                        result = quorvane(os.path.abspath(options.before) if tool == "before" else build, work,
                                          home, sshd, local, "%s/%s/" % (root, folder), tool != "none")
                    seconds = time.monotonic() - began
                    if result.returncode != 0:
                        print("  (exit %d) %s" % (result.returncode, (result.stderr or result.stdout)[-400:]),
                              file=sys.stderr)
                    puts = len(os.listdir(os.path.join(root, folder)))
                    upload = re.search(r"seconds ([0-9.]+)", result.stdout or "") if tool != "openssh" else None
                    rows.append((count, round_number, tool, puts, seconds, float(upload.group(1)) if upload else None))
                    shutil.rmtree(os.path.join(root, folder))
    finally:
        if sshd:
            sshd.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("| files in the folder | round | run | files put | s | upload s |")
    print("|---:|---:|---|---:|---:|---:|")
    for count, round_number, tool, puts, seconds, upload in rows:
        name = {"none": "quorvane, no verification", "size": "quorvane, verify=size",
                "openssh": "OpenSSH sftp -b", "before": "quorvane before, verify=size"}[tool]
        print("| %d | %d | %s | %d | %.2f | %s |" % (count, round_number, name, puts, seconds,
                                                  "%.2f" % upload if upload is not None else ""))
    for count in sorted({row[0] for row in rows}):
        median = {tool: statistics.median(r[4] for r in rows if r[0] == count and r[2] == tool)
                  for tool in ("none", "size")}
        print("%d files: medians %.2f s without verification, %.2f s with verify=size (%+.0f %%)"
              % (count, median["none"], median["size"], 100 * (median["size"] / median["none"] - 1)))


if __name__ == "__main__":
    main()
