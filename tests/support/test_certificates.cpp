/*
 * Makes a throwaway certificate authority and the server certificates signed by it, plus a
 * self-signed one, by running the openssl program in a temporary folder. The constructor creates
 * the CA first, because SignedCertificate needs its certificate and key on disk, then fills one
 * CertificateFiles per case with paths and pin. OpenSsl turns a non-zero exit into an exception,
 * which ends construction.
 */
#include "support/test_certificates.h"

#include "support/child_process.h"

#include <stdexcept>

namespace qvn::test {
namespace {

// arguments must start with the openssl subcommand, since the error message reads arguments[0].
void OpenSsl(const TempDir& dir, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string errors = dir.file("openssl.log");
    if (Run(command, "", errors).exitCode != 0)
        throw std::runtime_error("openssl " + arguments[0] + " failed: " + ReadFile(errors));
}

std::string PublicKeyPin(const TempDir& dir, const std::string& certFile)
{
    // certFile arrives as $1 (the last "sh" is $0), so the shell does not parse the path. The
    // digest covers the DER public key, not the whole certificate; -A leaves the base64 without
    // line breaks, ready for the prefix.
    const RunResult pin = Run({"/bin/sh", "-c",
                               "openssl x509 -in \"$1\" -pubkey -noout | openssl pkey -pubin -outform der"
                               " | openssl dgst -sha256 -binary | openssl base64 -A",
                               "sh", certFile},
                              "", dir.file("openssl.log"));
    if (pin.exitCode != 0 || pin.output.empty())
        throw std::runtime_error("cannot compute the key pin of " + certFile);
    return "sha256//" + pin.output;
}

// A server certificate signed by the CA, for names (an openssl subjectAltName value), valid for days.
CertificateFiles SignedCertificate(const TempDir& dir, const std::string& name, const std::string& caFile,
                                   const std::string& caKey, const std::string& names,
                                   const std::string& days)
{
    CertificateFiles files;
    // name is also the file stem: "expired" gives expired.pem, .key, .csr and .ext, so a repeated
    // name would overwrite the earlier set.
    files.certFile = dir.file(name + ".pem");
    files.keyFile = dir.file(name + ".key");
    const std::string request = dir.file(name + ".csr");
    // The request carries no subjectAltName, so the names enter at signing through this file.
    const std::string extensions = dir.writeFile(
        name + ".ext", "subjectAltName=" + names +
                           "\nbasicConstraints=CA:FALSE\n"
                           "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    OpenSsl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", files.keyFile,
                  "-out", request});
    OpenSsl(dir, {"x509", "-req", "-in", request, "-CA", caFile, "-CAkey", caKey, "-CAcreateserial", "-days",
                  days, "-extfile", extensions, "-out", files.certFile});
    files.publicKeyPin = PublicKeyPin(dir, files.certFile);
    return files;
}

} // namespace

TestCertificates::TestCertificates()
{
    caFile_ = dir_.file("ca.pem");
    const std::string caKey = dir_.file("ca.key");
    OpenSsl(dir_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
                   "/CN=Quorvane test CA", "-keyout", caKey, "-out", caFile_});

    server_ = SignedCertificate(dir_, "127.0.0.1", caFile_, caKey, "IP:127.0.0.1,DNS:localhost", "30");
    otherName_ = SignedCertificate(dir_, "wrong.example", caFile_, caKey, "DNS:wrong.example", "30");
    // Valid until a day before it was made.
    expired_ = SignedCertificate(dir_, "expired", caFile_, caKey, "IP:127.0.0.1,DNS:localhost", "-1");

    selfSigned_.certFile = dir_.file("self-signed.pem");
    selfSigned_.keyFile = dir_.file("self-signed.key");
    OpenSsl(dir_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", selfSigned_.keyFile,
                   "-out", selfSigned_.certFile});
    selfSigned_.publicKeyPin = PublicKeyPin(dir_, selfSigned_.certFile);
}

const TestCertificates& SharedTestCertificates()
{
    // Built on the first call; the folder lasts until static objects are destroyed at exit.
    static const TestCertificates certificates;
    return certificates;
}

} // namespace qvn::test
