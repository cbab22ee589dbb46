// sms-journal over a large journal (made by journal_fill) beside the sqlite3
// shell writing the same rows as CSV: wall time and peak resident size of
// each, the best of three runs, output to /dev/null. Also the peak of
// --format table over the same rows.
//   journal_csv_peak BIN_DIR FILE
// BIN_DIR holds sms-journal; sqlite3 is taken from PATH. Prints
//   journal-csv <ours s> <sqlite3 s> <ours peak MB> <sqlite3 peak MB>
//   journal-table-peak <MB>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The columns and order of sms-journal --format csv, newest first.
constexpr char kSameRows[] =
    "SELECT id, started, finished, origin, gateway_url, account, number, message, business_id, "
    "status, result, batch_id, batch_line, pid FROM sends ORDER BY started DESC, id DESC";

struct Run {
  double seconds = 0;
  double peakMb = 0;
  bool ok = false;
};

Run Once(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  Run run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Run Best(const std::vector<std::string>& args) {
  Run best;
  for (int i = 0; i < 3; ++i) {
    const Run run = Once(args);
    if (!run.ok) {
      std::fprintf(stderr, "journal_csv_peak: %s failed\n", args[0].c_str());
      return run;
    }
    if (!best.ok || run.seconds < best.seconds) best.seconds = run.seconds;
    best.peakMb = std::max(best.peakMb, run.peakMb);
    best.ok = true;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: journal_csv_peak BIN_DIR FILE\n");
    return 2;
  }
  const std::string journal = std::string(argv[1]) + "/sms-journal";
  const std::string file = argv[2];
  const Run ours = Best({journal, "--journal", file, "--format", "csv"});
  const Run shell = Best({"sqlite3", "-readonly", "-csv", "-header", file, kSameRows});
  const Run table = Best({journal, "--journal", file, "--format", "table"});
  if (!ours.ok || !shell.ok || !table.ok) return 1;
  std::printf("journal-csv %.2f %.2f %.1f %.1f\n", ours.seconds, shell.seconds, ours.peakMb,
              shell.peakMb);
  std::printf("journal-table-peak %.1f\n", table.peakMb);
  return 0;
}
