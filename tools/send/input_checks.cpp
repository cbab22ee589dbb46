/*
 * Turns the raw options and the stored settings into the checked settings and password that sends
 * use. CheckInputs copies the settings, lays each given option over its setting and checks each
 * resulting value in turn. It returns the first problem as a message, so the order of the checks
 * decides which problem a user sees. The password comes last: from a file, a terminal prompt, or a
 * line of standard input bounded by ReadPasswordLine.
 */
#include "tools/send/input_checks.h"

#include <climits>
#include <tuple>

#include "core/defaults.h"
#include "core/setting_checks.h"
#include "text/utf8.h"

namespace tarvexo::sms_send {

// With the 4096-byte limit, 4096 bytes then CR LF pass, because the CR is appended at 4097 and
// popped at the LF. 4097 bytes then LF fail at the final check. A 4098th byte fails before it is
// appended. End of input without an LF returns what was read, possibly empty.
std::optional<std::string> ReadPasswordLine(std::istream& in) {
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      break;
    }
    // One byte more than allowed may still be the CR of a CR LF.
    if (line.size() > kMaxPasswordBytes) return std::nullopt;
    line += static_cast<char>(c);
  }
  if (line.size() > kMaxPasswordBytes) return std::nullopt;
  return line;
}

std::string CheckInputs(const CommandLine& line, const AppSettings& settings, std::istream& in,
                        const std::function<PasswordRead()>& prompt, Inputs& inputs) {
  // Filled first and then edited in place, so when a problem is returned it holds whatever was
  // applied up to that point.
  inputs.settings = settings;
  AppSettings& values = inputs.settings;

  if (line.urlGiven && !text::IsValidUtf8(line.url)) return "--url is not valid UTF-8";
  if (line.urlGiven) values.GatewayUrl = line.url;
  // The URL is checked even when --url was not given. The message names the option or the setting,
  // depending on where the value came from.
  if (const std::string why = GatewayUrlProblem(values.GatewayUrl); !why.empty())
    return (line.urlGiven ? "--url " : "the setting GatewayUrl ") +
           QuotedValue(values.GatewayUrl) + " " + why;

  if (line.codePageGiven) {
    const auto number = ParseNonNegative(line.codePage);
    // Zero is refused here. Any other number still goes through CodePageProblem below.
    if (!number || *number == 0)
      return "--code-page must be the number of a code page, such as 936, not " +
             QuotedValue(line.codePage);
    values.CodePage = *number;
  }
  if (const std::string why = CodePageProblem(values.CodePage); !why.empty())
    return (line.codePageGiven ? "--code-page " : "the setting CodePage ") +
           std::to_string(values.CodePage) + " " + why;

  if (line.readTimeoutGiven) {
    const auto ms = ParseNonNegative(line.readTimeout);
    if (!ms)
      return "--read-timeout must be 0 or more milliseconds (a whole number, at most " +
             std::to_string(INT_MAX) + "), not " + QuotedValue(line.readTimeout);
    values.ReadTimeout = *ms;
  }
  if (line.maxReplySizeGiven) {
    const auto bytes = ParseByteCount(line.maxReplySize);
    if (!bytes)
      return "--max-reply-size must be 0 or more bytes (a whole number), not " +
             QuotedValue(line.maxReplySize);
    values.MaxReplySize = *bytes;
  }

  // Each tuple holds whether the option was given, its text, the two message prefixes and the
  // setting to overwrite. The accepted pattern is checked before the refused one.
  for (const auto& [given, text, option, setting, value] :
       {std::tuple{line.acceptedReplyGiven, &line.acceptedReply, "--accepted-reply ",
                   "the setting AcceptedReply ", &values.AcceptedReply},
        std::tuple{line.refusedReplyGiven, &line.refusedReply, "--refused-reply ",
                   "the setting RefusedReply ", &values.RefusedReply}}) {
    if (given) *value = *text;
    if (const std::string why = ReplyPatternProblem(*value); !why.empty())
      return (given ? option : setting) + QuotedValue(*value) + " " + why;
  }

  if (line.userGiven && !text::IsValidUtf8(line.user)) return "--user is not valid UTF-8";
  if (line.userGiven) values.PresetAccountName = line.user;
  // The pairs alternate NUMBER and MESSAGE, so an even index is a number. Index 3, for example, is
  // reported as the MESSAGE of pair 2.
  for (std::size_t i = 0; i < line.pairs.size(); ++i)
    if (!text::IsValidUtf8(line.pairs[i]))
      return std::string(i % 2 == 0 ? "the NUMBER" : "the MESSAGE") + " of pair " +
             std::to_string(i / 2 + 1) + " is not valid UTF-8";

  // The built-in demo password goes only to the simulator's built-in
  // address, compared whole: "http://127.0.0.1:18086/sdk/send.evil.example"
  // or another path is another gateway.
  const bool passwordGiven = line.passwordStdin || !line.passwordFile.empty() ||
                             line.passwordKeyring || settings.PresetPasswordSet;
  // An exact string comparison, so any other spelling of the simulator's address counts as another
  // gateway. A keyring password only counts as given here; it is not read in this function.
  if (line.sends && !passwordGiven && values.GatewayUrl != kDefaultGatewayUrl)
    return "no password for " + QuotedValue(values.GatewayUrl) +
           ": give it with --password-stdin (typed at a prompt, or piped), --password-file "
           "FILE, --password-keyring or the setting PresetPassword; the built-in demo password "
           "goes only to the simulator's built-in address " +
           kDefaultGatewayUrl;

  // The preset password is the fallback. A password file wins over --password-stdin. With
  // --password-stdin, the prompt is used when one is supplied, otherwise a line from `in`.
  inputs.password = values.PresetPassword;
  if (!line.passwordFile.empty()) {
    const PasswordRead read = ReadPasswordFile(line.passwordFile);
    if (!read.Password) return read.Problem;
    if (!text::IsValidUtf8(*read.Password))
      return "the password in '" + line.passwordFile + "' is not valid UTF-8";
    inputs.password = *read.Password;
  } else if (line.passwordStdin && prompt) {
    const PasswordRead read = prompt();
    if (!read.Password) return read.Problem;
    if (!text::IsValidUtf8(*read.Password)) return "the password typed is not valid UTF-8";
    inputs.password = *read.Password;
  } else if (line.passwordStdin) {
    const std::optional<std::string> password = ReadPasswordLine(in);
    if (!password)
      return "the password line on standard input is longer than " +
             std::to_string(kMaxPasswordBytes) + " bytes";
    if (!text::IsValidUtf8(*password)) return "the password on standard input is not valid UTF-8";
    inputs.password = *password;
  }
  return {};
}

}  // namespace tarvexo::sms_send
