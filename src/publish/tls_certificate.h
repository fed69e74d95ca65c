#pragma once

#include "publish/peer_trust.h"

#include <curl/curl.h>
#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace qvn {

// The server certificate of the latest TLS handshake of a libcurl handle, caught while OpenSSL
// checks it, so that a certificate that fails the check can still be shown and pinned.
class TlsCertificateCatcher {
  public:
    TlsCertificateCatcher();
    ~TlsCertificateCatcher();
    TlsCertificateCatcher(const TlsCertificateCatcher&) = delete;
    TlsCertificateCatcher& operator=(const TlsCertificateCatcher&) = delete;

    // Catches on every connection of the handle. acceptAny: the pinned key is the only check
    // (libcurl compares it after the handshake), so no authority need vouch.
    void attach(CURL* handle, bool acceptAny);
    void forget();
    bool caught() const { return certificate_ != nullptr; }
    // The caught certificate as a key to trust, with what is wrong with it for a server dialled as
    // dialledHost; empty key when none was caught.
    UnknownPeer describe(const std::string& dialledHost) const;
    // "TLS 1.2": the version of the handshake in which it was caught.
    const std::string& version() const { return version_; }

  private:
    static CURLcode PrepareContext(CURL* handle, void* context, void* self);
    static int Check(int preverified, X509_STORE_CTX* store);

    X509* certificate_ = nullptr;
    int failedCheck_ = 0; // OpenSSL's verdict on the server's own certificate; 0: it passed
    bool acceptAny_ = false;
    std::string version_;
};

// "sha256//<base64>" of a DER certificate's public key, the form CURLOPT_PINNEDPUBLICKEY takes.
std::string PublicKeyPin(X509* certificate);

} // namespace qvn
