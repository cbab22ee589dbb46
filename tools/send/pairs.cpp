/*
 * Sends each NUMBER MESSAGE pair in turn through one SendButton. Replies go to standard output;
 * notices, refusals and failures go to standard error. The ends are tallied in BatchCounts to
 * choose the exit status. After each pair, both streams are checked and the run stops early with
 * kOutputFailed if either failed.
 */
#include "tools/send/pairs.h"

#include "core/batch_counts.h"
#include "core/send_button.h"

namespace tarvexo::sms_send {

int RunPairs(const std::vector<std::string>& pairs, const AppSettings& settings,
             const std::string& password, std::ostream& out, std::ostream& err,
             const Environment& environment) {
  SendButton button(settings, password, environment.connections, environment.clock);
  BatchCounts counts;
  // Stopping at i + 1 < size skips a lone last element, so five strings make two sends.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const PressOutcome press = button.Press(pairs[i], pairs[i + 1]);
    const std::string send = "send " + std::to_string(i / 2 + 1);
    for (const std::string& notice : press.Notices) err << "sms-send: " << notice << '\n';
    counts.Add(press.End());
    if (press.Send.Replied) {
      out << press.Text << '\n';
      if (!press.ReplyNote.empty()) err << "sms-send: " << send << ": " << press.ReplyNote << '\n';
    } else if (press.End() == SendEnd::Refused) {
      err << "sms-send: " << send << " refused: " << press.Text << '\n';
    } else {
      err << press.Text << '\n';
    }
    if (!press.Send.RecordingProblem.empty())
      err << "sms-send: " << press.Send.RecordingProblem << '\n';
    if (!tools::OutputWritten(out, err)) {
      // Standard error may be the stream that failed; then this is lost too.
      err << "sms-send: output failed: could not write to standard "
          << (out.good() ? "error" : "output") << "; stopped after send " << i / 2 + 1
          << " of " << pairs.size() / 2 << '\n';
      return kOutputFailed;
    }
  }
  return ExitStatusOf(counts);
}

}  // namespace tarvexo::sms_send
