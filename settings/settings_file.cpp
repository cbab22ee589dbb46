#include "settings/settings_file.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>

#include "core/defaults.h"
#include "core/reply_rule.h"
#include "core/setting_checks.h"
#include "gateway/http_client.h"

namespace tarvexo {

namespace {

// The INI reader splits an unquoted value at its commas; such a value was
// meant as one text, so the pieces are joined again.
std::optional<std::string> ReadText(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(key);
  if (!value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
}

// Only a file that does not exist means "use the defaults". Anything else in
// its place that is not a readable regular file is reported, so a folder
// that cannot be entered or a broken link never silently sends with the demo
// account, and a FIFO is never opened for reading, which would hang.
enum class FileState { Missing, Readable, Unusable };

FileState CheckSettingsFile(const std::string& path, std::string& why) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && ::lstat(path.c_str(), &link) != 0 && errno == ENOENT)
      return FileState::Missing;
    why = error == ENOENT ? "it is a symbolic link to a file that does not exist"
                          : std::strerror(error);
    return FileState::Unusable;
  }
  if (!S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode)    ? "it is a folder"
          : S_ISFIFO(info.st_mode) ? "it is a FIFO, not a regular file"
                                   : "it is not a regular file";
    return FileState::Unusable;
  }
  // Not blocking, in case a FIFO took the file's place since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return FileState::Unusable;
  }
  ::close(fd);
  return FileState::Readable;
}

class ProblemList {
 public:
  ProblemList(std::vector<SettingsProblem>& problems, std::string path)
      : problems_(problems), path_(std::move(path)) {}

  void Add(const char* key, const std::string& value, const std::string& why,
           const std::string& fallback) {
    problems_.push_back({std::string("Setting ") + key + "=" + QuotedValue(value) + " in " + path_ +
                             " " + why,
                         fallback + " instead"});
  }

 private:
  std::vector<SettingsProblem>& problems_;
  std::string path_;
};

}  // namespace

LoadedSettings LoadSettings() {
  // Where QSettings keeps an INI file in user scope. A QSettings object made
  // only to ask would already read the file, before it has been checked.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return LoadSettingsFrom(QStringLiteral("%1/%2/%3.ini")
                              .arg(folder, QLatin1String(kSettingsOrganization),
                                   QLatin1String(kSettingsApplication))
                              .toStdString());
}

LoadedSettings LoadSettingsFrom(const std::string& iniPath) {
  LoadedSettings loaded;
  loaded.Values = DefaultSettings();
  loaded.Path = iniPath;
  std::string unusable;
  switch (CheckSettingsFile(iniPath, unusable)) {
    case FileState::Missing:
      return loaded;
    case FileState::Unusable:
      loaded.Problems.push_back(
          {"Settings file " + iniPath + " cannot be read: " + unusable, kBuiltInDefaults});
      return loaded;
    case FileState::Readable:
      break;
  }

  const QSettings settings(QString::fromStdString(iniPath), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) {
    loaded.Problems.push_back({"Settings file " + iniPath + " could not be read", kBuiltInDefaults});
    return loaded;
  }
  ProblemList problems(loaded.Problems, iniPath);
  AppSettings& values = loaded.Values;

  if (auto url = ReadText(settings, "GatewayUrl")) {
    if (const std::string why = GatewayUrlProblem(*url); !why.empty())
      problems.Add("GatewayUrl", *url, why, QuotedValue(kDefaultGatewayUrl));
    else
      values.GatewayUrl = *url;
  }
  if (auto name = ReadText(settings, "PresetAccountName")) values.PresetAccountName = *name;
  if (auto password = ReadText(settings, "PresetPassword")) {
    values.PresetPassword = *password;
    values.PresetPasswordSet = !password->empty();
  }
  if (auto number = ReadText(settings, "PresetNumber")) values.PresetNumber = *number;
  // Present but empty turns the journal off.
  if (auto journalFile = ReadText(settings, "JournalFile")) values.JournalFile = *journalFile;

  if (auto text = ReadText(settings, "CodePage")) {
    const auto number = ParseNonNegative(*text);
    const std::string fallback = std::to_string(kDefaultCodePage);
    if (!number)
      problems.Add("CodePage", *text, "is not a code page number", fallback);
    else if (const std::string why = CodePageProblem(*number); !why.empty())
      problems.Add("CodePage", *text, why, fallback);
    else
      values.CodePage = *number;
  }
  if (auto text = ReadText(settings, "ReadTimeout")) {
    if (const auto ms = ParseNonNegative(*text))
      values.ReadTimeout = *ms;
    else
      problems.Add("ReadTimeout", *text,
                   "is not a whole number of milliseconds of 0 or more",
                   std::to_string(kDefaultReadTimeoutMs));
  }
  for (const auto& [key, value, fallback] :
       {std::tuple{"AcceptedReply", &values.AcceptedReply, kDefaultAcceptedReply},
        std::tuple{"RefusedReply", &values.RefusedReply, kDefaultRefusedReply}}) {
    if (auto text = ReadText(settings, key)) {
      if (const std::string why = ReplyPatternProblem(*text); !why.empty())
        problems.Add(key, *text, why, QuotedValue(fallback));
      else
        *value = *text;
    }
  }
  if (auto text = ReadText(settings, "MaxReplySize")) {
    if (const auto bytes = ParseByteCount(*text))
      values.MaxReplySize = *bytes;
    else
      problems.Add("MaxReplySize", *text, "is not a whole number of bytes of 0 or more",
                   std::to_string(TIdHTTP::kDefaultMaxReplySize));
  }
  return loaded;
}

}  // namespace tarvexo
