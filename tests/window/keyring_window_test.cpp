// The window and the keyring, with a keyring in memory: the password box
// filled at start unless the settings file sets a password, and the result
// box's "记住密码" and "忘记密码", each saying in a box what it did. No
// comparison prints a password.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

#include "app/main_window.h"
#include "core/defaults.h"
#include "support/memory_keyring.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

constexpr char kUrl[] = "http://127.0.0.1:9/sdk/send";
constexpr char kDemoKey[] = "http://127.0.0.1:9 demo@example.com";

}  // namespace

class KeyringWindowTest : public QObject {
  Q_OBJECT

 private:
  testing::MemoryKeyring keyring_;
  std::unique_ptr<TfrmMain> window_;
  QStringList boxes_;  // the texts of the boxes shown, in order
  std::unique_ptr<MessageBoxCloser> closer_;

  void Open(const AppSettings& settings) {
    window_ = std::make_unique<TfrmMain>(settings, PosixConnectionFactory(), SystemLocalClock(),
                                         &keyring_);
  }
  QString Password() const { return Control<QLineEdit>(window_.get(), "edtPassword")->text(); }

 private slots:
  void init() {
    keyring_ = testing::MemoryKeyring();
    boxes_.clear();
    closer_ = std::make_unique<MessageBoxCloser>([this](QMessageBox* box) {
      boxes_ << box->text();
    });
  }
  void cleanup() {
    window_.reset();
    closer_.reset();
  }

  void startFillsThePasswordFromTheKeyring() {
    keyring_.Entries[kDemoKey] = "from-keyring";
    keyring_.Entries["http://127.0.0.1:9 ops@example.com"] = "another account's";
    Open(SettingsFor(kUrl));
    QVERIFY2(Password() == QStringLiteral("from-keyring"), "not the keyring's password");
    QCOMPARE(keyring_.Calls, 1);
  }

  // A password the settings file sets wins, and the keyring is not asked.
  void aPresetPasswordWinsAndTheKeyringIsNotAsked() {
    keyring_.Entries[kDemoKey] = "from-keyring";
    AppSettings settings = SettingsFor(kUrl);
    settings.PresetPassword = "654321";
    settings.PresetPasswordSet = true;
    Open(settings);
    QVERIFY2(Password() == QStringLiteral("654321"), "not the settings' password");
    QCOMPARE(keyring_.Calls, 0);
  }

  // No entry, or no keyring at all: the box as the settings have it, and no
  // word about the keyring until the user asks for it.
  void withoutAnEntryOrAKeyringTheStartIsSilent() {
    Open(SettingsFor(kUrl));
    QVERIFY2(Password() == QString::fromLatin1(kDemoPassword), "not the built-in password");
    keyring_.Unavailable = "Could not connect: No such file or directory";
    Open(SettingsFor(kUrl));
    QVERIFY2(Password() == QString::fromLatin1(kDemoPassword), "not the built-in password");
    QTest::qWait(30);
    QCOMPARE(boxes_.size(), 0);
    QCOMPARE(keyring_.Calls, 2);
  }

  void rememberAndForgetFromTheResultBoxsMenu() {
    Open(SettingsFor(kUrl));
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Control<QLineEdit>(window_.get(), "edtUserName")->setText(QStringLiteral("ops@example.com"));
    Control<QLineEdit>(window_.get(), "edtPassword")->setText(QStringLiteral("typed-pw"));

    const auto choose = [this](const char* name) {
      QTimer::singleShot(0, this, [name] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY(action);
        menu->close();
        action->trigger();
      });
      emit Control<QPlainTextEdit>(window_.get(), "mmoDisplay")
          ->customContextMenuRequested(QPoint(5, 5));
    };
    const QString key = QStringLiteral("用户名 “ops@example.com” 在 http://127.0.0.1:9");
    choose("actRememberPassword");
    QVERIFY2(keyring_.Entries["http://127.0.0.1:9 ops@example.com"] == "typed-pw",
             "the typed password is not stored");
    choose("actForgetPassword");
    QCOMPARE(keyring_.Entries.count("http://127.0.0.1:9 ops@example.com"), 0u);
    window_->ForgetPassword();
    QCOMPARE(boxes_, QStringList({QStringLiteral("已将") + key +
                                      QStringLiteral("的密码存入密钥环（“Tarvexo SMS”）。"),
                                  QStringLiteral("已从密钥环删除") + key + QStringLiteral("的密码。"),
                                  QStringLiteral("密钥环中没有") + key +
                                      QStringLiteral("的密码，无需删除。")}));
  }

  // Asked to remember or forget without a keyring, or without an account or
  // a password to keep, the window says so and keeps nothing anywhere.
  void whatCannotBeDoneIsSaid() {
    Open(SettingsFor(kUrl));
    auto* account = Control<QLineEdit>(window_.get(), "edtUserName");
    auto* password = Control<QLineEdit>(window_.get(), "edtPassword");
    account->setText(QString());
    window_->RememberPassword();
    window_->ForgetPassword();
    account->setText(QStringLiteral("ops@example.com"));
    password->setText(QString());
    window_->RememberPassword();
    password->setText(QStringLiteral("typed-pw"));
    keyring_.Unavailable = "Could not connect: No such file or directory";
    window_->RememberPassword();
    window_->ForgetPassword();
    const QString unusable =
        QStringLiteral("无法使用桌面的密钥环（Secret Service）：Could not connect: No such file or "
                       "directory\n");
    QCOMPARE(boxes_, QStringList({QStringLiteral("用户名为空：请先填写用户名。密码未存入密钥环。"),
                                  QStringLiteral("用户名为空：请先填写用户名。没有删除任何密码。"),
                                  QStringLiteral("密码为空：没有存入密钥环的内容。"),
                                  unusable + QStringLiteral("密码没有存入密钥环，也没有写到别处。"),
                                  unusable + QStringLiteral("没有删除任何密码。")}));
    QVERIFY(keyring_.Entries.empty());
  }
};

WINDOW_TEST_CLASS(KeyringWindowTest);

}  // namespace tarvexo::window_test

#include "keyring_window_test.moc"
