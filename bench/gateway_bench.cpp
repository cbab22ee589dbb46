// The HTTP client beside libcurl against the same loopback server: a small
// form post round trip, and 64 MiB replies framed by length, chunked and to the
// close. Then header lines of 16 KiB against lines of 100 bytes, which must
// parse at the same bytes per second (no rescanning of a growing line).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/reply_server.h"
#include "gateway/connection.h"
#include "gateway/form_body.h"
#include "gateway/http_client.h"
#include "gateway/reply_reader.h"

namespace tarvexo {
namespace {

using bench::ReplyServer;

constexpr std::size_t kBigBody = 64 << 20;

ReplyServer& Server() {
  static ReplyServer server;
  return server;
}

std::string Url() { return "http://127.0.0.1:" + std::to_string(Server().Port()) + "/sdk/send"; }

std::vector<std::string> FormLines() {
  return {"accName=demo",         "accPwd=900150983CD24FB0D6963F7D28E17F72",
          "content=Hello world",  "aimcodes=13800000000",
          "bizId=20240315093000", "dataTypestring"};
}

void OursPosting(benchmark::State& state, std::size_t bodySize) {
  TIdHTTP http(PosixConnectionFactory());
  http.MaxReplySize = 0;  // the big replies pass the usual limit
  for (auto _ : state) {
    auto lines = FormLines();
    const std::string body = http.PostForm(Url(), lines);
    if (body.size() != bodySize) state.SkipWithError("short body");
    http.CloseConnection();
    http.ResetRequestHeaders();
  }
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void CurlPosting(benchmark::State& state, std::size_t bodySize) {
  auto lines = FormLines();
  const std::string form = BuildFormBody(lines);
  const std::string url = Url();
  CURL* curl = curl_easy_init();
  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    body.shrink_to_fit();  // ours starts each reply with an empty body too
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != bodySize)
      state.SkipWithError("curl failed");
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

void BM_RoundTripOurs(benchmark::State& state) {
  Server().SetReply(ReplyServer::Framing::Length, 2);
  OursPosting(state, 2);
}

void BM_RoundTripCurl(benchmark::State& state) {
  Server().SetReply(ReplyServer::Framing::Length, 2);
  CurlPosting(state, 2);
}

// range(0): the framing of the 64 MiB reply.
void BM_BigReplyOurs(benchmark::State& state) {
  Server().SetReply(static_cast<ReplyServer::Framing>(state.range(0)), kBigBody);
  OursPosting(state, kBigBody);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBigBody));
}

void BM_BigReplyCurl(benchmark::State& state) {
  Server().SetReply(static_cast<ReplyServer::Framing>(state.range(0)), kBigBody);
  CurlPosting(state, kBigBody);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBigBody));
}

// A reply held in memory, handed out in pieces the size of a TCP segment.
class MemoryConnection : public Connection {
 public:
  explicit MemoryConnection(const std::string& bytes) : bytes_(bytes) {}
  void Connect(const std::string&, std::uint16_t, int) override {}
  void Write(std::string_view, int) override {}
  ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int) override {
    if (at_ == bytes_.size()) return ReadStatus::Closed;
    const std::size_t n = std::min({maxBytes, kPiece, bytes_.size() - at_});
    out.append(bytes_, at_, n);
    at_ += n;
    return ReadStatus::Data;
  }
  void ShutdownSend() override {}
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

 private:
  static constexpr std::size_t kPiece = 1460;
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool open_ = true;
};

// range(0): the length of each header line; about 1 MiB of header lines.
void BM_HeaderLines(benchmark::State& state) {
  const std::size_t lineLength = static_cast<std::size_t>(state.range(0));
  std::string reply = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; reply.size() < (1u << 20); ++i) {
    std::string line = "X-Header-" + std::to_string(i) + ": ";
    line.resize(lineLength - 2, 'v');
    reply += line + "\r\n";
  }
  reply += "Content-Length: 0\r\n\r\n";
  CookieStore cookies;
  ReplyContext context{0, &cookies, "127.0.0.1", {}};
  for (auto _ : state) {
    MemoryConnection connection(reply);
    ReplyMemory memory;
    benchmark::DoNotOptimize(ReadReply(connection, context, memory));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

constexpr int kLength = static_cast<int>(ReplyServer::Framing::Length);
constexpr int kChunked = static_cast<int>(ReplyServer::Framing::Chunked);
constexpr int kToClose = static_cast<int>(ReplyServer::Framing::ToClose);

// The server thread works too, so the loopback runs are timed by the clock.
BENCHMARK(BM_RoundTripOurs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripCurl)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BigReplyOurs)
    ->Arg(kLength)
    ->Arg(kChunked)
    ->Arg(kToClose)
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigReplyCurl)
    ->Arg(kLength)
    ->Arg(kChunked)
    ->Arg(kToClose)
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderLines)->Arg(100)->Arg(16384)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvexo
