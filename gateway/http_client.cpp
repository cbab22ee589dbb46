#include "http_client.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "errors.h"
#include "form_body.h"
#include "gateway_url.h"
#include "request_head.h"

namespace tarvexo {

namespace {

constexpr char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr char kDefaultContentType[] = "text/html";

// The body goes out in writes of at most this many bytes.
constexpr std::size_t kMaxBodyWrite = 32768;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// Whether a failure before the reply's header block leaves the connection
// open: only as an earlier reply of the run asked.
bool EarlierReplyKeepsAlive(const ReplyMemory& memory) {
  return EqualsIgnoringCase(TrimBlanks(memory.LastConnection), "keep-alive") ||
         EqualsIgnoringCase(TrimBlanks(memory.LastProxyConnection), "keep-alive");
}

}  // namespace

TIdHTTP::TIdHTTP(ConnectionFactory factory) : factory_(std::move(factory)) {}

TIdHTTP::~TIdHTTP() = default;

bool TIdHTTP::Connected() const { return connection_ && connection_->IsOpen(); }

void TIdHTTP::CloseConnection() {
  if (!connection_) return;
  if (connection_->IsOpen()) {
    connection_->ShutdownSend();
    connection_->Close();
  }
  connection_.reset();
}

void TIdHTTP::ResetRequestHeaders() {
  // Host stays, and so do the Basic authorizations remembered in Memory.
  const std::string host = Request.Host;
  Request = TIdHTTPRequest{};
  Request.Host = host;
}

std::string TIdHTTP::PostForm(const std::string& url, std::vector<std::string>& lines) {
  if (Request.ContentType.empty() || EqualsIgnoringCase(Request.ContentType, kDefaultContentType))
    Request.ContentType = kFormContentType;

  const std::string body = BuildFormBody(lines);
  Request.ContentLength = static_cast<std::int32_t>(body.size());

  CloseConnection();

  const GatewayUrlParts parts = SplitGatewayUrl(url);
  if (EqualsIgnoringCase(parts.Scheme, "https"))
    throw EIdException("IOHandler value is not valid");  // there is no TLS layer
  if (!EqualsIgnoringCase(parts.Scheme, "http") && parts.PortText.empty())
    throw EIdException("");

  Request.Host = parts.HostHeader();
  if (Request.Connection.empty()) Request.Connection = "keep-alive";

  auto connection = factory_();
  connection->Connect(parts.Host, parts.Port, ReadTimeout);
  connection_ = std::move(connection);

  const auto now = Now();
  try {
    const std::string cookie =
        AllowCookies ? CookieManager.CookieHeaderFor(parts.Host, parts.Path, now) : std::string();
    connection_->Write(ComposeRequestHead(parts.RequestTarget(), Request, Memory, cookie));
    for (std::size_t at = 0; at < body.size(); at += kMaxBodyWrite)
      connection_->Write(std::string_view(body).substr(at, kMaxBodyWrite));
  } catch (...) {
    if (!EarlierReplyKeepsAlive(Memory)) CloseConnection();
    throw;
  }

  ReplyContext context;
  context.ReadTimeout = ReadTimeout;
  context.Cookies = AllowCookies ? &CookieManager : nullptr;
  context.RequestHost = parts.Host;
  context.Now = now;
  try {
    std::string reply = ReadReply(*connection_, context, Memory);
    if (!connection_->IsOpen()) connection_.reset();
    return reply;
  } catch (...) {
    if (!connection_->IsOpen()) connection_.reset();
    throw;
  }
}

}  // namespace tarvexo
