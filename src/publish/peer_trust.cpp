#include "publish/peer_trust.h"

namespace qvn {

std::string UntrustedPeerAdvice(const UnknownPeer& peer, const std::string& projectPath)
{
    const bool certificate = peer.kind == UnknownPeer::Kind::Certificate;
    std::string text = certificate
                           ? (peer.changed ? "The server shows another certificate than the pinned one: "
                                           : "The server's certificate is not vouched for by a trusted "
                                             "authority: ")
                           : "The server's host key is not among the known hosts: ";
    text += peer.description + ". Its key is " + peer.key + ".";
    if (!certificate && peer.changed)
        return "The server's host key differs from the one known for it (" + peer.description + ", " +
               peer.key +
               "): it may be an impostor. If the server's key really changed, remove its old line from "
               "known_hosts.";
    return text +
           " If that is your server's, trust it by uploading from the project in Quorvane's window, or "
           "with quorvane -a " +
           (projectPath.empty() ? std::string("site.qvn") : projectPath) + " --trust " + peer.key + ".";
}

} // namespace qvn
