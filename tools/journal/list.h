// sms-journal: lists the send journal, newest first, as a table for the
// terminal, as CSV or as JSON Lines, writing rows as it reads them.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tools/common/command_line.h"

namespace tarvexo::sms_journal {

inline constexpr int kListed = 0;      // also when nothing matched
inline constexpr int kUsageError = tools::kUsageError;  // and an unreadable journal
inline constexpr int kOutputFailed = tools::kOutputFailed;

struct Environment {
  std::function<LoadedSettings()> loadSettings = LoadSettings;
  // The terminal's width in columns for the table; nothing: not a terminal,
  // and nothing is cut.
  std::function<std::optional<int>()> terminalWidth;
};

// args: the arguments after the program name.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const Environment& environment = Environment());

}  // namespace tarvexo::sms_journal
