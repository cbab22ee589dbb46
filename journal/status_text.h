// What each status means, in the words of the "发送记录" window and of
// sms-journal's help: the one table both take them from.
#pragma once

#include <array>
#include <string_view>

#include "journal/entry.h"

namespace tarvexo::journal {

struct StatusText {
  Status Value;
  std::string_view Word;   // as stored, and as sms-journal shows it
  std::string_view Label;  // the window's word (UTF-8)
  std::string_view Tip;    // the window's tooltip: what it means for sending again (UTF-8)
  std::string_view Help;   // sms-journal --help's lines, broken where they wrap
};

// Every status, in the order the send goes through them.
const std::array<StatusText, 5>& StatusTexts();

// The texts of a stored word; nullptr for a word the program does not know.
const StatusText* FindStatusText(std::string_view word);

}  // namespace tarvexo::journal
