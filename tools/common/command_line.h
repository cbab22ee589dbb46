// What the command-line programs do alike with their arguments: one way to
// parse them, --help and --version on standard output, one style for usage
// errors, and exit status 4 when what they wrote could not be written.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// CLI11 is heavy to compile: only the files that build or read a command line
// include it.
namespace CLI {
class App;
}

namespace tarvexo::tools {

inline constexpr int kUsageError = 2;    // usage or input: nothing was done
inline constexpr int kOutputFailed = 4;  // standard output or error could not be written

// Parses the arguments after the program name. Returns nothing when the
// program goes on, or the exit status when it ends here: --help or --version
// written on out (0, or kOutputFailed when that failed), or a usage error on
// err (kUsageError).
std::optional<int> ParseArguments(CLI::App& app, const std::vector<std::string>& args,
                                  std::ostream& out, std::ostream& err);

// Arguments the program takes nothing for, in the order given: the first
// that looks like an option as "PROG: unknown option '--numbr'; did you mean
// '--number'? (see PROG --help)", the nearest name suggested when one is near;
// else all of them as unexpected. Returns kUsageError.
int UnexpectedArguments(const CLI::App& app, const std::vector<std::string>& arguments,
                        std::ostream& err);

// Text taken after the options, where a forgotten option would go out as
// text: the first argument there that is one of the program's options, or
// looks like a long one ("--" and a letter), is a usage error naming it and
// `where` the text began ("the first NUMBER"). Returns kUsageError after
// saying so on err, or nothing when all of it is plain text.
std::optional<int> OptionAmongText(const CLI::App& app, const std::vector<std::string>& text,
                                   std::string_view where, std::ostream& err);

// Begins with "-" and is more than "-" or "--".
bool LooksLikeOption(std::string_view argument);

// "(see PROG --help)"
std::string SeeHelp(std::string_view program);

// "PROGRAM: message" and "Run with --help for usage." on err; returns
// kUsageError.
int UsageError(std::string_view program, std::string_view message, std::ostream& err);

// Flushes both streams; whether both still write. A program must not take
// lost lines for success, and further work would be lost the same way.
bool OutputWritten(std::ostream& out, std::ostream& err);

// status when out and err were written; else kOutputFailed, after saying so
// on err (which may be the stream that failed: then that is lost too).
int Finished(std::string_view program, int status, std::ostream& out, std::ostream& err);

}  // namespace tarvexo::tools
