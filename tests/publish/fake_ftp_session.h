#pragma once

#include "publish/ftp_session.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvn::test {

// A session that records its calls ("mkdir www/img", "put /site/a.txt > www/a.txt") and fails the
// ones it is told to, with the code and reply given.
class FakeFtpSession : public FtpSession {
  public:
    struct Failure {
        std::int32_t code;
        std::optional<std::string> reply;
    };

    bool open() override { return record("open"); }
    bool connect(const std::string& server, const std::string& user, const std::string&) override
    {
        return record("connect " + server + " " + user);
    }
    bool removeDirectory(const std::string& remoteName) override { return record("rmdir " + remoteName); }
    bool deleteFile(const std::string& remoteName) override { return record("del " + remoteName); }
    bool createDirectory(const std::string& remoteName) override { return record("mkdir " + remoteName); }
    bool putFile(const std::string& localName, const std::string& remoteName,
                 const TransferProgress& progress) override
    {
        for (const auto& [sent, total] : progressSteps) {
            if (onProgress)
                onProgress(sent);
            if (!progress(sent, total))
                return record("put " + localName + " > " + remoteName, Failure{ftp_error::kCancelled, {}});
        }
        return record("put " + localName + " > " + remoteName);
    }
    void close() override { calls.push_back("close"); }

    std::int32_t lastError() const override { return lastError_; }
    std::optional<std::string> lastResponse() const override { return lastResponse_; }

    std::vector<std::string> calls;
    std::map<std::string, Failure> failures; // by recorded call
    std::function<void(const std::string& call)> onCall;
    std::function<void(std::int64_t sent)> onProgress;
    std::vector<std::pair<std::int64_t, std::int64_t>> progressSteps; // reported during every put

  private:
    bool record(const std::string& call, std::optional<Failure> forced = {})
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
        const auto failure =
            forced ? forced : (failures.count(call) ? std::optional(failures.at(call)) : std::nullopt);
        if (!failure)
            return true;
        lastError_ = failure->code;
        lastResponse_ = failure->reply;
        return false;
    }

    std::int32_t lastError_ = 0;
    std::optional<std::string> lastResponse_;
};

} // namespace qvn::test
