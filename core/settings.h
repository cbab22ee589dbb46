// The settings the window and the command-line programs share, as values:
// the built-in defaults, and what a settings file that cannot be used leaves.
// settings/settings_file.h reads them from the INI file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvexo {

struct AppSettings {
  std::string GatewayUrl;         // UTF-8
  std::string PresetAccountName;  // UTF-8
  std::string PresetPassword;     // UTF-8
  // The file sets a PresetPassword that is not empty: it wins over the keyring.
  bool PresetPasswordSet = false;
  std::string PresetNumber;       // UTF-8
  int CodePage;
  int ReadTimeout;  // ms, 0: no limit; bounds each wait, not the whole send
  std::uint64_t MaxReplySize;  // bytes of one reply, head and body; 0: no limit
  std::string JournalFile;  // UTF-8 path of the send journal; empty: no journal
  // What a 2xx reply says of the message (reply_rule.h): regular
  // expressions over the decoded reply, UTF-8.
  std::string AcceptedReply;
  std::string RefusedReply;
};

// The fallback of a settings file that cannot be used at all.
inline constexpr char kBuiltInDefaults[] = "the built-in defaults";

// A setting, or the whole file, that could not be used. The window opens
// with the fallback; the command-line tools stop instead.
struct SettingsProblem {
  std::string Fault;     // what is wrong, naming the file and the value, UTF-8
  std::string Fallback;  // what the window uses in its place
  std::string WithFallback() const { return Fault + "; using " + Fallback + "."; }
};

struct LoadedSettings {
  AppSettings Values;
  std::vector<SettingsProblem> Problems;  // one per malformed value
  std::string Path;                   // the file that was (or would be) read
};

AppSettings DefaultSettings();

}  // namespace tarvexo
