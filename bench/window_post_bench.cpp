// The window's post beside the plain one on a 64 MiB reply framed by length:
// what keeping the window drawn costs. Ours runs the post on its own thread
// while this thread waits in its event loop; the reference blocks this thread
// in the same client. Both read from the same loopback server.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "app/window_http_client.h"
#include "bench/reply_server.h"
#include "gateway/http_client.h"

namespace tarvexo {
namespace {

using bench::ReplyServer;

constexpr std::size_t kBigBody = 64 << 20;

ReplyServer& Server() {
  static ReplyServer server;
  return server;
}

void Posting(benchmark::State& state, bool fromWindow) {
  Server().SetReply(ReplyServer::Framing::Length, kBigBody);
  const std::string url = "http://127.0.0.1:" + std::to_string(Server().Port()) + "/sdk/send";
  TIdHTTP plain(PosixConnectionFactory());
  plain.MaxReplySize = 0;  // the big reply passes the usual limit
  WindowHttpClient window(plain);
  HttpFormClient& client = fromWindow ? static_cast<HttpFormClient&>(window) : plain;
  for (auto _ : state) {
    std::vector<std::string> lines = {
        "accName=demo",         "accPwd=900150983CD24FB0D6963F7D28E17F72",
        "content=Hello world",  "aimcodes=13800000000",
        "bizId=20240315093000", "dataTypestring"};
    if (client.PostForm(url, lines).size() != kBigBody) state.SkipWithError("short body");
    client.CloseConnection();
    client.ResetRequestHeaders();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBigBody));
}

void BM_BigReplyFromWindowOurs(benchmark::State& state) { Posting(state, true); }
void BM_BigReplyFromWindowBlocking(benchmark::State& state) { Posting(state, false); }

// The server and the post's thread work too, so the runs are timed by the clock.
BENCHMARK(BM_BigReplyFromWindowOurs)->UseRealTime()->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigReplyFromWindowBlocking)->UseRealTime()->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvexo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The window's post waits in the event loop of this thread.
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
