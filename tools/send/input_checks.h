// Every check of sms-send's inputs, in one place and before anything is sent:
// the options over the settings, the texts' UTF-8, the password line.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "tools/send/password_sources.h"

namespace tarvexo::sms_send {

// The longest password line that --password-stdin takes, in bytes: far above
// any password, far below what would fill memory from a stream without end.
inline constexpr std::size_t kMaxPasswordBytes = 4096;

// The options as they were given, before any check.
struct CommandLine {
  std::string url, user, codePage, readTimeout, maxReplySize, acceptedReply, refusedReply;
  bool urlGiven = false, userGiven = false, codePageGiven = false, readTimeoutGiven = false,
       maxReplySizeGiven = false, acceptedReplyGiven = false, refusedReplyGiven = false;
  bool passwordStdin = false;
  std::string passwordFile;  // empty: not given
  // Whether this run sends: one that only checks or keeps a password needs
  // none for the gateway.
  bool sends = true;
  bool passwordKeyring = false, savePassword = false, forgetPassword = false;
  std::vector<std::string> pairs;
};

// What the sends use once every input has passed its check.
struct Inputs {
  AppSettings settings;
  std::string password;  // UTF-8
};

// The first line of the input, less its final LF or CR LF; nothing when it
// is longer than kMaxPasswordBytes. Reads no further than that.
std::optional<std::string> ReadPasswordLine(std::istream& in);

// The options override the settings. Returns the first problem as a message,
// or "" with `inputs` filled in. prompt: reads --password-stdin's line from
// the terminal that standard input is; empty: standard input is no terminal,
// the line is read from `in`.
std::string CheckInputs(const CommandLine& line, const AppSettings& settings, std::istream& in,
                        const std::function<PasswordRead()>& prompt, Inputs& inputs);

}  // namespace tarvexo::sms_send
