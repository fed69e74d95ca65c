#pragma once

#include <functional>
#include <string>

namespace qvn {

// A server key that nothing the session trusts vouches for: a certificate no authority signed
// (or one other than the pinned one), or an SSH host key the known hosts do not hold.
struct UnknownPeer {
    enum class Kind { Certificate, HostKey };
    Kind kind = Kind::Certificate;
    // What trusting it records and what --trust takes: "sha256//<base64>" for a certificate's
    // public key, "SHA256:<base64>" for a host key, as OpenSSH prints it.
    std::string key;
    std::string description; // fingerprint, subject and dates; or the key's type
    bool changed = false;    // the server used to show another key
    std::string previousKey; // that key, in the form of `key`, where it is known
    // A certificate not for the name dialled, as the end of a sentence ("for a.example, not for
    // b.example, the name dialled"); empty when it is for that name, and for host keys.
    std::string nameMismatch;
    // What is wrong with it beyond that nothing trusted vouches for it ("...expired on ..."),
    // as the start of a sentence; empty for the usual case.
    std::string problem;
    std::string remedy; // what to do about the problem, as a sentence
    // A trusted authority signed it: trusting it anyway hides what is wrong, so only on purpose.
    bool vouched = false;
};

// Asked once per unknown key before anything secret is sent; true trusts it. The caller records
// what it trusts; a session without a question trusts nothing unknown.
using TrustQuestion = std::function<bool(const UnknownPeer&)>;

// The sentence for the log when the key was not trusted: the key and how to trust it.
std::string UntrustedPeerAdvice(const UnknownPeer& peer, const std::string& projectPath);
// The sentence for the log when the user was asked and did not trust the key.
std::string RefusedPeerAdvice(const UnknownPeer& peer);

// What the user is asked about the key: for a first meeting, whether to trust it; for a changed
// one, a warning with what changed and both keys, to be asked with No as the answer by default.
std::string TrustQuestionText(const UnknownPeer& peer);

} // namespace qvn
