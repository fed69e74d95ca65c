#pragma once

#include "platform/with_reason.h"

#include <string>
#include <string_view>

// The project file keeps the FTP password encrypted with a random key of this user's own, kept in
// $XDG_CONFIG_HOME/quorvane/ (else ~/.config/quorvane/), readable by this user only.
namespace qvn {

// Marks a protected value: "qvn1:" + base64(nonce | sealed password).
inline constexpr std::string_view kProtectedPasswordPrefix = "qvn1:";

bool IsProtectedPassword(std::string_view stored);

// The form to store. An empty password stays empty and needs no key. The key is made on first use;
// fails with the reason when it can be neither made nor read.
WithReason<std::string> ProtectPassword(const std::string& password);

// The password from its stored form; a plain value is taken as it stands. False when a protected
// value does not open with this user's key (another user's file, a lost or changed key).
bool UnprotectPassword(const std::string& stored, std::string& password);

// The file that holds the key (for messages and tests). The key and its folder are refused, with
// the reason, while group or others may write them: whoever can replace the key can read every
// password saved after that.
std::string PasswordKeyPath();

// Keeps the process out of core dumps and from being traced by the user's other processes, for as
// long as it lives: once a password is in memory it stays somewhere. Both functions above call it.
void GuardPasswordInMemory();

} // namespace qvn
