#include "tools/common/help_formatter.h"

namespace tarvexo::tools {

namespace {

// The option column: wide enough for "  --message-column COLUMN".
constexpr std::size_t kOptionColumn = 28;

}  // namespace

HelpFormatter::HelpFormatter(HelpText text) : text_(std::move(text)) {
  column_width(kOptionColumn);
  label("OPTIONS", "Options");
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string,
                                     CLI::AppFormatMode mode) const {
  std::string help = text_.Usage + app->get_description() + "\n";
  if (!text_.Examples.empty()) help += "\nExamples:\n" + text_.Examples;
  // make_groups begins each group with an empty line and its name.
  help += make_groups(app, mode);
  if (!text_.After.empty()) help += "\n" + text_.After;
  return help + "\nSee man " + app->get_name() + " for the whole story.\n";
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
  // A check adds its own words to the name (":{a,b}", ":INT in [1 - 9]"),
  // which the description says better; a name may hold a colon itself
  // (ADDR:PORT).
  const std::string& name = option->get_type_name();
  std::size_t colon = 0;
  while ((colon = name.find(':', colon)) != std::string::npos) {
    if (name.compare(colon + 1, 1, "{") == 0 || name.find(" in [", colon) != std::string::npos)
      return " " + name.substr(0, colon);
    ++colon;
  }
  return " " + name;
}

}  // namespace tarvexo::tools
