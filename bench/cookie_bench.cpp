// A gateway can set cookies without end, and every one comes back in the next
// request's Cookie header. Taking the cookies of one reply and folding the
// header they make must cost time in proportion to their bytes: each
// benchmark runs a small and a large size, and equal MB/s at both shows it
// (a search per cookie, or a copy of the rest per folded piece, would make
// the large size many times slower per byte).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/cookies.h"
#include "gateway/request_head.h"

namespace tarvexo {
namespace {

// range(0): the number of Set-Cookie lines in one reply, each a new cookie.
void BM_TakeCookies(benchmark::State& state) {
  std::vector<std::string> lines;
  std::int64_t bytes = 0;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    lines.push_back("Set-Cookie: c" + std::to_string(i) + "=v; Path=/");
    bytes += static_cast<std::int64_t>(lines.back().size());
  }
  const auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 54);
  for (auto _ : state) {
    CookieStore store;
    store.TakeFromHeaders(lines, "gw.example.com", now);
    benchmark::DoNotOptimize(store.Cookies().data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// range(0): the length of the Cookie header line to fold, in bytes.
void BM_FoldCookieHeader(benchmark::State& state) {
  std::string line = "Cookie: ";
  for (int i = 0; line.size() < static_cast<std::size_t>(state.range(0)); ++i)
    line.append("c").append(std::to_string(i)).append("=v; ");
  line += "last=v";
  for (auto _ : state) benchmark::DoNotOptimize(FoldHeaderLine(line));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

BENCHMARK(BM_TakeCookies)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldCookieHeader)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvexo
