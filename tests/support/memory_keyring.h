// A keyring in memory for tests of the window and sms-send: entries by key
// text, every call counted, and a switch that makes it answer as a machine
// without a keyring does.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "keyring/credential_store.h"

namespace tarvexo::testing {

class MemoryKeyring final : public CredentialStore {
 public:
  std::map<std::string, std::string> Entries;  // CredentialKey::Text() -> password
  std::string Unavailable;  // not empty: every call fails with this problem
  int Calls = 0;

  KeyringResult Read(const CredentialKey& key) override {
    if (const auto refused = Refused()) return *refused;
    const auto entry = Entries.find(key.Text());
    if (entry == Entries.end()) return {KeyringAnswer::NoEntry, {}, {}};
    return {KeyringAnswer::Done, entry->second, {}};
  }
  KeyringResult Store(const CredentialKey& key, const std::string& password) override {
    if (const auto refused = Refused()) return *refused;
    Entries[key.Text()] = password;
    return {KeyringAnswer::Done, {}, {}};
  }
  KeyringResult Remove(const CredentialKey& key) override {
    if (const auto refused = Refused()) return *refused;
    return {Entries.erase(key.Text()) ? KeyringAnswer::Done : KeyringAnswer::NoEntry, {}, {}};
  }

 private:
  std::optional<KeyringResult> Refused() {
    ++Calls;
    if (Unavailable.empty()) return std::nullopt;
    return KeyringResult{KeyringAnswer::Unavailable, {}, Unavailable};
  }
};

}  // namespace tarvexo::testing
