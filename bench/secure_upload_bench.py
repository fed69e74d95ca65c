#!/usr/bin/env python3
"""Secure upload benchmark: first uploads over FTP with TLS and over SFTP, beside lftp, rclone
and sitecopy, one connection each, direct and through a proxy that delays every byte 20 ms.

Servers: vsftpd with TLS required on logins and data (a self-signed certificate made here, pinned
by Quorvane), and OpenSSH's sshd with its own configuration, host key and port, logging in a
throwaway system account. Quorvane's plain-FTP rate on upload_bench.py's vsftpd is measured in
the same run, as the FTPS target is set against it.

Needs root (vsftpd changes user per login, sshd's password logins need a system account) and the
build's upload_bench:
    sudo /usr/bin/python3 bench/secure_upload_bench.py build [--files 2000] [--proxy-files 50] [--connections N]
--connections gives Quorvane's FTPS and SFTP uploads N connections (the peers keep one). Prints a Markdown table. All traffic stays on loopback; servers are stopped by their PID and the
account and folders are removed at the end.
"""
import argparse
import asyncio
import base64
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import upload_bench  # noqa: E402  (the plain-FTP benchmark: tree, vsftpd, proxy, our bench program)
from upload_bench import free_port, make_tree  # noqa: E402

# vsftpd and sshd listen on ::1; the proxy listens on 127.0.0.1 on the same ports. It cannot
# rewrite the passive reply on an encrypted control connection, so it relays a whole passive port
# range one to one instead.
SERVER_HOST = "::1"


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, **options)


def make_certificate(work):
    key, cert = os.path.join(work, "tls.key"), os.path.join(work, "tls.crt")
    made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                "/CN=localhost", "-keyout", key, "-out", cert])
    if made.returncode != 0:
        sys.exit("openssl: " + made.stderr)
    public = run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"]).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public.encode(),
                         capture_output=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, capture_output=True).stdout
    return key, cert, "sha256//" + base64.b64encode(digest).decode()


def passive_range(size):
    """A run of ports below the ephemeral range that is free on 127.0.0.1 and on ::1."""
    for base in range(21000, 32000 - size, size):
        probes = []
        try:
            for port in range(base, base + size):
                for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
                    probe = socket.socket(family)
                    probes.append(probe)
                    # As the servers do: connections of earlier runs in TIME_WAIT do not count.
                    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    probe.bind((host, port))
            return base, base + size - 1
        except OSError:
            continue
        finally:
            for probe in probes:
                probe.close()
    sys.exit("no free passive port range")


class TlsVsftpd(upload_bench.Vsftpd):
    """upload_bench's vsftpd on ::1 with TLS required for logins and data, its passive ports in
    the range the proxy relays."""

    def __init__(self, work, root, user, password, key, cert, ports):
        super().__init__(work, root, user, password, "vsftpd-tls", SERVER_HOST,
                         "pasv_min_port=%d\npasv_max_port=%d\nssl_enable=YES\nrsa_cert_file=%s\n"
                         "rsa_private_key_file=%s\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n"
                         % (ports[0], ports[1], cert, key))


class Sshd:
    """OpenSSH's sshd on ::1 with its own configuration and host key, for a throwaway account
    whose home is the server folder. Password and key logins; sftp only."""

    def __init__(self, work, root, client_key):
        self.work = work
        host_key = os.path.join(work, "host_ed25519")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host_key])
        with open(host_key + ".pub") as public:
            self.host_key = " ".join(public.read().split()[:2])
        self.account = "qvn-sftp-%d-1" % os.getpid()
        self.password = secrets.token_urlsafe(12)
        made = run(["useradd", "--no-create-home", "--home-dir", root, "--shell", "/usr/sbin/nologin",
                    "--user-group", self.account])
        if made.returncode != 0:
            sys.exit("useradd: " + made.stderr)
        run(["chpasswd"], input="%s:%s\n" % (self.account, self.password))
        account = pwd.getpwnam(self.account)
        for top, folders, files in os.walk(root):
            for name in [top] + [os.path.join(top, f) for f in folders + files]:
                os.lchown(name, account.pw_uid, account.pw_gid)
        authorized = os.path.join(work, "authorized_keys")
        shutil.copy(client_key + ".pub", authorized)
        os.chmod(authorized, 0o644)
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.log = os.path.join(work, "sshd.log")
        self.port = free_port()
        config = os.path.join(work, "sshd_config")
        with open(config, "w") as out:
            # No PAM: the password is checked against the shadow entry chpasswd wrote.
            out.write("Port %d\nListenAddress %s\nHostKey %s\nPidFile %s\n"
                      "AuthorizedKeysFile %s\nAllowUsers %s\nUsePAM no\nStrictModes no\n"
                      "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                      "PermitRootLogin no\nAllowTcpForwarding no\nX11Forwarding no\nPrintMotd no\n"
                      "LogLevel VERBOSE\nMaxStartups 100\nSubsystem sftp internal-sftp -l INFO\n"
                      "ForceCommand internal-sftp -l INFO\n"
                      % (self.port, SERVER_HOST, host_key, os.path.join(work, "sshd.pid"), authorized,
                         self.account))
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-f", config, "-E", self.log],
                                        start_new_session=True)
        deadline = time.time() + 10
        while not upload_bench.accepts(self.port, SERVER_HOST):
            if time.time() > deadline or self.process.poll() is not None:
                self.stop()
                sys.exit("sshd did not start: " + open(self.log).read())
            time.sleep(0.05)

    def log_lines(self):
        with open(self.log, errors="replace") as log:
            return log.readlines()

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait()
        for attempt in range(20):
            if run(["userdel", "--force", self.account]).returncode == 0:
                break
            time.sleep(0.1)


class RangeProxy(upload_bench.DelayProxy):
    """upload_bench's delaying proxy without the passive-reply rewrite (the control connection is
    encrypted): the control port and every port of `data_ports` on 127.0.0.1 relay to the same
    kind of port on ::1. Its relay is adapted only in the server's address."""

    def __init__(self, target_port, delay, data_ports=None):
        self.data_ports = range(data_ports[0], data_ports[1] + 1) if data_ports else range(0)
        super().__init__(target_port, delay)

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(asyncio.start_server(self._control, "127.0.0.1", 0))
        self.port = server.sockets[0].getsockname()[1]
        for port in self.data_ports:
            self.loop.run_until_complete(asyncio.start_server(
                lambda reader, writer, port=port: self._relay(reader, writer, port), "127.0.0.1", port))
        ready.set()
        self.loop.run_forever()

    async def _relay(self, client_reader, client_writer, port, rewrite=None):
        try:
            server_reader, server_writer = await asyncio.open_connection(SERVER_HOST, port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pump(client_reader, server_writer), self._pump(server_reader, client_writer))
        server_writer.close()
        client_writer.close()

    async def _control(self, reader, writer):
        await self._relay(reader, writer, self.target_port)


class SecureTools:
    """Each tool's first upload of `local` into its own folder, over FTPS or SFTP, one connection."""

    def __init__(self, build, work, local, ftp_login, sftp, sftp_root, client_key, pin, ca_file):
        self.build, self.work, self.local = build, work, local
        self.user, self.password = ftp_login
        self.sftp, self.sftp_root = sftp, sftp_root
        self.client_key, self.pin, self.ca_file = client_key, pin, ca_file
        self.connections = 1
        self.home = os.path.join(work, "home")
        os.makedirs(os.path.join(self.home, ".ssh"), mode=0o700, exist_ok=True)
        self.known_hosts = os.path.join(self.home, ".ssh", "known_hosts")

    def know_host(self, host, port):
        """The sftp host key under the name OpenSSH and libcurl look it up by."""
        name = host if port == 22 else "[%s]:%d" % (host, port)
        with open(self.known_hosts, "a") as out:
            out.write("%s %s\n" % (name, self.sftp.host_key))

    def env(self, **extra):
        return dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.work, "config"), **extra)

    def quorvane(self, transport, host, port, folder):
        project = os.path.join(self.work, folder + ".qvn")
        security = "transport=%s\r\n" % transport
        if self.connections > 1:
            security += "connections=%d\r\n" % self.connections
        if transport == "ftps":
            security += "tlspin=%s\r\n" % self.pin
        with open(project, "w", newline="") as out:
            out.write("[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=\r\nuser=\r\npassword=\r\nlocal=\r\n"
                      "remote=\r\ncount=-1\r\ntolowercase=0\r\n%s[files]\r\n" % security)
        user, password, remote = (self.user, self.password, "/%s/" % folder) if transport == "ftps" else (
            self.sftp.account, self.sftp.password, "%s/%s/" % (self.sftp_root, folder))
        server = "[%s]:%d" % (host, port) if ":" in host else "%s:%d" % (host, port)
        return run([os.path.join(self.build, "bench", "upload_bench"), project, server, user, self.local, remote],
                   input=password + "\n", env=self.env())

    def lftp(self, transport, host, port, folder):
        if transport == "ftps":
            # TLS 1.2 at most, as vsftpd loses upload data connections under 1.3.
            script = ("set ftp:ssl-force true; set ftp:ssl-protect-data true; set ftp:prefer-epsv yes; "
                      "set ssl:ca-file %s; set ssl:check-hostname no; set ssl:priority NORMAL:-VERS-TLS1.3; "
                      "set net:connection-limit 1; set net:max-retries 1; "
                      "open -u %s --env-password -p %d ftp://%s; mirror -R %s /%s; quit"
                      % (self.ca_file, self.user, port, bracketed(host), self.local, folder))
            password = self.password
        else:
            script = ("set sftp:connect-program 'ssh -a -x -o UserKnownHostsFile=%s -o BatchMode=no'; "
                      "set net:connection-limit 1; set net:max-retries 1; "
                      "open -u %s --env-password -p %d sftp://%s; mirror -R %s %s/%s; quit"
                      % (self.known_hosts, self.sftp.account, port, bracketed(host), self.local, self.sftp_root,
                         folder))
            password = self.sftp.password
        return run(["lftp", "-c", script], env=self.env(LFTP_PASSWORD=password))

    def rclone(self, transport, host, port, folder):
        if transport == "ftps":
            obscured = run(["rclone", "obscure", "-"], input=self.password).stdout.strip()
            remote = ":ftp,host=%s,port=%d,user=%s,pass=%s,explicit_tls=true,no_check_certificate=true," \
                     "disable_tls13=true:/%s" % (host_for_rclone(host), port, self.user, obscured, folder)
        else:
            obscured = run(["rclone", "obscure", "-"], input=self.sftp.password).stdout.strip()
            remote = (":sftp,host=%s,port=%d,user=%s,pass=%s,known_hosts_file=%s,shell_type=none,"
                      "disable_hashcheck=true:%s/%s" % (host_for_rclone(host), port, self.sftp.account, obscured,
                                                         self.known_hosts, self.sftp_root, folder))
        return run(["rclone", "sync", self.local, remote, "--transfers", "1", "--checkers", "1"],
                   env=self.env(RCLONE_CONFIG=os.path.join(self.work, "rclone.conf")))

    def sitecopy(self, transport, host, port, folder):
        rc = os.path.join(self.work, "sitecopyrc-" + folder)
        store = os.path.join(self.work, "sitecopy-" + folder)
        os.makedirs(store, mode=0o700)
        # sitecopy runs OpenSSH's sftp for its driver, which takes no bare IPv6 address: the server
        # is a name of an ssh configuration of our own, with the key and the known host. ssh reads
        # the account's configuration, not HOME's, so an sftp first on the PATH names ours.
        config = os.path.join(self.home, ".ssh", "config")
        wrapper = os.path.join(self.home, "bin", "sftp")
        os.makedirs(os.path.dirname(wrapper), exist_ok=True)
        with open(wrapper, "w") as out:
            out.write('#!/bin/sh\nexec /usr/bin/sftp -F %s "$@"\n' % config)
        os.chmod(wrapper, 0o755)
        with open(config, "w") as out:
            out.write("Host qvn-bench-sftp\n  HostName %s\n  Port %d\n  HostKeyAlias %s\n  IdentityFile %s\n"
                      "  IdentitiesOnly yes\n  BatchMode yes\n  UserKnownHostsFile %s\n"
                      % (host, port, "[%s]:%d" % (host, port), self.client_key, self.known_hosts))
        with open(rc, "w") as out:
            out.write("site bench\n  server qvn-bench-sftp\n  protocol sftp\n  username %s\n"
                      "  local %s\n  remote %s/%s/\n" % (self.sftp.account, self.local, self.sftp_root, folder))
        os.chmod(rc, 0o600)
        env = self.env(PATH=os.path.dirname(wrapper) + ":" + os.environ["PATH"])
        run(["sitecopy", "-r", rc, "-p", store, "--init", "bench"], env=env)
        return run(["sitecopy", "-r", rc, "-p", store, "--update", "bench"], env=env)


def bracketed(host):
    return "[%s]" % host if ":" in host else host


def host_for_rclone(host):
    # rclone joins host and port as they are, so an IPv6 address goes in brackets, and quoted, as
    # a colon would end the connection string's backend.
    return "'[%s]'" % host if ":" in host else host


def put_files(root, folder):
    return sum(len(files) for _, _, files in os.walk(os.path.join(root, folder)))


def sftp_sessions(lines):
    return sum(1 for line in lines if "Accepted password for " in line or "Accepted publickey for " in line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--proxy-files", type=int, default=50)
    parser.add_argument("--only", default="", help="comma-separated tool names to run (default: all)")
    parser.add_argument("--connections", type=int, default=1,
                        help="connections of Quorvane's FTPS and SFTP uploads (the peers keep one)")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the benchmark needs root for vsftpd and for sshd's account")

    work = tempfile.mkdtemp(prefix="qvn-secure-bench-")
    os.chmod(work, 0o755)
    ftp_login = ("bench", secrets.token_urlsafe(12))
    ftp_root, tls_root, sftp_root = (os.path.join(work, name) for name in ("ftp", "ftps", "sftp"))
    ftps_tools, sftp_tools = ["quorvane", "lftp", "rclone"], ["quorvane", "lftp", "rclone", "sitecopy"]
    wanted = set(options.only.split(",")) if options.only else None
    rounds = [("direct", options.files, 0.0), ("proxy 20 ms", options.proxy_files, 0.020)]
    for tag in ("d", "p"):
        os.makedirs(os.path.join(ftp_root, tag + "quorvane"))
        for name in ftps_tools:
            os.makedirs(os.path.join(tls_root, tag + name))
        for name in sftp_tools:
            os.makedirs(os.path.join(sftp_root, tag + name))
    servers = []
    rows = []
    try:
        key, cert, pin = make_certificate(work)
        client_key = os.path.join(work, "client_ed25519")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", client_key])
        ports = passive_range(400)
        plain = upload_bench.Vsftpd(work, ftp_root, *ftp_login)
        servers.append(plain)
        ftps = TlsVsftpd(work, tls_root, *ftp_login, key, cert, ports)
        servers.append(ftps)
        sftp = Sshd(work, sftp_root, client_key)
        servers.append(sftp)
        for label, count, delay in rounds:
            tag = "d" if delay == 0 else "p"
            local = os.path.join(work, "site-" + tag)
            make_tree(local, count)
            tools = SecureTools(os.path.abspath(options.build), work, local, ftp_login, sftp, sftp_root, client_key,
                                pin, cert)
            plain_tools = upload_bench.Tools(os.path.abspath(options.build), work, local, *ftp_login)
            if delay == 0:
                plain_port, ftps_at, sftp_at = plain.port, (SERVER_HOST, ftps.port), (SERVER_HOST, sftp.port)
            else:
                plain_port = upload_bench.DelayProxy(plain.port, delay).port
                ftps_at = ("127.0.0.1", RangeProxy(ftps.port, delay, ports).port)
                sftp_at = ("127.0.0.1", RangeProxy(sftp.port, delay).port)
            tools.know_host(*sftp_at)
            tools.connections = options.connections
            runs = [("ftp", "quorvane", ftp_root, lambda: plain_tools.quorvane(plain_port, tag + "quorvane"))]
            runs += [("ftps", name, tls_root, lambda name=name: getattr(tools, name)("ftps", *ftps_at, tag + name))
                     for name in ftps_tools]
            runs += [("sftp", name, sftp_root, lambda name=name: getattr(tools, name)("sftp", *sftp_at, tag + name))
                     for name in sftp_tools]
            for transport, name, root, start in runs:
                if wanted and name not in wanted and transport != "ftp":
                    continue
                print("%s, %s: %s" % (label, transport, name), file=sys.stderr)
                log = ftps if transport == "ftps" else plain
                commands_before = len(log.commands())
                sessions_before = sftp_sessions(sftp.log_lines())
                began = time.monotonic()
                result = start()
                seconds = time.monotonic() - began
                if result.returncode != 0:
                    print("  (exit %d) %s" % (result.returncode, (result.stderr or result.stdout)[-400:].strip()),
                          file=sys.stderr)
                puts = put_files(root, tag + name)
                if transport == "sftp":
                    connections = sftp_sessions(sftp.log_lines()) - sessions_before
                    per_put = "%d connection%s" % (connections, "" if connections == 1 else "s")
                else:
                    commands = log.commands()[commands_before:]
                    stors = sum(1 for c in commands if c.startswith("STOR "))
                    work_commands = [c for c in commands if c.split(" ")[0].upper() not in upload_bench.SETUP_COMMANDS]
                    per_put = "%.2f commands per put" % (len(work_commands) / stors) if stors else "-"
                if name == "quorvane" and transport != "ftp" and options.connections > 1:
                    name += "-%d" % options.connections
                rows.append((label, transport, name, puts, count, seconds, per_put))
    finally:
        for server in reversed(servers):
            server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("| link | transport | tool | files put | s | files/s | per put |")
    print("|---|---|---|---:|---:|---:|---|")
    for label, transport, name, puts, count, seconds, per_put in rows:
        print("| %s | %s | %s | %d of %d | %.2f | %.0f | %s |" % (label, transport, name, puts, count, seconds,
                                                               puts / seconds if seconds else 0, per_put))


if __name__ == "__main__":
    main()
