// sms-send and the desktop's keyring: --password-keyring takes the password
// from it, --save-password and --forget-password keep and drop the entry for
// the gateway (--url or GatewayUrl) and the account (--user or
// PresetAccountName). Each says what it did, or why not, in one message.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/settings.h"
#include "keyring/credential_store.h"

namespace tarvexo::sms_send {

using KeyringFactory = std::function<std::unique_ptr<CredentialStore>()>;

struct KeyringOutcome {
  bool Ok = false;
  std::string Message;  // Ok: what was done, for standard output; else the problem, UTF-8
};

// --password-keyring: Ok with the password in `password` and no message.
// The settings have passed every check.
KeyringOutcome PasswordFromKeyring(const AppSettings& settings, const KeyringFactory& keyring,
                                   std::string& password);

// --save-password: stores `password` (the line read from standard input).
KeyringOutcome SavePassword(const AppSettings& settings, const std::string& password,
                            const KeyringFactory& keyring);

// --forget-password: removes the entry; none to remove is no failure.
KeyringOutcome ForgetPassword(const AppSettings& settings, const KeyringFactory& keyring);

}  // namespace tarvexo::sms_send
