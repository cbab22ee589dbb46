// What the end-to-end batch tests share: a folder of their own for the
// settings, the journal and the batch file; sms-send and sms-journal run
// against a simulator; and the simulator's log read back, counting the posts
// of each row (every message names its row's LINE as "L<LINE>").
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "gateway_sim_process.h"
#include "support/temp_folder.h"

namespace tarvexo::e2e {

// Posts per LINE in a simulator's log: all of them, and those the simulator
// took (its result "0 发送成功", whatever status it then answered with).
struct Posts {
  std::map<int, int> All;
  std::map<int, int> Taken;
};

class BatchEndToEnd : public ::testing::Test {
 protected:
  // The settings file sets the simulator's demo password, which a gateway
  // other than the built-in address needs from the user.
  void SetUp() override;

  // Stops the simulator and counts the posts in its log.
  static Posts PostsByLine(RunningSim& sim);
  static std::map<int, int> SendsByLine(RunningSim& sim) { return PostsByLine(sim).All; }

  // A batch file whose row on LINE has the message "L<LINE>"; the rows on
  // the lines in `refused` have an empty number.
  std::string WriteBatch(int rows, const std::set<int>& refused = {},
                         const std::string& name = "batch.csv");

  std::string JournalPath() const;
  std::vector<std::pair<std::string, std::string>> Env() const;
  static std::string Url(const RunningSim& sim);
  std::vector<std::string> Args(const RunningSim& sim, const std::string& batch,
                                std::vector<std::string> extra) const;
  ChildResult Batch(const RunningSim& sim, const std::string& batch,
                    std::vector<std::string> extra = {}, const std::string& input = "");

  // The journal's entries of the batch with this status, as sms-journal lists them.
  int EntriesWithStatus(const std::string& batchId, const std::string& status);
  bool WaitForEntries(const std::string& batchId, const std::string& status, int count);

  testing::TempFolder folder_;
  std::filesystem::path dir_ = folder_.Path();
};

std::vector<std::string> LinesOf(const std::string& text);

}  // namespace tarvexo::e2e
