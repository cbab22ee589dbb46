/*
 * Runs CLI11 on a program's arguments and turns each way parsing can end into an exit status and a
 * message. Help and version are written to out and end through Finished, which flushes both
 * streams and turns a failed write into kOutputFailed. Extra arguments go to UnexpectedArguments,
 * which reports the first option-like one with a suggestion from NearestOption, and any other
 * parse error becomes UsageError. OptionAmongText checks free text taken after the options for a
 * forgotten option; every usage path returns kUsageError.
 */
#include "tools/common/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

#include "tools/common/nearest_option.h"

namespace tarvexo::tools {

std::optional<int> ParseArguments(CLI::App& app, const std::vector<std::string>& args,
                                  std::ostream& out, std::ostream& err) {
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    // Help is written before Finished flushes, so a standard output that cannot be written turns
    // this 0 into kOutputFailed.
    return Finished(app.get_name(), 0, out, err);
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return Finished(app.get_name(), 0, out, err);
  } catch (const CLI::ExtrasError&) {
    // CLI11 lists them last first, and suggests nothing.
    return UnexpectedArguments(app, app.remaining(), err);
  } catch (const CLI::ParseError& e) {
    // Catch clauses are tried in order, and CLI11 derives the help, version and extras errors from
    // ParseError, so this clause has to stay last.
    return UsageError(app.get_name(), e.what(), err);
  }
  // Nothing to return: the program goes on with the values CLI11 has stored.
  return std::nullopt;
}

bool LooksLikeOption(std::string_view argument) {
  // "-" alone and "--" are not options; "-h" and "--url" are.
  return argument.size() > 1 && argument[0] == '-' && argument != "--";
}

std::string SeeHelp(std::string_view program) {
  return "(see " + std::string(program) + " --help)";
}

int UnexpectedArguments(const CLI::App& app, const std::vector<std::string>& arguments,
                        std::ostream& err) {
  const std::string& program = app.get_name();
  for (const std::string& argument : arguments) {
    // Plain words are passed over here: with {"foo", "--numbr"} only '--numbr' is reported, and
    // the words are listed only when none looks like an option.
    if (!LooksLikeOption(argument)) continue;
    err << program << ": unknown option '" << OptionPart(argument) << "'";
    // OptionPart drops an "=value", so "--numbr=5" is shown as '--numbr'.
    if (const std::string nearest = NearestOption(OptionNames(app), argument); !nearest.empty())
      err << "; did you mean '" << nearest << "'?";
    err << ' ' << SeeHelp(program) << '\n';
    return kUsageError;
  }
  // One argument reads "unexpected argument", two or more "unexpected arguments".
  err << program << ": unexpected argument" << (arguments.size() > 1 ? "s" : "");
  for (const std::string& argument : arguments) err << " '" << argument << "'";
  err << ' ' << SeeHelp(program) << '\n';
  return kUsageError;
}

std::optional<int> OptionAmongText(const CLI::App& app, const std::vector<std::string>& text,
                                   std::string_view where, std::ostream& err) {
  const std::vector<std::string> names = OptionNames(app);
  for (const std::string& argument : text) {
    const std::string_view name = OptionPart(argument);
    // Compares the part before "=", so "--url=x" counts as a known option.
    const bool known = std::find(names.begin(), names.end(), name) != names.end();
    // "--" and a letter is how every long option begins; "--", "-- x",
    // "---" or "-5" are plain text.
    const bool longLike = argument.size() > 2 && argument.starts_with("--") &&
                          std::isalpha(static_cast<unsigned char>(argument[2]));
    // "hello", "-5" and "--" are skipped; a known short option such as "-h" is caught by known,
    // not by longLike.
    if (!known && !longLike) continue;
    const std::string& program = app.get_name();
    err << program << ": '" << argument << "' comes after " << where;
    if (known) {
      err << ", where it would be sent as text";
    } else {
      err << " and looks like an option";
      if (const std::string nearest = NearestOption(names, argument); !nearest.empty())
        err << " (did you mean '" << nearest << "'?)";
    }
    err << ": put options before " << where << ", and '--' before it if this is really text "
        << SeeHelp(program) << '\n';
    return kUsageError;
  }
  return std::nullopt;
}

int UsageError(std::string_view program, std::string_view message, std::ostream& err) {
  err << program << ": " << message << "\nRun with --help for usage.\n";
  return kUsageError;
}

bool OutputWritten(std::ostream& out, std::ostream& err) {
  out.flush();
  err.flush();
  // good() turns false once a write or this flush sets badbit or failbit.
  return out.good() && err.good();
}

int Finished(std::string_view program, int status, std::ostream& out, std::ostream& err) {
  if (OutputWritten(out, err)) return status;
  // When out is still good the failed stream is err, and this line may be lost with it.
  err << program << ": output failed: could not write to standard "
      << (out.good() ? "error" : "output") << '\n';
  return kOutputFailed;
}

}  // namespace tarvexo::tools
