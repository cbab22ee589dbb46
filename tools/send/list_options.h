// How sms-send reads a list: its encoding, separator, columns, template and
// duplicates, as the options give them, checked before the file is read.
#pragma once

#include <string>

#include "core/batch_file.h"

namespace tarvexo::sms_send {

// The list options as given; empty: not given.
struct ListOptionsGiven {
  std::string Encoding, Separator, NumberColumn, MessageColumn, Template, TemplateFile;
  bool SkipDuplicates = false;
};

// Fills `options` from what was given. Returns what is wrong (a line without
// a program prefix), or "".
std::string ReadListOptions(const ListOptionsGiven& given, BatchOptions& options);

}  // namespace tarvexo::sms_send
