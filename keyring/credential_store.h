// The gateway password kept in the desktop's keyring (the Secret Service:
// GNOME Keyring, KeePassXC, KWallet), one entry per gateway and account, so
// that no settings file has to hold it in the clear. The window and sms-send
// are handed a store; tests hand them a fake one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvexo {

// The service every entry is kept under: keyring managers and secret-tool
// list the entries under this name.
inline constexpr char kKeyringService[] = "Tarvexo SMS";

// Which entry: the gateway and the account name.
struct CredentialKey {
  std::string Gateway;  // "scheme://host:port", scheme and host in lower case
  std::string Account;  // as typed, UTF-8

  // The entry's key within the service: the gateway, one space, the account.
  // A host holds no colon, so the port and the space after it end the
  // gateway, and no two keys read the same.
  std::string Text() const { return Gateway + ' ' + Account; }
};

// The key for an account at the gateway that a send URL names. Paths do not
// count: one gateway, one password per account. The port is always written
// (80 where the URL leaves it out), so "http://GW/sdk/send" and
// "http://gw:80/x" are one gateway. Throws, as SplitGatewayUrl does, for a
// port that is not a number.
CredentialKey KeyFor(std::string_view gatewayUrl, std::string_view account);

enum class KeyringAnswer {
  Done,
  NoEntry,      // nothing is stored under the key
  Unavailable,  // no keyring answered, or it refused; Problem says which
};

struct KeyringResult {
  KeyringAnswer Answer = KeyringAnswer::Unavailable;
  std::string Password;  // Read, when Done: the stored password, UTF-8
  std::string Problem;   // Unavailable: what the keyring or its library said, UTF-8
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Done with the password, or NoEntry.
  virtual KeyringResult Read(const CredentialKey& key) = 0;
  // Done once stored, in place of any entry under the key.
  virtual KeyringResult Store(const CredentialKey& key, const std::string& password) = 0;
  // Done once removed, or NoEntry when nothing was stored.
  virtual KeyringResult Remove(const CredentialKey& key) = 0;
};

// The desktop's keyring, through QtKeychain. It never falls back to a store
// of its own: where no keyring answers, every call is Unavailable. Each call
// waits for the keyring's answer in a Qt event loop that takes no user input;
// a program without a Qt application object (sms-send) gets one for as long
// as the store lives.
std::unique_ptr<CredentialStore> OpenKeyring();

}  // namespace tarvexo
