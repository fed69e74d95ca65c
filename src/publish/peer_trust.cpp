/*
 * Words what the user reads about a server whose certificate or host key is not trusted: advice
 * that includes a command line, the text after a refusal, and the question to answer with Yes or
 * No. The functions only build strings from an UnknownPeer and, for the advice, the project's
 * path. The peer's kind picks between certificate and host key wording; its other fields decide
 * how serious the text is.
 */
#include "publish/peer_trust.h"

namespace qvn {
namespace {

std::string TrustCommand(const UnknownPeer& peer, const std::string& projectPath)
{
    // An empty path is replaced by a file name, so that the command still reads as a whole one.
    return "quorvane -a " + (projectPath.empty() ? std::string("site.qvn") : projectPath) + " --trust " +
           peer.key;
}

} // namespace

std::string UntrustedPeerAdvice(const UnknownPeer& peer, const std::string& projectPath)
{
    const bool certificate = peer.kind == UnknownPeer::Kind::Certificate;
    // A changed host key is answered first and without a trust command; the way out it names is
    // removing the old line. A changed certificate goes on to the cases below.
    if (!certificate && peer.changed)
        return "The server's host key differs from the one known for it (" + peer.description + ", " +
               peer.key +
               "): it may be an impostor. If the server's key really changed, remove its old line from "
               "known_hosts.";
    // Comes before the test for a changed certificate, so one that is both vouched for and changed
    // gets this text, which does not mention the pinned one.
    if (certificate && peer.vouched)
        return peer.problem + " (" + peer.description + "). " + peer.remedy +
               " Trusting this certificate's key would accept it "
               "whatever is wrong with it, so do that only on purpose, knowing why the server shows it: "
               "upload from the project in Quorvane's window, or " +
               TrustCommand(peer, projectPath) + ".";
    // For a certificate a change outranks a stated problem, and the general sentence is left for
    // neither. A host key that gets this far is unknown, not changed. Each opening ends in a colon
    // because the description follows.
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

std::string RefusedPeerAdvice(const UnknownPeer& peer)
{
    return std::string(peer.kind == UnknownPeer::Kind::Certificate
                           ? "You did not trust the server's certificate"
                           : "You did not trust the server's host key") +
           ", so nothing was sent and the password was not given away. If your host confirms that the key "
           "changed, upload again and trust it then.";
}

namespace {

std::string ChangeWarningText(const UnknownPeer& peer)
{
    const bool certificate = peer.kind == UnknownPeer::Kind::Certificate;
    std::string text = certificate ? "Warning: the server shows another certificate than the one trusted for "
                                     "this project."
                                   : "Warning: the server's host key differs from the one your known hosts "
                                     "hold for it.";
    text += "\r\rWhat changed: its key";
    // nameMismatch has to be worded to continue "the certificate is".
    if (!peer.nameMismatch.empty())
        text += "; and the certificate is " + peer.nameMismatch;
    // Without an earlier key the line says so instead of ending in nothing.
    text += ".\r\rTrusted until now: " +
            (peer.previousKey.empty() ? std::string("(not known)") : peer.previousKey);
    text += "\rShown now: " + peer.key + "\r(" + peer.description + ")";
    // Stops in the middle of the question; the return below adds the ending that fits the kind,
    // with the question mark.
    text += "\r\rSomeone between you and the server may be posing as it. Trust the new key only if your host "
            "told you that it changed; otherwise answer No and ask them.\r\rTrust the new key";
    return text + (certificate ? " for this project?" : " and replace the old one in your known hosts?");
}

} // namespace

std::string TrustQuestionText(const UnknownPeer& peer)
{
    // A change outranks everything else: problem and vouched are not mentioned in that warning.
    if (peer.changed)
        return ChangeWarningText(peer);
    const bool certificate = peer.kind == UnknownPeer::Kind::Certificate;
    std::string text = certificate ? (!peer.problem.empty() ? peer.problem + "."
                                                            : "No trusted authority vouches for the server's "
                                                              "certificate.")
                                   : "The server's host key is not among your known hosts.";
    if (peer.vouched)
        text += "\rTrusting it anyway accepts this certificate whatever is wrong with it.";
    text += "\r\r" + peer.description + "\rKey: " + peer.key + "\r\r";
    // The two questions differ in how far a Yes reaches: a certificate is trusted for this
    // project, a host key goes into the user's known hosts.
    text += certificate ? "Trust this certificate for this project? Answer Yes only if it is your server's."
                        : "Trust this host key and add it to your known hosts? Answer Yes only if it is your "
                          "server's.";
    return text;
}

} // namespace qvn
