// Two posts on one client against peers that send the fuzzer's bytes as their
// replies, so cookies, remembered authorizations and kept-open connections of
// the first reply meet the second post.
//
// Input: three option bytes, then the first reply, then optionally "\n@@\n"
// and the second reply (without it the second peer repeats the first reply).
//   byte 0, 1  the first and second peer: bits 0-3 pick the piece size of its
//              reads, bits 4-6 how it ends (close, reset, silence, abort,
//              shutdown, refused connection, failed write, silence halfway)
//   byte 2     bit 0 a host name instead of an IPv4 address, bit 1 a port in
//              the URL, bit 2 cookies off, bits 3-5 how far the clock moves
//              between the posts
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/errors.h"
#include "gateway/form_body.h"
#include "gateway/http_client.h"
#include "support/scripted_connection.h"

namespace {

using tarvexo::ScriptedConnection;
using Script = ScriptedConnection::Script;

constexpr std::string_view kSecondReply = "\n@@\n";
constexpr std::array<std::size_t, 16> kPieceSizes = {1,  2,   3,   4,   5,    7,    8,    13,
                                                     16, 31,  64,  100, 1000, 4096, 16385, 1 << 20};
constexpr std::array<std::int64_t, 8> kClockSteps = {0, 1, 59, 3600, 86400, 31536000, 315360000,
                                                     -3600};

std::shared_ptr<Script> MakeScript(std::uint8_t options, std::string_view reply) {
  auto script = std::make_shared<Script>();
  const std::size_t piece = kPieceSizes[options & 0x0F];
  switch ((options >> 4) & 0x07) {
    case 0:
      script->SendInPieces(std::string(reply), piece).PeerCloses();
      break;
    case 1:
      script->SendInPieces(std::string(reply), piece).PeerResets();
      break;
    case 2:
      script->SendInPieces(std::string(reply), piece).StaySilent();
      break;
    case 3:
      script->SendInPieces(std::string(reply), piece).Fail(tarvexo::wsa::kConnAborted);
      break;
    case 4:
      script->SendInPieces(std::string(reply), piece).Fail(tarvexo::wsa::kShutdown);
      break;
    case 5:
      script->connectError = tarvexo::wsa::kConnRefused;
      break;
    case 6:
      script->failOnCall = 2;  // the write of the head
      script->SendInPieces(std::string(reply), piece).PeerCloses();
      break;
    case 7: {
      const std::size_t half = reply.size() / 2;
      script->SendInPieces(std::string(reply.substr(0, half)), piece)
          .StaySilent()
          .SendInPieces(std::string(reply.substr(half)), piece)
          .PeerCloses();
      break;
    }
  }
  return script;
}

std::vector<std::string> SendParamList() {
  return {"accName=demo@example.com", "accPwd=E10ADC3949BA59ABBE56E057F20F883E",
          "content=Hello world", "aimcodes=13800138000", "bizId=20240315093000",
          "dataTypestring"};
}

// What went on the wire is one well-formed request: the head's lines all end
// in CR LF, and the body after the empty line is the escaped list.
void CheckRequest(const Script& script) {
  if (script.writes.empty()) return;
  const std::string written = script.Written();
  const std::size_t headEnd = written.find("\r\n\r\n");
  if (written.rfind("POST /sdk/send HTTP/1.0\r\n", 0) != 0 || headEnd == std::string::npos)
    std::abort();
  for (std::size_t i = 0; i < headEnd + 2; ++i) {
    const bool crWithoutLf = written[i] == '\r' && written[i + 1] != '\n';
    const bool lfWithoutCr = written[i] == '\n' && written[i - 1] != '\r';
    if (crWithoutLf || lfWithoutCr) std::abort();
  }
  std::vector<std::string> lines = SendParamList();
  const std::string body = tarvexo::BuildFormBody(lines);
  const std::string_view sent = std::string_view(written).substr(headEnd + 4);
  // A failed write may cut the body short, never change it.
  if (body.substr(0, sent.size()) != sent) std::abort();
}

void Post(tarvexo::TIdHTTP& http, const std::string& url) {
  std::vector<std::string> lines = SendParamList();
  try {
    http.PostForm(url, lines);
    // As the send command does after a success.
    http.CloseConnection();
    http.ResetRequestHeaders();
    if (http.Connected()) std::abort();
  } catch (const tarvexo::EIdException&) {
    // Every way a reply can fail is one of the client's failures; anything
    // else escaping is a finding.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto first = static_cast<std::uint8_t>(input[0]);
  const auto second = static_cast<std::uint8_t>(input[1]);
  const auto run = static_cast<std::uint8_t>(input[2]);
  std::string_view reply1 = input.substr(3);
  std::string_view reply2 = reply1;
  if (const std::size_t split = reply1.find(kSecondReply); split != std::string_view::npos) {
    reply2 = reply1.substr(split + kSecondReply.size());
    reply1 = reply1.substr(0, split);
  }

  std::vector<std::shared_ptr<Script>> scripts = {MakeScript(first, reply1),
                                                  MakeScript(second, reply2)};
  tarvexo::TIdHTTP http(tarvexo::ScriptedConnectionFactory(scripts));
  http.AllowCookies = (run & 0x04) == 0;
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1710495000));
  http.Now = [&now] { return now; };

  const std::string host = (run & 0x01) != 0 ? "gw.example.com" : "127.0.0.1";
  const std::string url = "http://" + host + ((run & 0x02) != 0 ? ":8080" : "") + "/sdk/send";

  Post(http, url);
  CheckRequest(*scripts[0]);
  now += std::chrono::seconds(kClockSteps[(run >> 3) & 0x07]);
  Post(http, url);
  CheckRequest(*scripts[1]);
  return 0;
}
