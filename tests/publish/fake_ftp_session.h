/*
 * Stands in for a remote server in single-threaded tests: calls are written down as text, answered
 * from prepared tables and, when they succeed, applied to a small model of the server. Operations
 * that change the model go through change(), which first asks record() for the outcome and runs
 * the effect only on success. Queries go through record() too and then read their answer from the
 * model or from the tables of sizes and checksums. A test fills the public members before the run
 * and reads the recorded calls and the model afterwards.
 */
#pragma once

#include "publish/remote_session.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvn::test {

// A session that records its calls ("mkdir www/img", "put /site/a.txt > www/a.txt") and fails the
// ones it is told to, with the code and reply given. What the server holds is modelled in
// `remote`: the calls that succeed change it, and kindOf answers from it.
class FakeFtpSession : public RemoteSession {
  public:
    SessionResult<> open() override { return record("open"); }
    SessionResult<> connect(const std::string& server, const std::string& user, const std::string&) override
    {
        // The password is left out of the recorded text, so a test can't check it here. A failure
        // for this call is keyed by the whole text, server and user included.
        return record("connect " + server + " " + user);
    }
    SessionResult<> removeDirectory(const std::string& remoteName) override
    {
        // Only the folder's own entry goes. Names below it stay in the model, and a folder that
        // still has some is not refused.
        return change("rmdir " + remoteName, [&] { remote.erase(remoteName); });
    }
    SessionResult<> deleteFile(const std::string& remoteName) override
    {
        return change("del " + remoteName, [&] { remote.erase(remoteName); });
    }
    SessionResult<> createDirectory(const std::string& remoteName) override
    {
        return change("mkdir " + remoteName, [&] { remote[remoteName] = RemoteKind::Folder; });
    }
    // The steps are replayed before the call is recorded, so a hook on progress runs earlier than
    // the hook on the call. With no steps prepared, progress is not reported at all.
    SessionResult<> putFile(const std::string& localName, const std::string& remoteName,
                            const TransferProgress& progress) override
    {
        const std::string call = "put " + localName + " > " + remoteName;
        for (const auto& [sent, total] : progressSteps) {
            // The hook comes before the report, so a test can ask for a stop here and have
            // progress() refuse this very step.
            if (onProgress)
                onProgress(sent);
            if (!progress(sent, total)) {
                remote[remoteName] = RemoteKind::File; // what arrived before the stop
                // The forced failure takes the place of any failure prepared for this call, and
                // leaves a one-time failure unused for a later put.
                return record(call, SessionFailure{SessionError::Cancelled, {}});
            }
        }
        return change(call, [&] { remote[remoteName] = RemoteKind::File; });
    }
    SessionResult<RemoteKind> kindOf(const std::string& remoteName) override
    {
        if (const SessionResult<> asked = record("kind " + remoteName); !asked)
            return std::unexpected(asked.error());
        const auto found = remote.find(remoteName);
        return found == remote.end() ? RemoteKind::Missing : found->second;
    }
    SessionResult<> rename(const std::string& from, const std::string& to) override
    {
        const std::string call = "rename " + from + " > " + to;
        // Checked before change(), so the model keeps both names. The forced reply also outranks a
        // failure prepared for this rename.
        if (refuseRenameOntoExisting && remote.contains(to))
            return record(call, SessionFailure{SessionError::ServerReply, "550 File exists.\r\n"});
        return change(call, [&] {
            // Just this entry moves: names below a renamed folder, and the keys in sizes and
            // checksums, stay as they were.
            remote[to] = remote[from];
            remote.erase(from);
        });
    }
    SessionResult<std::int64_t> size(const std::string& remoteName) override
    {
        if (const SessionResult<> asked = record("size " + remoteName); !asked)
            return std::unexpected(asked.error());
        // The answer depends on the prepared sizes alone. A file that was put successfully still
        // gets the 550 until the test gives it a size.
        if (!sizes.contains(remoteName))
            return Failed(SessionError::ServerReply, "550 No such file.\r\n");
        return sizes.at(remoteName);
    }
    bool checksSizesByListing() const override { return sizesByListing; }
    bool offersChecksum() const override { return hasChecksum; }
    SessionResult<std::uint32_t> checksum(const std::string& remoteName) override
    {
        if (const SessionResult<> asked = record("crc " + remoteName); !asked)
            return std::unexpected(asked.error());
        if (!checksums.contains(remoteName))
            return Failed(SessionError::ServerReply, "550 No such file.\r\n");
        return checksums.at(remoteName);
    }
    // The names in `remote` directly below the folder, with their `sizes`.
    SessionResult<std::vector<RemoteItem>> listFolder(const std::string& remoteFolder) override
    {
        if (const SessionResult<> asked = record("list " + remoteFolder); !asked)
            return std::unexpected(asked.error());
        // The slash keeps a folder from matching its neighbours: www/ does not match www2/a.txt.
        // An empty folder name leaves the prefix empty and lists the top level.
        const std::string prefix = remoteFolder.empty() ? "" : remoteFolder + "/";
        std::vector<RemoteItem> items;
        for (const auto& [name, kind] : remote) {
            // For www, the name www/a.txt is kept and listed as a.txt, while www/img/b.gif is
            // skipped for the slash after the prefix.
            if (!name.starts_with(prefix) || name.size() == prefix.size() ||
                name.find('/', prefix.size()) != std::string::npos)
                continue;
            const auto size = sizes.find(name);
            // A name with no prepared size is listed with -1 rather than with 0, which would be a
            // real size.
            items.push_back({name.substr(prefix.size()), kind, size == sizes.end() ? -1 : size->second, -1});
        }
        return items;
    }
    bool offersResume() const override { return resumable; }
    SessionResult<> resumeFile(const std::string& localName, const std::string& remoteName,
                               std::int64_t offset, const TransferProgress&) override
    {
        return change("resume " + localName + " > " + remoteName + " from " + std::to_string(offset),
                      [&] { remote[remoteName] = RemoteKind::File; });
    }
    // Recorded directly, so closing can't fail and does not run the onCall hook.
    void close() override { calls.push_back("close"); }

    std::vector<std::string> calls;
    std::map<std::string, SessionFailure> failures;     // by recorded call
    std::map<std::string, SessionFailure> failuresOnce; // the same, for the first such call only
    std::function<void(const std::string& call)> onCall;
    std::function<void(std::int64_t sent)> onProgress;
    std::vector<std::pair<std::int64_t, std::int64_t>> progressSteps; // reported during every put
    std::map<std::string, RemoteKind> remote;                         // what the server holds
    std::map<std::string, std::int64_t> sizes;                        // answers of size()
    std::map<std::string, std::uint32_t> checksums;                   // answers of checksum()
    bool hasChecksum = false;
    bool sizesByListing = false;           // sizes are checked from folder listings (as over SFTP)
    bool resumable = false;                // a put cut off goes on with resumeFile
    bool refuseRenameOntoExisting = false; // as some servers do

  private:
    SessionResult<> record(const std::string& call, std::optional<SessionFailure> forced = {})
    {
        calls.push_back(call);
        // The hook runs before the outcome is chosen and before the model changes, so it can still
        // add a failure for the call now being made.
        if (onCall)
            onCall(call);
        // A forced failure comes first, then a lasting one, then a one-time one. The one-time
        // failure is used up only when neither of the others applies.
        auto failure =
            forced ? forced : (failures.count(call) ? std::optional(failures.at(call)) : std::nullopt);
        if (!failure && failuresOnce.count(call)) {
            failure = failuresOnce.at(call);
            failuresOnce.erase(call);
        }
        if (!failure)
            return {};
        return std::unexpected(*failure);
    }
    // A call that changes the server when it succeeds.
    template <typename Effect> SessionResult<> change(const std::string& call, Effect effect)
    {
        SessionResult<> outcome = record(call);
        if (outcome)
            effect();
        return outcome;
    }
};

} // namespace qvn::test
