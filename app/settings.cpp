/*
 * Builds the application's settings from an INI file laid over built-in defaults. LoadSettings
 * asks QSettings for the per-user file's path and hands it to LoadSettingsFrom. LoadSettingsFrom
 * starts from DefaultSettings and replaces each value whose key is present. A GatewayUrl, CodePage
 * or ReadTimeout that fails its check keeps its default, and ProblemList adds a message naming the
 * key, value, file and fallback. The account name, password, number and journal path are taken as
 * written.
 */
#include "settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <climits>
#include <optional>
#include <stdexcept>

#include "code_page.h"
#include "defaults.h"
#include "journal/journal.h"

namespace tarvexo {

namespace {

// The INI reader splits an unquoted value at its commas; such a value was
// meant as one text, so the pieces are joined again.
std::optional<std::string> ReadText(const QSettings& settings, const char* key) {
  // An absent key gives nothing, so the caller keeps the default. A key written with an empty
  // value still gives an empty text.
  const QVariant value = settings.value(key);
  if (!value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
}

// A decimal number of digits only that fits an int; nothing else.
std::optional<int> ParseNonNegative(const std::string& text) {
  // Ten digits at most keeps the long long from overflowing, since 9999999999 fits. "2147483648"
  // passes this test and the loop, then fails the INT_MAX test. Leading zeros are allowed within
  // the ten characters. A sign such as "-1" or "+5" fails the digit test.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// "http://...": a scheme of letters, digits, "+", "-" or "." after a letter.
bool StartsWithScheme(const std::string& url) {
  const auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(url[0])) return false;
  for (std::size_t i = 1; i < sep; ++i) {
    const char c = url[i];
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Only std::invalid_argument from the CodePage constructor means no converter; any other exception
// reaches the caller.
bool HasConverter(int number) {
  try {
    CodePage probe(number);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

// Holds a reference to the caller's list, so it must not outlive it. Each Add appends one sentence
// for the fixed file path.
class ProblemList {
 public:
  ProblemList(std::vector<std::string>& problems, std::string path)
      : problems_(problems), path_(std::move(path)) {}

  void Add(const char* key, const std::string& value, const std::string& why,
           const std::string& fallback) {
    problems_.push_back(std::string("Setting ") + key + "=\"" + value + "\" in " + path_ + " " +
                        why + "; using " + fallback + " instead.");
  }

 private:
  std::vector<std::string>& problems_;
  std::string path_;
};

}  // namespace

AppSettings DefaultSettings() {
  AppSettings s;
  s.GatewayUrl = kDefaultGatewayUrl;
  s.PresetAccountName = kDemoAccountName;
  s.PresetPassword = kDemoPassword;
  s.PresetNumber = kDemoNumber;
  s.CodePage = kDefaultCodePage;
  s.ReadTimeout = kDefaultReadTimeoutMs;
  s.JournalFile = journal::DefaultJournalPath();
  return s;
}

LoadedSettings LoadSettings() {
  const QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsOrganization,
                           kSettingsApplication);
  // fileName gives the path even when no file exists yet.
  return LoadSettingsFrom(settings.fileName().toStdString());
}

LoadedSettings LoadSettingsFrom(const std::string& iniPath) {
  LoadedSettings loaded;
  loaded.Values = DefaultSettings();
  loaded.Path = iniPath;
  const QString path = QString::fromStdString(iniPath);
  // A missing file is not a problem: the defaults come back with Path set and an empty list.
  if (!QFileInfo::exists(path)) return loaded;

  const QSettings settings(path, QSettings::IniFormat);
  // When the whole file cannot be read, every value stays at its default and exactly one message
  // is added.
  if (settings.status() != QSettings::NoError) {
    loaded.Problems.push_back("Settings file " + iniPath +
                              " could not be read; using the built-in defaults.");
    return loaded;
  }
  ProblemList problems(loaded.Problems, iniPath);
  AppSettings& values = loaded.Values;

  if (auto url = ReadText(settings, "GatewayUrl")) {
    // An empty URL is refused before the scheme test runs.
    if (url->empty())
      problems.Add("GatewayUrl", *url, "is empty", std::string("\"") + kDefaultGatewayUrl + "\"");
    else if (!StartsWithScheme(*url))
      problems.Add("GatewayUrl", *url, "does not start with a scheme and \"://\"",
                   std::string("\"") + kDefaultGatewayUrl + "\"");
    else
      values.GatewayUrl = *url;
  }
  // These texts are not checked, so an empty value replaces the default.
  if (auto name = ReadText(settings, "PresetAccountName")) values.PresetAccountName = *name;
  if (auto password = ReadText(settings, "PresetPassword")) values.PresetPassword = *password;
  if (auto number = ReadText(settings, "PresetNumber")) values.PresetNumber = *number;
  // Present but empty turns the journal off.
  if (auto journalFile = ReadText(settings, "JournalFile")) values.JournalFile = *journalFile;

  if (auto text = ReadText(settings, "CodePage")) {
    const auto number = ParseNonNegative(*text);
    // The same fallback text serves both kinds of CodePage problem.
    const std::string fallback = std::to_string(kDefaultCodePage);
    if (!number)
      problems.Add("CodePage", *text, "is not a code page number", fallback);
    else if (!HasConverter(*number))
      problems.Add("CodePage", *text, "names a code page that has no converter", fallback);
    else
      values.CodePage = *number;
  }
  if (auto text = ReadText(settings, "ReadTimeout")) {
    // Zero passes the parse and is kept.
    if (const auto ms = ParseNonNegative(*text))
      values.ReadTimeout = *ms;
    else
      problems.Add("ReadTimeout", *text,
                   "is not a whole number of milliseconds of 0 or more",
                   std::to_string(kDefaultReadTimeoutMs));
  }
  return loaded;
}

}  // namespace tarvexo
