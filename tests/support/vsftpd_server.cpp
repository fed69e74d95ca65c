#include "support/child_process.h"
#include "support/ftp_servers.h"

#include <atomic>
#include <fstream>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvn::test {
std::unique_ptr<FtpServer> FtpServer::StartVsftpd(const std::string& root, const FtpLogin& login,
                                                  std::string& whyNot)
{
    return StartVsftpdWith(root, login, "", whyNot);
}

// Clients must cap TLS at 1.2 for uploads to this server (CURLOPT_SSLVERSION with
// CURL_SSLVERSION_MAX_TLSv1_2) and keep libcurl's session cache on (CURLOPT_SSL_SESSIONID_CACHE,
// the default): without the cache every data connection fails with "522 SSL connection failed:
// session reuse required". Over TLS 1.3 with curl 7.88, 8 runs of 5 uploads lost a third to all
// of the files; capped at 1.2 none. In TLS 1.3 the server sends session tickets after the
// handshake, on the data connections as well. An upload never reads its data connection, so
// curl closes it with the ticket unread and the kernel resets it: vsftpd's read fails with
// ECONNRESET, it keeps a truncated file and answers "426 Failure reading network stream". The
// next data connection offers the ticket that the last one used, which the server does not
// resume a second time: 522. Downloads read their tickets and stay clean.
std::unique_ptr<FtpServer> FtpServer::StartVsftpdTls(const std::string& root, const FtpLogin& login,
                                                     const CertificateFiles& certificate, std::string& whyNot)
{
    return StartVsftpdWith(root, login,
                           "ssl_enable=YES\nrsa_cert_file=" + certificate.certFile +
                               "\nrsa_private_key_file=" + certificate.keyFile +
                               "\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n",
                           whyNot);
}

std::unique_ptr<FtpServer> FtpServer::StartVsftpdWith(const std::string& root, const FtpLogin& login,
                                                      const std::string& extraConfig, std::string& whyNot)
{
    if (access("/usr/sbin/vsftpd", X_OK) != 0) {
        whyNot = "vsftpd is not installed (apt-get install vsftpd)";
        return nullptr;
    }
    if (geteuid() != 0) {
        whyNot = "vsftpd needs root rights (it changes user and root folder for every login); run the "
                 "tests as root to include it";
        return nullptr;
    }
    const passwd* guest = getpwnam("ftp");
    if (!guest)
        guest = getpwnam("nobody");
    if (!guest) {
        whyNot = "there is neither an \"ftp\" nor a \"nobody\" user for vsftpd's logins";
        return nullptr;
    }
    std::unique_ptr<FtpServer> server(new FtpServer);
    GiveTreeTo(root, guest->pw_uid, guest->pw_gid);

    // The login is checked by a PAM service of our own against a table only root reads. (pam_exec
    // cannot serve: vsftpd takes the exit of its helper process for the end of the session.)
    static std::atomic<int> serial{0};
    server->pamService_ = "qvn-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const std::string loginTable = server->state_.file("logins");
    const RunResult written = Run(
        {PythonProgram(), QVN_SOURCE_DIR "/tests/support/vsftpd_login_db.py"},
        JsonObject().add("path", loginTable).add("user", login.user).add("password", login.password).line(),
        server->state_.file("stderr.log"));
    if (written.exitCode != 0) {
        whyNot =
            "the login table for vsftpd could not be written: " + ReadFile(server->state_.file("stderr.log"));
        return nullptr;
    }
    std::ofstream("/etc/pam.d/" + server->pamService_)
        << "auth required pam_userdb.so db=" << loginTable << "\n"
        << "account required pam_permit.so\n"
        << "session required pam_permit.so\n";

    server->commandLog_ = server->state_.file("vsftpd.log");
    server->logFormat_ = LogFormat::Vsftpd;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->port_ = UnusedLoopbackPort();
        const std::string config = server->state_.writeFile(
            "vsftpd.conf", "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" +
                               std::to_string(server->port_) +
                               "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                               "local_umask=022\nguest_enable=YES\nguest_username=" +
                               guest->pw_name + "\nvirtual_use_local_privs=YES\nlocal_root=" + root +
                               "\nchroot_local_user=YES\nallow_writeable_chroot=YES\npam_service_name=" +
                               server->pamService_ +
                               "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                               "connect_from_port_20=NO\npasv_enable=YES\nxferlog_enable=YES\n"
                               "log_ftp_protocol=YES\nvsftpd_log_file=" +
                               server->commandLog_ + "\nsyslog_enable=NO\nmax_per_ip=0\nmax_clients=0\n" +
                               extraConfig);
        const Child child = Spawn({"/usr/sbin/vsftpd", config}, server->state_.file("stderr.log"));
        close(child.input);
        close(child.output);
        server->pid_ = child.pid;
        if (WaitUntilListening(child.pid, server->port_))
            return server;
        StopProcessGroup(child.pid);
        server->pid_ = -1;
    }
    whyNot = "vsftpd did not start: " + ReadFile(server->state_.file("stderr.log"));
    return nullptr;
}

} // namespace qvn::test
