#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qvn::test {

// One libcurl transfer, made by the tests themselves apart from the program's session code, to
// prove what a server does.
struct CurlRequest {
    std::string url; // ftp://, sftp://
    std::string user;
    std::string password;
    std::optional<std::string> upload; // content stored at url; else only the quote commands run
    bool fetch = false;                // download url (a folder: its listing) into CurlResult::body
    bool namesOnly = false;            // a folder's listing by NLST instead of LIST
    std::vector<std::string> quote;    // FTP command lines sent after the login
    bool requireTls = false;           // AUTH TLS for the control and PROT P for the data connections
    bool tlsAtMost12 = false;          // vsftpd loses uploads over TLS 1.3 (see StartVsftpdTls)
    std::string caFile;
    std::string pinnedPublicKey; // "sha256//...": the pin alone decides, the CA check is off
    std::string knownHostsFile;
    std::string privateKeyFile; // SFTP key login, with publicKeyFile beside it
    std::string publicKeyFile;
};

struct CurlResult {
    int code = -1; // the CURLcode
    std::string error;
    std::string body;                 // what fetch downloaded
    std::vector<std::string> replies; // the FTP server's reply lines, oldest first
    bool ok() const { return code == 0; }
};

CurlRequest LoginRequest(const std::string& url, const std::string& user, const std::string& password);
CurlResult RunCurl(const CurlRequest& request);

} // namespace qvn::test
