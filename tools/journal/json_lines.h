// One journal entry as one line of JSON, with every column. Texts that are
// not UTF-8 (a file edited by hand) have their broken bytes replaced.
#pragma once

#include <string>

#include "journal/entry.h"

namespace tarvexo::sms_journal {

std::string JsonLine(const journal::Entry& entry);  // ends in LF

}  // namespace tarvexo::sms_journal
