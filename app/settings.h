// The settings shared by the window and sms-send, read from an INI file in the
// per-user configuration folder. Nothing is ever written back.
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
// The standard per-user file (QSettings, INI format, user scope).
LoadedSettings LoadSettings();
// A file that does not exist gives the defaults and no problem; anything else
// that is not a readable regular file gives the defaults and one problem.
LoadedSettings LoadSettingsFrom(const std::string& iniPath);

}  // namespace tarvexo
