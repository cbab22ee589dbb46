/*
 * Stands in for a network connection by playing a Script shared with the test and recording into
 * it what the client does. Connect, Write and ReadAvailable first count the call, so failOnCall
 * can make any of them throw. Connect and Write record their arguments, and ReadAvailable consumes
 * steps in order through nextStep. The builder methods append steps and return the script for
 * chaining. The factory hands scripts out in order, then ones whose Connect is refused.
 */
#include "support/scripted_connection.h"

#include <algorithm>
#include <utility>

namespace tarvexo {

using Script = ScriptedConnection::Script;
using Step = ScriptedConnection::Step;

Script& Script::Send(std::string bytes) {
  steps.push_back({Step::Kind::Bytes, std::move(bytes), 0});
  return *this;
}

Script& Script::SendInPieces(const std::string& bytes, std::size_t pieceSize) {
  // Ten bytes in pieces of 4 become Bytes steps of 4, 4 and 2; empty bytes add no step.
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
    Send(bytes.substr(at, pieceSize));
  return *this;
}

Script& Script::PeerCloses() {
  steps.push_back({Step::Kind::Close, {}, 0});
  return *this;
}

// A reset is an Error step carrying kConnReset, thrown by the read that reaches it.
Script& Script::PeerResets() { return Fail(wsa::kConnReset); }

Script& Script::Fail(int error) {
  steps.push_back({Step::Kind::Error, {}, error});
  return *this;
}

Script& Script::StaySilent() {
  steps.push_back({Step::Kind::Timeout, {}, 0});
  return *this;
}

std::string Script::Written() const {
  std::string all;
  for (const auto& w : writes) all += w;
  return all;
}

ScriptedConnection::ScriptedConnection(std::shared_ptr<Script> script)
    : script_(std::move(script)) {}

void ScriptedConnection::CountCall() {
  ++script_->calls;
  // failOnCall 0 turns this off; with 2, Connect succeeds and the first Write or read throws.
  // ShutdownSend, Close and IsOpen are not counted.
  if (script_->failOnCall != 0 && script_->calls == script_->failOnCall)
    throw EIdSocketError(script_->failError);
}

void ScriptedConnection::Connect(const std::string& host, std::uint16_t port, int timeoutMs) {
  script_->host = host;
  script_->port = port;
  script_->connectTimeout = timeoutMs;
  CountCall();
  // Host, port and timeout are already recorded when this throws, and connected stays false.
  if (script_->connectError != 0) throw EIdSocketError(script_->connectError);
  script_->connected = true;
}

void ScriptedConnection::Write(std::string_view bytes, int timeoutMs) {
  script_->writeTimeout = timeoutMs;
  CountCall();
  script_->writes.emplace_back(bytes);
}

Connection::ReadStatus ScriptedConnection::ReadAvailable(std::string& out, std::size_t maxBytes,
                                                         int /*timeoutMs*/) {
  CountCall();
  // The closed state lives in this connection, not in the shared script.
  if (peerClosed_) return ReadStatus::Closed;
  // Past the end of the script the peer stays open and silent.
  if (script_->nextStep >= script_->steps.size()) return ReadStatus::TimedOut;
  Step& step = script_->steps[script_->nextStep];
  switch (step.kind) {
    case Step::Kind::Bytes: {
      // With maxBytes 3 and a step holding "hello", out gets "hel" and the step keeps "lo" for the
      // next read.
      const std::size_t n = std::min(maxBytes, step.bytes.size());
      out.append(step.bytes, 0, n);
      step.bytes.erase(0, n);
      if (step.bytes.empty()) ++script_->nextStep;
      // A step left empty is passed over by reading the following step at once.
      if (n == 0) return ReadAvailable(out, maxBytes, 0);
      return ReadStatus::Data;
    }
    case Step::Kind::Close:
      ++script_->nextStep;
      peerClosed_ = true;
      return ReadStatus::Closed;
    case Step::Kind::Error:
      ++script_->nextStep;
      // The step is consumed before throwing, so a retried read moves on.
      throw EIdSocketError(step.error);
    case Step::Kind::Timeout:
      ++script_->nextStep;
      return ReadStatus::TimedOut;
  }
  // Reached only for a kind outside the listed ones.
  return ReadStatus::TimedOut;
}

void ScriptedConnection::ShutdownSend() {
  script_->shutdownSend = true;
}

void ScriptedConnection::Close() {
  script_->connected = false;
  script_->closed = true;
}

bool ScriptedConnection::IsOpen() const { return script_->connected; }

ConnectionFactory ScriptedConnectionFactory(std::vector<std::shared_ptr<Script>> scripts) {
  // The queue and the counter sit behind shared pointers so every copy of the factory advances the
  // same position.
  auto queue = std::make_shared<std::vector<std::shared_ptr<Script>>>(std::move(scripts));
  auto next = std::make_shared<std::size_t>(0);
  return [queue, next]() -> std::unique_ptr<Connection> {
    std::shared_ptr<Script> script;
    if (*next < queue->size()) {
      script = (*queue)[(*next)++];
    } else {
      // Each extra connection gets a fresh script of its own whose Connect fails as refused.
      script = std::make_shared<Script>();
      script->connectError = wsa::kConnRefused;
    }
    return std::make_unique<ScriptedConnection>(script);
  };
}

}  // namespace tarvexo
