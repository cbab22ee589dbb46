// Splitting the gateway's URL, and the form body with its escaping.
//
// Input: the URL on the first line, the lines of the parameter list after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/errors.h"
#include "gateway/form_body.h"
#include "gateway/gateway_url.h"

namespace {

using namespace tarvexo;

// A failed check aborts, which libFuzzer reports as a crash, keeping the input that caused it.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Only digits and uppercase A to F count, so a lowercase escape such as %2d makes Unescape abort;
// 'C' gives 12, anything else -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the escaping; aborts on anything the escaping cannot have produced.
std::string Unescape(std::string_view escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A '%' needs two more characters after it, so input ending in "%2" aborts here.
      Require(i + 2 < escaped.size());
      const int high = HexValue(escaped[i + 1]);
      const int low = HexValue(escaped[i + 2]);
      Require(high >= 0 && low >= 0);
      // Two hex digits make one byte: %2D gives 2 * 16 + 13 = 45. Then i skips both digits.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      // Any byte left as it is must be a letter or digit, and '+' always reads as space, so a
      // literal '+' had to arrive as %2B.
      Require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
      out += c;
    }
  }
  return out;
}

void CheckUrl(std::string_view url) {
  GatewayUrlParts parts;
  // Only EIdSocketError is an accepted outcome; any other exception leaves the fuzzer entry point
  // and ends the run.
  try {
    parts = SplitGatewayUrl(url);
  } catch (const EIdSocketError&) {
    return;  // a port that is not a port
  }
  Require(parts.Path.starts_with('/') && parts.Path.ends_with('/'));
  Require(parts.Document.find_first_of("/?#") == std::string::npos);
  Require(parts.Query.empty() || (parts.Query[0] == '?' && parts.Query.find('#') == std::string::npos));
  Require(parts.Fragment.empty() || parts.Fragment[0] == '#');
  Require(parts.Host.find('/') == std::string::npos && parts.Host.find('@') == std::string::npos);
  Require(parts.RequestTarget().starts_with('/'));
  Require(parts.HostHeader().starts_with(parts.Host));
}

void CheckForm(const std::vector<std::string>& given) {
  std::vector<std::string> lines = given;
  // BuildFormBody rewrites the lines in place, so `given` keeps the originals to compare against.
  const std::string body = BuildFormBody(lines);
  Require(lines.size() == given.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // Each line comes out at its place in the body, followed by "&".
    Require(body.compare(at, lines[i].size(), lines[i]) == 0 && body[at + lines[i].size()] == '&');
    at += lines[i].size() + 1;
    const std::size_t eq = given[i].find('=');
    // A line with no '=', or nothing after its first '=', must come back unchanged. Otherwise the
    // key through the first '=' stays, and the value unescapes to the original, as "a=x=y" is sent
    // as "a=x%3Dy".
    if (eq == std::string::npos || eq + 1 == given[i].size()) {
      Require(lines[i] == given[i]);
    } else {
      Require(lines[i].compare(0, eq + 1, given[i], 0, eq + 1) == 0);
      Require(Unescape(std::string_view(lines[i]).substr(eq + 1)) == given[i].substr(eq + 1));
    }
  }
  Require(at == body.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Without a newline, lf is npos: the whole input is the URL and the loop adds no lines. An input
  // ending in a newline yields a final empty line.
  const std::size_t lf = input.find('\n');
  CheckUrl(input.substr(0, lf));
  std::vector<std::string> lines;
  for (std::size_t start = lf; start != std::string_view::npos;) {
    const std::size_t next = input.find('\n', start + 1);
    lines.emplace_back(input.substr(start + 1, next == std::string_view::npos ? next : next - start - 1));
    start = next;
  }
  CheckForm(lines);
  return 0;
}
