#include "journal_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tarvexo::journal::testing {

void RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(code, SQLITE_OK) << (message ? message : "") << "\nin: " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

NewSend SampleSend(const std::string& number) {
  NewSend send;
  send.Origin = "sms-send";
  send.GatewayUrl = "http://127.0.0.1:18086/sdk/send";
  send.Account = "demo@example.com";
  send.Number = number;
  send.Message = "短信内容";
  send.BusinessId = "20240301130509";
  return send;
}

std::int64_t EndedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

}  // namespace tarvexo::journal::testing
