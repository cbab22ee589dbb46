// sms-send --help: the usage, examples and exit statuses around the options.
// The manual page carries the rest (packaging/man/sms-send.h2m).
#pragma once

#include "tools/common/help_text.h"

namespace tarvexo::sms_send {

// The line under the usage.
extern const char kDescription[];

tools::HelpText HelpText();

}  // namespace tarvexo::sms_send
