#include "publish/peer_trust.h"

namespace qvn {
namespace {

std::string TrustCommand(const UnknownPeer& peer, const std::string& projectPath)
{
    return "quorvane -a " + (projectPath.empty() ? std::string("site.qvn") : projectPath) + " --trust " +
           peer.key;
}

} // namespace

std::string UntrustedPeerAdvice(const UnknownPeer& peer, const std::string& projectPath)
{
    const bool certificate = peer.kind == UnknownPeer::Kind::Certificate;
    if (!certificate && peer.changed)
        return "The server's host key differs from the one known for it (" + peer.description + ", " +
               peer.key +
               "): it may be an impostor. If the server's key really changed, remove its old line from "
               "known_hosts.";
    if (certificate && peer.vouched)
        return peer.problem + " (" + peer.description + "). " + peer.remedy +
               " Trusting this certificate's key would accept it "
               "whatever is wrong with it, so do that only on purpose, knowing why the server shows it: "
               "upload from the project in Quorvane's window, or " +
               TrustCommand(peer, projectPath) + ".";
    std::string text =
        certificate ? (peer.changed            ? "The server shows another certificate than the pinned one: "
                       : !peer.problem.empty() ? peer.problem + ": "
                                               : "The server's certificate is not vouched for by a trusted "
                                                 "authority: ")
                    : "The server's host key is not among the known hosts: ";
    text += peer.description + ". Its key is " + peer.key + ".";
    return text +
           " If that is your server's, trust it by uploading from the project in Quorvane's window, or "
           "with " +
           TrustCommand(peer, projectPath) + ".";
}

} // namespace qvn
