/*
 * Checks the list options and copies them into BatchOptions before any list is read.
 * ReadListOptions parses the encoding and separator names and checks the column names and the
 * template as UTF-8. It returns the first problem as a message. A template file, read whole by
 * ReadTemplateFile, takes precedence over --template when both are given.
 */
#include "tools/send/list_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/code_page.h"
#include "text/utf8.h"

namespace tarvexo::sms_send {

namespace {

// A template is a message or two: this is far above any, and bounds what a
// wrong file name (a device, a log) can make the check hold.
constexpr std::size_t kMaxTemplateBytes = 64 * 1024;

// Adds plain double quotes and escapes nothing inside.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The whole file, or a problem.
std::string ReadTemplateFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "--template-file " + path + ": cannot read: " + std::strerror(errno);
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return "--template-file " + path + ": cannot read: " + why;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The limit is checked after each append, so up to kMaxTemplateBytes plus one 8192-byte buffer
    // may be held before the read stops.
    if (text.size() > kMaxTemplateBytes) {
      ::close(fd);
      return "--template-file " + path + " is longer than " + std::to_string(kMaxTemplateBytes) +
             " bytes: it must hold the message's template only";
    }
  }
  ::close(fd);
  // What editors add: a byte-order mark before, a line break after.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // At most one LF and then one CR are removed: "hi\r\n" becomes "hi", but "hi\n\n" keeps one LF.
  if (text.ends_with("\n")) text.pop_back();
  if (text.ends_with("\r")) text.pop_back();
  return {};
}

}  // namespace

std::string ReadListOptions(const ListOptionsGiven& given, BatchOptions& options) {
  if (!given.Encoding.empty()) {
    const auto choice = ParseEncodingChoice(given.Encoding);
    if (!choice)
      return "--encoding must be auto, utf-8, utf-16 or gb18030, not " + Quoted(given.Encoding);
    options.Encoding = *choice;
  }
  if (!given.Separator.empty()) {
    const std::string& s = given.Separator;
    // A literal tab and the words tab and TAB all select the tab character. Any other spelling is
    // refused.
    if (s == "," || s == ";") options.Separator = s[0];
    else if (s == "\t" || s == "tab" || s == "TAB") options.Separator = '\t';
    else return "--separator must be \",\", \";\" or tab, not " + Quoted(s);
  }
  // The number column is checked before the message column, so it is the one reported when both
  // are bad.
  for (const auto& [option, value, target] :
       {std::tuple{"--number-column", &given.NumberColumn, &options.NumberColumn},
        std::tuple{"--message-column", &given.MessageColumn, &options.MessageColumn}}) {
    if (!text::IsValidUtf8(*value)) return std::string(option) + " is not valid UTF-8";
    *target = *value;
  }
  if (!given.TemplateFile.empty()) {
    std::string text;
    if (const std::string problem = ReadTemplateFile(given.TemplateFile, text); !problem.empty())
      return problem;
    if (!text::IsValidUtf8(text)) return "--template-file " + given.TemplateFile + " is not valid UTF-8";
    options.Template = text;
  } else if (!given.Template.empty()) {
    if (!text::IsValidUtf8(given.Template)) return "--template is not valid UTF-8";
    options.Template = given.Template;
  }
  // Always copied, so a false flag clears SkipDuplicates even if options had it set.
  options.SkipDuplicates = given.SkipDuplicates;
  return {};
}

}  // namespace tarvexo::sms_send
