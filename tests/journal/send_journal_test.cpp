// The send command with the journal: what each way a post can end leaves in
// the file, that the row is durable before the first byte goes out, that a
// journal which cannot be written stops the send, and that no password or
// fingerprint ever reaches the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "core/journal_recorder.h"
#include "core/send_command.h"
#include "core/send_text.h"
#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "journal_fixture.h"
#include "support/fixed_time.h"
#include "support/scripted_connection.h"

namespace tarvexo {
namespace {

using journal::Entry;
using journal::Journal;
using journal::testing::TempFolder;
using Script = ScriptedConnection::Script;

constexpr char kPassword[] = "pw-Zq7!tt";
constexpr char kUrl[] = "http://gw.example:18086/sdk/send";

class Form : public SendForm {
 public:
  std::string UserName = "demo@example.com", Password = kPassword, Tel = "13800138000",
              SmsCon = "hello", Display;
  std::optional<std::string> TypedSmsCon;
  std::string UserNameText() const override { return UserName; }
  std::string PasswordText() const override { return Password; }
  std::string TelText() const override { return Tel; }
  std::string SmsConText() const override { return SmsCon; }
  void ClearTel() override { Tel.clear(); }
  void ClearSmsCon() override { SmsCon.clear(); }
  std::string DisplayText() const override { return Display; }
  void SetDisplayText(const std::string& text) override { Display = text; }
  void SetSendEnabled(bool enabled) override { Enabled = enabled; }
  void SetBusyCursor(bool) override {}
  std::optional<std::string> TypedText(Box box) const override {
    return box == Box::SmsCon ? TypedSmsCon : std::nullopt;
  }
  bool Enabled = true;
};

// Passes everything to a scripted connection, and runs a check when the
// client writes its first byte.
class WatchedConnection : public Connection {
 public:
  WatchedConnection(std::unique_ptr<Connection> inner, std::function<void()> onFirstWrite)
      : inner_(std::move(inner)), onFirstWrite_(std::move(onFirstWrite)) {}
  void Connect(const std::string& host, std::uint16_t port, int timeoutMs) override {
    inner_->Connect(host, port, timeoutMs);
  }
  void Write(std::string_view bytes, int timeoutMs) override {
    if (onFirstWrite_) std::exchange(onFirstWrite_, nullptr)();
    inner_->Write(bytes, timeoutMs);
  }
  ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int timeoutMs) override {
    return inner_->ReadAvailable(out, maxBytes, timeoutMs);
  }
  void ShutdownSend() override { inner_->ShutdownSend(); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }

 private:
  std::unique_ptr<Connection> inner_;
  std::function<void()> onFirstWrite_;
};

class SendJournalTest : public ::testing::Test {
 protected:
  // One send through a gateway that follows the script.
  SendOutcome Send(std::shared_ptr<Script> script, const std::string& url = kUrl) {
    ConnectionFactory scripted = ScriptedConnectionFactory({std::move(script)});
    TIdHTTP http([this, scripted] {
      return std::make_unique<WatchedConnection>(scripted(), onFirstWrite);
    });
    http.ReadTimeout = 1000;
    SendCommand command(http, form, codePage, url, testing::SampleSendTime);
    if (!recorder) recorder.emplace(path, "window", options);
    command.SetRecorder(&*recorder);
    try {
      const SendOutcome outcome = command.Run();
      problem = command.RecordingProblem();
      return outcome;
    } catch (...) {
      problem = command.RecordingProblem();
      throw;
    }
  }

  std::vector<Entry> Rows() { return Journal(path, Journal::Mode::Read).List(); }

  TempFolder folder;
  std::string path = folder.File("data/Tarvexo/sms-journal.sqlite");
  journal::JournalOptions options;
  std::optional<JournalRecorder> recorder;  // made at the first send, with the options then
  Form form;
  CodePage codePage{936};
  std::function<void()> onFirstWrite;
  std::string problem;
};

std::shared_ptr<Script> Replying(std::string bytes) {
  auto script = std::make_shared<Script>();
  script->Send(std::move(bytes)).PeerCloses();
  return script;
}

TEST_F(SendJournalTest, EveryWayAPostEndsHasItsStatus) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Script>()> script;
    const char* url;
    const char* status;
    std::string result;
  };
  const Case cases[] = {
      {"reply", [] { return Replying("HTTP/1.0 200 OK\r\n\r\n0 \xe5\x8f\x91\xe9\x80\x81\xe6\x88\x90\xe5\x8a\x9f"); },
       kUrl, "sent", "0 发送成功"},
      {"reply cut at NUL", [] { return Replying(std::string("HTTP/1.0 200 OK\r\n\r\n0 ok") + '\0' + "tail"); },
       kUrl, "sent", "0 ok"},
      {"failure status line", [] { return Replying("HTTP/1.0 403 Forbidden\r\n\r\nno"); },
       kUrl, "failed", "HTTP/1.0 403 Forbidden."},
      {"status line with a NUL", [] { return Replying(std::string("HTTP/1.0 404 a\0b)\r\n\r\n", 21)); },
       kUrl, "failed", std::string("HTTP/1.0 404 a\0b)", 17)},
      {"connection refused",
       [] {
         auto s = std::make_shared<Script>();
         s->connectError = wsa::kConnRefused;
         return s;
       },
       kUrl, "not-sent", "Socket Error # 10061\r\nConnection refused."},
      {"name not found",
       [] {
         auto s = std::make_shared<Script>();
         s->connectError = wsa::kHostNotFound;
         return s;
       },
       kUrl, "not-sent", "Socket Error # 11001\r\nHost not found."},
      {"bad URL", [] { return std::make_shared<Script>(); }, "http://gw:99999/sdk/send", "not-sent",
       "Socket Error # 10022\r\nInvalid argument."},
      {"first write fails",
       [] {
         auto s = std::make_shared<Script>();
         s->failOnCall = 2;  // Connect, then the head's write
         return s;
       },
       kUrl, "unknown", "Socket Error # 10054\r\nConnection reset by peer."},
      {"closed after the head", [] { return Replying(""); }, kUrl, "unknown",
       "Connection Closed Gracefully."},
      {"silence", [] {
         auto s = std::make_shared<Script>();
         s->StaySilent();
         return s;
       },
       kUrl, "unknown", "Read Timeout."},
      {"reset mid-reply", [] {
         auto s = std::make_shared<Script>();
         s->Send("HTTP/1.0 2").PeerResets();
         return s;
       },
       kUrl, "unknown", "Socket Error # 10054\r\nConnection reset by peer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string thrown;
    try {
      Send(c.script(), c.url);
    } catch (const std::exception& failure) {
      thrown = MessageOf(failure);
    }
    EXPECT_EQ(problem, "");
    const std::vector<Entry> rows = Rows();
    ASSERT_FALSE(rows.empty());
    const Entry& row = rows.front();
    EXPECT_EQ(row.Status, c.status);
    EXPECT_EQ(row.Result, c.result);
    EXPECT_NE(row.Finished, "");
    if (!thrown.empty()) {
      EXPECT_EQ(codePage.ToUtf8(ErrorBoxText(thrown, codePage)), row.Result)
          << "the client's failure passes on unchanged";
    }
    form.Tel = "13800138000";
    form.SmsCon = "hello";
  }
}

TEST_F(SendJournalTest, RowIsDurablyPostingBeforeTheFirstByte) {
  std::vector<Entry> seen;
  onFirstWrite = [&] { seen = Rows(); };
  form.UserName = "  demo@example.com ";
  form.Tel = " 13800138000\t";
  form.SmsCon = codePage.FromUtf8("\r\n第一行\r\n第二行 \r\n");
  EXPECT_EQ(Send(Replying("HTTP/1.0 200 OK\r\n\r\n0")).End, SendEnd::Sent);
  ASSERT_EQ(seen.size(), 1u);
  const Entry& posting = seen[0];
  EXPECT_EQ(posting.Status, "posting");
  EXPECT_EQ(posting.Origin, "window");
  EXPECT_EQ(posting.GatewayUrl, kUrl);
  EXPECT_EQ(posting.Account, "demo@example.com");
  EXPECT_EQ(posting.Number, "13800138000");
  EXPECT_EQ(posting.Message, "第一行\r\n第二行");
  EXPECT_EQ(posting.BusinessId, "20240301130509");
  EXPECT_EQ(Rows().front().Status, "sent");
}

TEST_F(SendJournalTest, MessageIsRecordedAsTypedNotAsTheCodePageHasIt) {
  // The code page has no "한" nor "😀": the wire carries "?", the journal the text.
  form.SmsCon = codePage.FromUtf8("한글 😀");
  form.TypedSmsCon = "한글 😀";
  Send(Replying("HTTP/1.0 200 OK\r\n\r\n0"));
  EXPECT_EQ(Rows().front().Message, "한글 😀");
}

TEST_F(SendJournalTest, UnwritableJournalStopsTheSendBeforeAnythingGoesOut) {
  { std::ofstream(folder.File("data")) << "a file where the folder should be"; }
  auto script = std::make_shared<Script>();
  script->Send("HTTP/1.0 200 OK\r\n\r\n0");
  try {
    Send(script);
    ADD_FAILURE() << "the send went on without its journal";
  } catch (const SendNotRecorded& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("JournalFile"), std::string::npos) << message;
  }
  EXPECT_FALSE(script->connected);
  EXPECT_TRUE(script->writes.empty());
  EXPECT_TRUE(form.Enabled);
  EXPECT_EQ(form.Tel, "13800138000") << "the boxes keep their texts for another try";
}

TEST_F(SendJournalTest, OutcomeThatCannotBeWrittenIsReportedAndTheSendStands) {
  sqlite3* blocker = nullptr;
  onFirstWrite = [&] {
    sqlite3_open(path.c_str(), &blocker);
    sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  };
  options.BusyTimeoutMs = 10;
  options.FinishAttempts = 2;
  options.FinishPause = std::chrono::milliseconds(10);

  EXPECT_EQ(Send(Replying("HTTP/1.0 200 OK\r\n\r\n0 ok")).End, SendEnd::Sent);
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  EXPECT_NE(form.Display.find("0 ok"), std::string::npos);
  EXPECT_NE(problem.find(path), std::string::npos) << problem;
  EXPECT_EQ(Rows().front().Status, "posting") << "this process still runs";
}

TEST_F(SendJournalTest, RefusedSendsAreNotRecorded) {
  form.Tel = " \t";
  EXPECT_EQ(Send(std::make_shared<Script>()).End, SendEnd::Refused);
  EXPECT_FALSE(std::filesystem::exists(path)) << "not even opened";
}

TEST_F(SendJournalTest, NeitherPasswordNorFingerprintReachesTheFile) {
  Send(Replying("HTTP/1.0 200 OK\r\n\r\n0"));
  form.Tel = "13800138000";
  form.SmsCon = "again";
  try {
    Send(Replying("HTTP/1.0 403 Forbidden\r\n\r\n"), "http://acct:url-Secret9@gw.example/sdk/send");
  } catch (const EIdHTTPProtocolException&) {
  }
  ASSERT_EQ(Rows().size(), 2u);

  const std::string fingerprint = "AB749DAFCE149251E60EE5AFF85F157B";  // of kPassword
  std::string lower = fingerprint;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string suffix : {"", "-wal"}) {
    std::ifstream file(path + suffix, std::ios::binary);
    ASSERT_TRUE(file) << suffix;
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_GT(bytes.size(), 0u);
    for (const std::string& secret : {std::string(kPassword), fingerprint, lower,
                                      std::string("url-Secret9")})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << path + suffix;
  }
}

}  // namespace
}  // namespace tarvexo
