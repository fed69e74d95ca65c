#pragma once

#include "lang/message_numbers.h"
#include "publish/remote_session.h"

#include <cstdint>
#include <curl/curl.h>
#include <optional>
#include <string>

namespace qvn {

// The readable text of a failed session call, as the log shows it: one fixed English sentence
// per kind; for a failure reply of the server the last line of that reply. Each ends with the
// kind's number as " [wininet N]", the numbers users and old logs know these failures by.
std::string SessionFailureText(const SessionFailure& failure);

// The same by number: the sentence the number stands for (a number no kind has keeps its
// suffix), or for a server reply (12003) the reply's last line.
std::string FtpErrorText(std::int32_t code, const std::optional<std::string>& lastResponse);
std::int32_t WininetNumber(SessionError error);

// What is known of a kind of failure, in one row per kind.
struct FailureKindRow {
    SessionError kind;
    std::int32_t number; // " [wininet N]" in the log
    const char* text;    // the log's sentence
    Message advice;      // the advice box's message
};
const FailureKindRow& FailureKind(SessionError kind);

// The kind of failure a libcurl outcome is.
SessionError SessionErrorOf(CURLcode result);

} // namespace qvn
