/*
 * Connects the window's password box and its "记住密码" and "忘记密码" actions to a CredentialStore. KeyOf
 * builds the entry's key and turns a failing key into nothing. PasswordAtStart stays silent
 * whatever happens, while RememberPassword and ForgetPassword always report through Tell. A null
 * keyring is replaced by NoKeyring's Unavailable result, so it is reported the same way as a
 * keyring that does not answer.
 */
#include "window_keyring.h"

#include <QMessageBox>

#include <exception>

#include "app/app_title.h"
#include "app/message_box.h"

namespace tarvexo {

namespace {

// The key, or nothing for a URL whose port is not a number (the settings
// check refuses such a URL before a window gets it).
std::optional<CredentialKey> KeyOf(const std::string& gatewayUrl, const QString& account) {
  // Any std::exception from KeyFor, not only a bad port, is turned into nothing.
  try {
    return KeyFor(gatewayUrl, account.toStdString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// 用户名 “demo@example.com” 在 http://127.0.0.1:18086
QString Described(const CredentialKey& key) {
  return QStringLiteral("用户名 “%1” 在 %2")
      .arg(QString::fromStdString(key.Account), QString::fromStdString(key.Gateway));
}

QString Unusable(const KeyringResult& result) {
  return QStringLiteral("无法使用桌面的密钥环（Secret Service）：%1")
      .arg(QString::fromStdString(result.Problem));
}

// done selects an information icon, and otherwise a warning.
void Tell(QWidget* parent, bool done, const QString& text) {
  QMessageBox box(done ? QMessageBox::Information : QMessageBox::Warning, ApplicationTitle(), text,
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("KeyringBox"));
  // The keyring's own words may hold anything: never markup.
  box.setTextFormat(Qt::PlainText);
  RunMessageBox(box);
}

QString NoAccount() { return QStringLiteral("用户名为空：请先填写用户名。"); }

// What a window without a keyring hears when it asks one.
KeyringResult NoKeyring() { return {KeyringAnswer::Unavailable, {}, "no keyring was opened"}; }

}  // namespace

std::optional<QString> PasswordAtStart(const AppSettings& settings, CredentialStore* keyring) {
  // The file's own password wins, and without a keyring or an account name the keyring is never
  // asked.
  if (settings.PresetPasswordSet || !keyring || settings.PresetAccountName.empty())
    return std::nullopt;
  const auto key = KeyOf(settings.GatewayUrl, QString::fromStdString(settings.PresetAccountName));
  if (!key) return std::nullopt;
  KeyringResult result = keyring->Read(*key);
  // NoEntry and Unavailable both give nothing, which keeps the start silent.
  if (result.Answer != KeyringAnswer::Done) return std::nullopt;
  return QString::fromStdString(result.Password);
}

void RememberPassword(QWidget* parent, CredentialStore* keyring, const std::string& gatewayUrl,
                      const QString& account, const QString& password) {
  const auto key = KeyOf(gatewayUrl, account);
  // An empty account and an unusable key get the same message, and nothing is stored.
  if (account.isEmpty() || !key)
    return Tell(parent, false, NoAccount() + QStringLiteral("密码未存入密钥环。"));
  // An empty password is refused before the keyring is asked.
  if (password.isEmpty())
    return Tell(parent, false, QStringLiteral("密码为空：没有存入密钥环的内容。"));
  const KeyringResult result =
      keyring ? keyring->Store(*key, password.toStdString()) : NoKeyring();
  if (result.Answer == KeyringAnswer::Done)
    return Tell(parent, true,
                QStringLiteral("已将%1的密码存入密钥环（“%2”）。")
                    .arg(Described(*key), QString::fromLatin1(kKeyringService)));
  Tell(parent, false, Unusable(result) + QStringLiteral("\n密码没有存入密钥环，也没有写到别处。"));
}

void ForgetPassword(QWidget* parent, CredentialStore* keyring, const std::string& gatewayUrl,
                    const QString& account) {
  const auto key = KeyOf(gatewayUrl, account);
  if (account.isEmpty() || !key)
    return Tell(parent, false, NoAccount() + QStringLiteral("没有删除任何密码。"));
  const KeyringResult result = keyring ? keyring->Remove(*key) : NoKeyring();
  switch (result.Answer) {
    case KeyringAnswer::Done:
      return Tell(parent, true, QStringLiteral("已从密钥环删除%1的密码。").arg(Described(*key)));
    // A missing entry is reported as done, because afterwards there is no password for it either
    // way.
    case KeyringAnswer::NoEntry:
      return Tell(parent, true,
                  QStringLiteral("密钥环中没有%1的密码，无需删除。").arg(Described(*key)));
    case KeyringAnswer::Unavailable:
      return Tell(parent, false, Unusable(result) + QStringLiteral("\n没有删除任何密码。"));
  }
}

}  // namespace tarvexo
