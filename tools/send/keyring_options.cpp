/*
 * Carries out the three keyring options on one entry keyed by the gateway URL and the account
 * name. Each builds the key with EntryKey, which fails with a message when no account name is set.
 * It then asks a fresh store from the factory to read, store or remove the entry, and maps the
 * store's answer to an outcome with a message.
 */
#include "tools/send/keyring_options.h"

#include <optional>

#include "core/setting_checks.h"

namespace tarvexo::sms_send {

namespace {

// The entry for the settings' gateway and account; none without an account.
std::optional<CredentialKey> EntryKey(const AppSettings& settings, const char* option,
                                      KeyringOutcome& outcome) {
  // The message is left in `outcome` with Ok still false, so each caller only has to return it.
  if (settings.PresetAccountName.empty()) {
    outcome.Message = std::string(option) +
                      " needs an account name: give --user, or set PresetAccountName";
    return std::nullopt;
  }
  return KeyFor(settings.GatewayUrl, settings.PresetAccountName);
}

std::string Described(const CredentialKey& key) {
  return "account " + QuotedValue(key.Account) + " at " + key.Gateway;
}

std::string Unusable(const KeyringResult& result, const char* consequence) {
  return "the desktop's keyring (Secret Service) cannot be used: " + result.Problem + "; " +
         consequence;
}

}  // namespace

KeyringOutcome PasswordFromKeyring(const AppSettings& settings, const KeyringFactory& keyring,
                                   std::string& password) {
  KeyringOutcome outcome;
  const auto key = EntryKey(settings, "--password-keyring", outcome);
  if (!key) return outcome;
  // The factory is called once per operation, and only after the key is known.
  KeyringResult result = keyring()->Read(*key);
  switch (result.Answer) {
    case KeyringAnswer::Done:
      outcome.Ok = true;
      // The password is moved out of the result. On any other answer, `password` is left as it
      // was.
      password = std::move(result.Password);
      break;
    case KeyringAnswer::NoEntry:
      outcome.Message = "the keyring holds no password for " + Described(*key) +
                        "; store one with sms-send --save-password and the same --url and "
                        "--user, which reads it from standard input";
      break;
    case KeyringAnswer::Unavailable:
      outcome.Message = Unusable(result, "give the password with --password-stdin instead");
      break;
  }
  return outcome;
}

KeyringOutcome SavePassword(const AppSettings& settings, const std::string& password,
                            const KeyringFactory& keyring) {
  KeyringOutcome outcome;
  const auto key = EntryKey(settings, "--save-password", outcome);
  if (!key) return outcome;
  // Checked before the factory is called, so an empty line never reaches the keyring.
  if (password.empty()) {
    outcome.Message = "the password line on standard input is empty: there is nothing to store";
    return outcome;
  }
  const KeyringResult result = keyring()->Store(*key, password);
  outcome.Ok = result.Answer == KeyringAnswer::Done;
  // On success the message names the service the entry was stored under. On failure it carries the
  // store's own problem text.
  outcome.Message = outcome.Ok ? "Stored the password for " + Described(*key) +
                                     " in the keyring, under \"" + kKeyringService + "\"."
                               : Unusable(result, "the password was not stored");
  return outcome;
}

KeyringOutcome ForgetPassword(const AppSettings& settings, const KeyringFactory& keyring) {
  KeyringOutcome outcome;
  const auto key = EntryKey(settings, "--forget-password", outcome);
  if (!key) return outcome;
  const KeyringResult result = keyring()->Remove(*key);
  // NoEntry counts as success, so forgetting the same entry twice succeeds both times. Only an
  // unusable keyring fails.
  outcome.Ok = result.Answer != KeyringAnswer::Unavailable;
  switch (result.Answer) {
    case KeyringAnswer::Done:
      outcome.Message = "Removed the password for " + Described(*key) + " from the keyring.";
      break;
    case KeyringAnswer::NoEntry:
      outcome.Message =
          "The keyring holds no password for " + Described(*key) + ": nothing to remove.";
      break;
    case KeyringAnswer::Unavailable:
      outcome.Message = Unusable(result, "nothing was removed");
      break;
  }
  return outcome;
}

}  // namespace tarvexo::sms_send
