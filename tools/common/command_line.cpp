#include "tools/common/command_line.h"

namespace tarvexo::tools {

std::optional<int> ParseArguments(CLI::App& app, const std::vector<std::string>& args,
                                  std::ostream& out, std::ostream& err) {
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return Finished(app.get_name(), 0, out, err);
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return Finished(app.get_name(), 0, out, err);
  } catch (const CLI::ParseError& e) {
    return UsageError(app.get_name(), e.what(), err);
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
  return out.good() && err.good();
}

int Finished(std::string_view program, int status, std::ostream& out, std::ostream& err) {
  if (OutputWritten(out, err)) return status;
  err << program << ": output failed: could not write to standard "
      << (out.good() ? "error" : "output") << '\n';
  return kOutputFailed;
}

}  // namespace tarvexo::tools
