#include "http_client.h"

#include <string_view>

#include "errors.h"
#include "form_body.h"
#include "gateway_url.h"
#include "reply_reader.h"
#include "request_head.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

constexpr char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr char kDefaultContentType[] = "text/html";

// The body goes out in writes of at most this many bytes.
constexpr std::size_t kMaxBodyWrite = 32768;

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
  requestWriteBegun_ = false;
  if (Request.ContentType.empty() ||
      text::EqualsIgnoringAsciiCase(Request.ContentType, kDefaultContentType))
    Request.ContentType = kFormContentType;

  const std::string body = BuildFormBody(lines);
  Request.ContentLength = static_cast<std::int32_t>(body.size());

  CloseConnection();

  const GatewayUrlParts parts = SplitGatewayUrl(url);
  if (text::EqualsIgnoringAsciiCase(parts.Scheme, "https"))
    throw EIdException("IOHandler value is not valid");  // there is no TLS layer
  if (!text::EqualsIgnoringAsciiCase(parts.Scheme, "http") && parts.PortText.empty())
    throw EIdException("");

  Request.Host = parts.HostHeader();
  if (Request.Connection.empty()) Request.Connection = "keep-alive";

  auto connection = factory_();
  connection->Connect(parts.Host, parts.Port, ReadTimeout);
  connection_ = std::move(connection);

  try {
    const std::string cookie =
        AllowCookies ? Cookies.CookieHeaderFor(parts.Host, parts.Path, Now()) : std::string();
    // Set before the write: a write that fails part-way may still have
    // delivered bytes.
    requestWriteBegun_ = true;
    connection_->Write(ComposeRequestHead(parts.RequestTarget(), Request, Memory, cookie),
                       ReadTimeout);
    for (std::size_t at = 0; at < body.size(); at += kMaxBodyWrite)
      connection_->Write(std::string_view(body).substr(at, kMaxBodyWrite), ReadTimeout);
  } catch (...) {
    // Before any reply only an earlier reply of the run can keep it open.
    if (!KeepsAlive(Memory)) CloseConnection();
    throw;
  }

  ReplyContext context;
  context.ReadTimeout = ReadTimeout;
  context.Cookies = AllowCookies ? &Cookies : nullptr;
  context.RequestHost = parts.Host;
  context.Now = Now;
  context.MaxReplySize = MaxReplySize;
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
