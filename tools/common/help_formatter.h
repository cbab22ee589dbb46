// --help as the command-line programs write it: within 80 columns, the usage
// and a few examples first, each option with the name of its value and one
// short line, then what a script needs (exit statuses), and a pointer to the
// manual page, which carries the longer prose. help2man makes that page's
// synopsis, options and exit statuses from this text.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/common/help_text.h"

namespace tarvexo::tools {

class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(HelpText text);
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  // The value's name alone: CLI11's notes on defaults, needs and excludes
  // belong to the manual page's prose, where they can be said in words.
  std::string make_option_opts(const CLI::Option* option) const override;

 private:
  HelpText text_;
};

}  // namespace tarvexo::tools
