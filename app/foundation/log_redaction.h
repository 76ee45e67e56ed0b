#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane::log_redaction {

// Hides personal data in one text of the event log. The steps run in this order, each over
// the result of the one before, every occurrence replaced:
//   e-mail addresses            -> "[email redacted]"
//   IPv4 addresses              -> "[ip redacted]"
//   MAC addresses (colons)      -> "[mac redacted]"
//   drive paths (C:\...)        -> "[local path redacted]"
//   device storage paths        -> "[local path redacted]"  (/storage/, /sdcard/, /data/user/,
//                                                            /private/, /var/mobile/)
//   home folders (/home/<user>, /root) -> "[local path redacted]"
//   user ids (uid: / userUid=)  -> the key word, "=***" and the id's last six characters
// Hand-written scanners, not std::regex: libstdc++'s regex recurses once per repeated
// character and overflows the stack on long texts (a stack trace, a long path).
std::string redact(std::string_view text);

// A copy of a log context with every text redacted; keys stay as they are.
Json sanitize(const Json& context);

// The single steps, in the order redact() applies them (exposed for tests).
std::string redactEmails(std::string_view text);
std::string redactIpv4(std::string_view text);
std::string redactMacs(std::string_view text);
std::string redactDrivePaths(std::string_view text);
std::string redactDevicePaths(std::string_view text);
std::string redactHomePaths(std::string_view text);
std::string redactUserIds(std::string_view text);

}  // namespace corvane::log_redaction
