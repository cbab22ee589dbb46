// sms-send --help: its usage lines and the text after the options, which the
// manual page carries too (help2man makes it from --help).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace tarvexo::sms_send {

// What --help says after the options.
extern const char kFooter[];

// One line per form of the command: the manual page's synopsis is made from
// them, and the options are listed below it anyway.
extern const char kUsage[];

// The usage line states the pairs, which CLI11 cannot say of a positional.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
};


}  // namespace tarvexo::sms_send
