/*
 * Catches the server's certificate while OpenSSL verifies it during a libcurl handshake, and later
 * describes it for a user who must decide whether to trust it. attach has libcurl call
 * PrepareContext for each TLS context, which stores the catcher there and installs Check. Check
 * runs inside the handshake and records the certificate, the first failure and the protocol
 * version, which describe turns into text afterwards. OpenSSL and libcurl hold only a plain
 * pointer to the catcher, so it must outlive every transfer of the handle it is attached to.
 */
#include "publish/tls_certificate.h"

#include "publish/base64.h"

#include <mutex>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <vector>

namespace qvn {
namespace {

// Where the catcher of an OpenSSL context is found again from within its check.
int CatcherIndex()
{
    // Reserved once per process, on first use; storing and looking up the catcher must use the
    // same index.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied out before the caller frees the
    // BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string NameText(const X509_NAME* name)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME* time)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    ASN1_TIME_print(bio.get(), time);
    return BioText(bio.get());
}

std::string Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Hashes the whole certificate, so a renewed one gets a new fingerprint even with the same
    // key, unlike PublicKeyPin.
    X509_digest(certificate, EVP_sha256(), digest, &size);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i > 0)
            text += ':';
        // High four bits first: byte 0xA5 becomes "A5". The 32 bytes of SHA-256 give 64 digits and
        // 31 colons.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// "DNS:wrong.example, IP:127.0.0.1": the names a certificate is for, its common name when it has
// no alternative names.
std::string NamesOf(X509* certificate)
{
    std::string names;
    // Returns a structure of its own that must be freed, or null when the certificate has no such
    // extension; the loop condition and GENERAL_NAMES_free both cope with null.
    auto* alternatives =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; alternatives && i < sk_GENERAL_NAME_num(alternatives); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
        std::string text;
        // ASN.1 strings carry their length, so it is passed along rather than relying on a
        // terminating zero.
        if (name->type == GEN_DNS)
            text = "DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                        static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
        else if (name->type == GEN_IPADD) {
            const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
            GENERAL_NAME_print(bio.get(), const_cast<GENERAL_NAME*>(name));
            text = BioText(bio.get());
            if (text.starts_with("IP Address:"))
                text = "IP:" + text.substr(11);
        }
        // Other kinds of name, such as e-mail addresses, leave text empty and are left out; a
        // certificate with only those falls back to its subject.
        if (!text.empty())
            names += (names.empty() ? "" : ", ") + text;
    }
    GENERAL_NAMES_free(alternatives);
    if (names.empty())
        names = "the common name in " + NameText(X509_get_subject_name(certificate));
    return names;
}

} // namespace

std::string PublicKeyPin(X509* certificate)
{
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer, which is freed below once hashed. The encoding
    // covers the key and its algorithm only, so a certificate renewed with the same key keeps its
    // pin.
    const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    if (size <= 0)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    EVP_Digest(der, static_cast<std::size_t>(size), digest, &digestSize, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    return "sha256//" + Base64Text(std::string_view(reinterpret_cast<const char*>(digest), digestSize));
}

TlsCertificateCatcher::TlsCertificateCatcher() = default;

TlsCertificateCatcher::~TlsCertificateCatcher()
{
    forget();
}

void TlsCertificateCatcher::attach(CURL* handle, bool acceptAny)
{
    // Check reads this flag during the handshake, so attaching again changes the rule for later
    // handshakes.
    acceptAny_ = acceptAny;
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, PrepareContext);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
}

void TlsCertificateCatcher::forget()
{
    // Gives back the reference Check took. X509_free accepts null, and clearing the pointer makes
    // a repeated call harmless. version_ is kept.
    X509_free(certificate_);
    certificate_ = nullptr;
    failedCheck_ = 0;
}

UnknownPeer TlsCertificateCatcher::describe(const std::string& dialledHost) const
{
    UnknownPeer peer;
    peer.kind = UnknownPeer::Kind::Certificate;
    if (!certificate_)
        return peer;
    // A certificate whose chain passed was refused for its names, which libcurl checks after the
    // handshake.
    switch (failedCheck_) {
    case X509_V_OK:
        peer.vouched = true;
        peer.problem = "The server's certificate is vouched for by a trusted authority, but it is for " +
                       NamesOf(certificate_) + ", not for " + dialledHost + ", the name dialled";
        peer.remedy = "Dial a name the certificate is for: change the server field in the project's settings "
                      "(often to your host's own server name), or ask your host for a certificate for " +
                      dialledHost + ".";
        break;
    // failedCheck_ holds the first failure reported, so a date error here means that no missing
    // issuer was reported before it.
    case X509_V_ERR_CERT_HAS_EXPIRED:
        peer.vouched = true;
        peer.problem = "The server's certificate expired on " + TimeText(X509_get0_notAfter(certificate_));
        peer.remedy = "Ask your host to renew it.";
        break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        peer.vouched = true;
        peer.problem = "The server's certificate is not valid before " +
                       TimeText(X509_get0_notBefore(certificate_)) + " (or this computer's clock is wrong)";
        peer.remedy = "Check this computer's date and time, or ask your host about the certificate.";
        break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        break; // nothing vouches for it: the usual case
    default:
        peer.problem = std::string("The server's certificate failed the check: ") +
                       X509_verify_cert_error_string(failedCheck_);
        peer.remedy = "Ask your host to mend the certificate.";
        break;
    }
    // libcurl checks the name only without a pin: the warning about a changed key says it here.
    std::string host = dialledHost;
    // An IPv6 address may be dialled as "[::1]", but OpenSSL's address check wants "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const int forAddress = X509_check_ip_asc(certificate_, host.c_str(), 0); // -2: no address
    const bool forDialledName =
        forAddress == -2 ? X509_check_host(certificate_, host.c_str(), host.size(), 0, nullptr) == 1
                         : forAddress == 1;
    // Set apart from problem, so an expired certificate for another name reports both.
    if (!forDialledName)
        peer.nameMismatch =
            "for " + NamesOf(certificate_) + ", not for " + dialledHost + ", the name dialled";
    peer.key = PublicKeyPin(certificate_);
    peer.description = "SHA-256 fingerprint " + Fingerprint(certificate_) + ", subject " +
                       NameText(X509_get_subject_name(certificate_)) + ", issued by " +
                       NameText(X509_get_issuer_name(certificate_)) + ", valid from " +
                       TimeText(X509_get0_notBefore(certificate_)) + " to " +
                       TimeText(X509_get0_notAfter(certificate_));
    return peer;
}

CURLcode TlsCertificateCatcher::PrepareContext(CURL*, void* context, void* self)
{
    auto* ssl = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ssl, CatcherIndex(), self);
    // libcurl has chosen the mode (no check when a pin is the only one); the check below keeps
    // OpenSSL's verdict in that case and sees the certificate in both.
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, Check);
    return CURLE_OK;
}

int TlsCertificateCatcher::Check(int preverified, X509_STORE_CTX* store)
{
    // OpenSSL hands the callback no pointer of the caller's, so the way back leads from the store
    // to the connection, then to its context and the catcher stored there.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self =
        static_cast<TlsCertificateCatcher*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CatcherIndex()));
    if (!self)
        return preverified;
    self->version_ = SSL_get_version(ssl); // "TLSv1.2"
    // "TLSv1.2" becomes "TLS 1.2"; a version with another prefix stays as it is.
    if (self->version_.starts_with("TLSv"))
        self->version_ = "TLS " + self->version_.substr(4);
    // OpenSSL calls this several times in one handshake, for the certificates of the chain and for
    // errors. The store's certificate is the server's own each time, so the pointer comparison
    // keeps a failure already recorded.
    if (X509* leaf = X509_STORE_CTX_get0_cert(store); leaf && leaf != self->certificate_) {
        // The store only lends the certificate; the extra reference keeps it alive after the
        // handshake. forget must run before the assignment, since it frees and clears whatever
        // certificate_ holds, and it also resets the verdict for the new certificate.
        X509_up_ref(leaf);
        self->forget();
        self->certificate_ = leaf;
    }
    // Only the first failure is kept: when any certificate is accepted, verification goes on and
    // may report more.
    if (!preverified && self->failedCheck_ == X509_V_OK)
        self->failedCheck_ = X509_STORE_CTX_get_error(store);
    // Returning 1 lets the handshake continue despite a failure, leaving the decision to libcurl's
    // pin comparison; 0 ends it.
    return self->acceptAny_ ? 1 : preverified;
}

} // namespace qvn
