// The simulator's request parser and its log's password hiding, under any
// bytes a client may send.
//
// The parser is fed the bytes whole and again in pieces of random sizes; the
// two must agree on the outcome, on how many bytes the request took and on
// the request itself. Every Feed keeps its contract (all bytes used while
// more is needed, never more than given), and a complete body is within the
// limit. A target whose last query field is accPwd never shows its value in
// the log.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/gateway_sim/log.h"
#include "tools/gateway_sim/request_parser.h"

namespace {

using namespace tarvexo;
using namespace tarvexo::gateway_sim;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  ParseState state = ParseState::NeedMore;
  std::size_t used = 0;
  HttpRequest request;
};

// Feeds `bytes` in pieces whose sizes come from `nextPiece`, until the
// request is complete or has failed, checking each Feed's contract.
template <typename NextPiece>
Outcome Parse(std::string_view bytes, std::size_t maxBody, NextPiece nextPiece) {
  RequestParser parser(maxBody);
  Outcome outcome;
  std::size_t at = 0;
  while (parser.State() == ParseState::NeedMore && at < bytes.size()) {
    const std::string_view piece = bytes.substr(at, nextPiece());
    const std::size_t used = parser.Feed(piece);
    Require(used <= piece.size());
    if (parser.State() == ParseState::NeedMore) Require(used == piece.size());
    outcome.used += used;
    at += piece.size();
  }
  outcome.state = parser.State();
  if (outcome.state == ParseState::Complete) {
    outcome.request = parser.Request();
    Require(outcome.request.Body.size() <= maxBody);
    // A request once complete takes nothing more.
    Require(parser.Feed("GET / HTTP/1.1\r\n\r\n") == 0);
  }
  return outcome;
}

void CheckParser(FuzzedDataProvider& provider) {
  const std::size_t maxBody = provider.ConsumeIntegralInRange<std::size_t>(0, 4096);
  std::uint32_t seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::string bytes = provider.ConsumeRemainingBytesAsString();

  const Outcome whole = Parse(bytes, maxBody, [&] { return bytes.size(); });
  const Outcome pieces = Parse(bytes, maxBody, [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::size_t>(1 + (seed >> 24) % 64);
  });
  Require(whole.state == pieces.state);
  if (whole.state != ParseState::Complete) return;
  Require(whole.used == pieces.used);
  Require(whole.request.Method == pieces.request.Method);
  Require(whole.request.Target == pieces.request.Target);
  Require(whole.request.Body == pieces.request.Body);
  Require(whole.request.KeepAlive == pieces.request.KeepAlive);
  Require(whole.request.ExpectsContinue == pieces.request.ExpectsContinue);
}

std::size_t CountOf(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1))
    ++count;
  return count;
}

void CheckPasswordHidden(FuzzedDataProvider& provider) {
  constexpr std::string_view kFingerprint = "E10ADC3949BA59ABBE56E057F20F883E";
  std::string path = provider.ConsumeRandomLengthString(256);
  std::string query = provider.ConsumeRandomLengthString(256);
  // The path ends at the first "?"; a "#" would start a fragment.
  path.erase(std::remove_if(path.begin(), path.end(), [](char c) { return c == '?' || c == '#'; }),
             path.end());
  query.erase(std::remove(query.begin(), query.end(), '#'), query.end());
  const std::string target = path + "?" + query + "&accPwd=" + std::string(kFingerprint);
  const std::string logged = HidePasswordInTarget(target);
  Require(CountOf(logged, kFingerprint) <= CountOf(path + query, kFingerprint));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  if (provider.ConsumeBool()) {
    CheckPasswordHidden(provider);
  } else {
    CheckParser(provider);
  }
  return 0;
}
