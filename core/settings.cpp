/*
 * Fills an AppSettings from named defaults: gateway address, preset account, password and number,
 * code page, read timeout in milliseconds, the HTTP client's reply limit, journal path and both
 * reply expressions.
 */
#include "core/settings.h"

#include "core/defaults.h"
#include "core/reply_rule.h"
#include "gateway/http_client.h"
#include "journal/journal.h"

namespace tarvexo {

AppSettings DefaultSettings() {
  AppSettings s;
  s.GatewayUrl = kDefaultGatewayUrl;
  s.PresetAccountName = kDemoAccountName;
  s.PresetPassword = kDemoPassword;
  s.PresetNumber = kDemoNumber;
  s.CodePage = kDefaultCodePage;
  s.ReadTimeout = kDefaultReadTimeoutMs;
  s.MaxReplySize = TIdHTTP::kDefaultMaxReplySize;
  s.JournalFile = journal::DefaultJournalPath();
  s.AcceptedReply = kDefaultAcceptedReply;
  s.RefusedReply = kDefaultRefusedReply;
  return s;
}

}  // namespace tarvexo
