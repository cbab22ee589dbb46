// What the send journal adds to a send: one "posting" row made durable
// (synchronous=FULL) and its outcome recorded, beside the post itself on
// loopback, which is what every send costs anyway. The file is in the
// temporary folder, so the figure depends on that file system's fsync.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/reply_server.h"
#include "gateway/http_client.h"
#include "journal/journal.h"

namespace tarvexo {
namespace {

std::filesystem::path TempJournal() {
  return std::filesystem::temp_directory_path() /
         ("sms-journal-bench-" + std::to_string(getpid())) / "sms-journal.sqlite";
}

// One send's journal work: the posting row before, the outcome after.
void BM_JournalOursPerSend(benchmark::State& state) {
  const auto path = TempJournal();
  std::filesystem::remove_all(path.parent_path());
  {
    journal::Journal journal(path.string());
    journal::NewSend send{"sms-send", "http://127.0.0.1:18086/sdk/send", "demo@example.com",
                          "13800138000", "Hello world", "20240315093000", "", std::nullopt};
    for (auto _ : state) {
      const auto id = journal.BeginSend(send);
      journal.FinishSend(id, journal::Status::Sent, "0 发送成功");
    }
  }
  std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_JournalOursPerSend)->UseRealTime();

// One form post with its reply on loopback, a new connection each.
void BM_JournalLoopbackPostPerSend(benchmark::State& state) {
  static bench::ReplyServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/sdk/send";
  TIdHTTP http(PosixConnectionFactory());
  for (auto _ : state) {
    std::vector<std::string> lines{"accName=demo",         "accPwd=E10ADC3949BA59ABBE56E057F20F883E",
                                   "content=Hello world",  "aimcodes=13800138000",
                                   "bizId=20240315093000", "dataTypestring"};
    benchmark::DoNotOptimize(http.PostForm(url, lines));
    http.CloseConnection();
    http.ResetRequestHeaders();
  }
}
BENCHMARK(BM_JournalLoopbackPostPerSend)->UseRealTime();

}  // namespace
}  // namespace tarvexo
