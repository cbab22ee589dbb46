/*
 * Implements the fixture the batch tests share. It writes a batch file and a settings file into a
 * private folder, and it runs sms-send and sms-journal with XDG variables that point at that
 * folder. It also reads the simulator's log back into post counts. A test usually writes a batch,
 * runs Batch against a running simulator, polls the journal with WaitForEntries, and finally calls
 * PostsByLine, which stops the simulator.
 */
#include "batch_fixture.h"

#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace tarvexo::e2e {

using namespace std::chrono_literals;

// The simulator is sent SIGTERM and given up to 10 seconds to exit. Its standard output is then
// searched for each logged post, and every match adds one to All for its line. Only the result "0
// 发送成功" adds to Taken.
Posts BatchEndToEnd::PostsByLine(RunningSim& sim) {
  sim.Process->Signal(SIGTERM);
  const ChildResult result = sim.Process->Finish(10s);
  Posts posts;
  // Static, so the pattern is compiled once for all calls.
  static const std::regex post("content=\"L([0-9]+)\" result=\"([^\"]*)\"");
  for (std::sregex_iterator it(result.Out.begin(), result.Out.end(), post), end; it != end; ++it) {
    const int line = std::stoi((*it)[1]);
    ++posts.All[line];
    if ((*it)[2] == "0 发送成功") ++posts.Taken[line];
  }
  return posts;
}

std::string BatchEndToEnd::WriteBatch(int rows, const std::set<int>& refused,
                                      const std::string& name) {
  const std::string path = (dir_ / name).string();
  std::ofstream file(path, std::ios::binary);
  file << "number,message\n";
  for (int line = 2; line < rows + 2; ++line)
    file << (refused.count(line) ? "" : "13800138000") << ",L" << line << "\n";
  return path;
}

// The settings go under the Tarvexo folder of dir_, where Env() points XDG_CONFIG_HOME, so the
// program under test reads this file.
void BatchEndToEnd::SetUp() {
  std::filesystem::create_directories(dir_ / "Tarvexo");
  std::ofstream(dir_ / "Tarvexo" / "sms-demo.ini") << "PresetPassword=123456\n";
}

// Inside the same folder, because Env() also points XDG_DATA_HOME at dir_.
std::string BatchEndToEnd::JournalPath() const {
  return (dir_ / "Tarvexo" / "sms-journal.sqlite").string();
}

std::vector<std::pair<std::string, std::string>> BatchEndToEnd::Env() const {
  return {{"XDG_CONFIG_HOME", dir_.string()}, {"XDG_DATA_HOME", dir_.string()}};
}

std::string BatchEndToEnd::Url(const RunningSim& sim) {
  return "http://127.0.0.1:" + std::to_string(sim.Port) + "/sdk/send";
}

std::vector<std::string> BatchEndToEnd::Args(const RunningSim& sim, const std::string& batch,
                                             std::vector<std::string> extra) const {
  std::vector<std::string> args{"--url", Url(sim), "--batch", batch};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

ChildResult BatchEndToEnd::Batch(const RunningSim& sim, const std::string& batch,
                                 std::vector<std::string> extra, const std::string& input) {
  // SMS_SEND_PATH names the program to run; the whole run, stdin included, must end within 60
  // seconds.
  return RunToEnd(SMS_SEND_PATH, Args(sim, batch, std::move(extra)), Env(), input, 60s);
}

// Each line of sms-journal's JSON output is counted as one entry; a run that prints nothing counts
// as 0.
int BatchEndToEnd::EntriesWithStatus(const std::string& batchId, const std::string& status) {
  const ChildResult listed = RunToEnd(
      SMS_JOURNAL_PATH,
      {"--journal", JournalPath(), "--batch", batchId, "--status", status, "--format", "json"}, {},
      "", 20s);
  int rows = 0;
  for (char c : listed.Out) rows += c == '\n';
  return rows;
}

// Asks the journal every 50 ms for up to 30 seconds. It succeeds once at least `count` entries
// have the status and returns false if time runs out.
bool BatchEndToEnd::WaitForEntries(const std::string& batchId, const std::string& status,
                                   int count) {
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms))
    if (EntriesWithStatus(batchId, status) >= count) return true;
  return false;
}

// Splits on '\n'; a final newline adds no empty line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tarvexo::e2e
