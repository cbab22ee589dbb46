// The window and the desktop's keyring: the password box filled at start
// from the entry for the settings' gateway and account, and the result box's
// "记住密码" and "忘记密码", each of which says in a message box what it did.
// Where no keyring answers, the start is silent; asking to remember or to
// forget says so. The password is never kept anywhere else.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "core/settings.h"
#include "keyring/credential_store.h"

class QWidget;

namespace tarvexo {

// The password box's text at start when the settings file sets no password
// of its own: the keyring's entry for GatewayUrl and PresetAccountName.
// Nothing when the file sets one (it wins), when there is no entry, or when
// no keyring answers; a null keyring is none.
std::optional<QString> PasswordAtStart(const AppSettings& settings, CredentialStore* keyring);

// "记住密码": stores the password for the account at the gateway of the URL.
void RememberPassword(QWidget* parent, CredentialStore* keyring, const std::string& gatewayUrl,
                      const QString& account, const QString& password);

// "忘记密码": removes the account's entry for the gateway of the URL.
void ForgetPassword(QWidget* parent, CredentialStore* keyring, const std::string& gatewayUrl,
                    const QString& account);

}  // namespace tarvexo
