#pragma once

#include "support/temp_dir.h"

#include <string>

namespace qvn::test {

struct CertificateFiles {
    std::string certFile;
    std::string keyFile;
    // SHA-256 of the public key in libcurl's pinning form: "sha256//<base64>".
    std::string publicKeyPin;
};

// Certificates made with the openssl command line for the TLS servers of the tests: a CA, a server
// certificate for 127.0.0.1 and localhost signed by it, and a self-signed one that no CA vouches for;
// and two the CA signed that fail all the same: one for wrong.example only, one expired.
class TestCertificates {
  public:
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& caFile() const { return caFile_; }
    const CertificateFiles& server() const { return server_; }
    const CertificateFiles& selfSigned() const { return selfSigned_; }
    const CertificateFiles& otherName() const { return otherName_; }
    const CertificateFiles& expired() const { return expired_; }

  private:
    TempDir dir_;
    std::string caFile_;
    CertificateFiles server_;
    CertificateFiles selfSigned_;
    CertificateFiles otherName_;
    CertificateFiles expired_;
};

// One set per test program: making keys takes a moment, and no test changes them.
const TestCertificates& SharedTestCertificates();

} // namespace qvn::test
