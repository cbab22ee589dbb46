// sms-send NUMBER MESSAGE ...: each pair one press of the send button, in
// order, with one HTTP client for the whole run; its result line on standard
// output, what went wrong on standard error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {

// pairs: NUMBER MESSAGE ..., checked as UTF-8; settings: checked, options
// applied; password: UTF-8. Returns the exit status.
int RunPairs(const std::vector<std::string>& pairs, const AppSettings& settings,
             const std::string& password, std::ostream& out, std::ostream& err,
             const Environment& environment);

}  // namespace tarvexo::sms_send
