// The shared temporary folder, and the few raw SQLite steps tests need to
// stage a file as another program (or a person) might have left it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "journal/entry.h"
#include "support/temp_folder.h"

namespace tarvexo::journal::testing {

using TempFolder = tarvexo::testing::TempFolder;

// Runs SQL on the file with a plain connection, failing the test on error.
void RunSql(const std::string& path, const std::string& sql);

// A send with every field filled, for tests that do not care which.
NewSend SampleSend(const std::string& number = "13800138000");

// A pid that belonged to a process that has ended (a reaped child).
std::int64_t EndedPid();

}  // namespace tarvexo::journal::testing
