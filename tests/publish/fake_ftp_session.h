#pragma once

#include "publish/remote_session.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvn::test {

// A session that records its calls ("mkdir www/img", "put /site/a.txt > www/a.txt") and fails the
// ones it is told to, with the code and reply given.
class FakeFtpSession : public RemoteSession {
  public:
    SessionResult<> open() override { return record("open"); }
    SessionResult<> connect(const std::string& server, const std::string& user, const std::string&) override
    {
        return record("connect " + server + " " + user);
    }
    SessionResult<> removeDirectory(const std::string& remoteName) override { return record("rmdir " + remoteName); }
    SessionResult<> deleteFile(const std::string& remoteName) override { return record("del " + remoteName); }
    SessionResult<> createDirectory(const std::string& remoteName) override { return record("mkdir " + remoteName); }
    SessionResult<> putFile(const std::string& localName, const std::string& remoteName,
                 const TransferProgress& progress) override
    {
        for (const auto& [sent, total] : progressSteps) {
            if (onProgress)
                onProgress(sent);
            if (!progress(sent, total))
                return record("put " + localName + " > " + remoteName, SessionFailure{SessionError::Cancelled, {}});
        }
        return record("put " + localName + " > " + remoteName);
    }
    void close() override { calls.push_back("close"); }

    std::vector<std::string> calls;
    std::map<std::string, SessionFailure> failures; // by recorded call
    std::function<void(const std::string& call)> onCall;
    std::function<void(std::int64_t sent)> onProgress;
    std::vector<std::pair<std::int64_t, std::int64_t>> progressSteps; // reported during every put

  private:
    SessionResult<> record(const std::string& call, std::optional<SessionFailure> forced = {})
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
        const auto failure =
            forced ? forced : (failures.count(call) ? std::optional(failures.at(call)) : std::nullopt);
        if (!failure)
            return {};
        return std::unexpected(*failure);
    }
};

} // namespace qvn::test
