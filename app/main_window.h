// frmMain, the main window (the journal and batch windows open from it): the
// input boxes, the send button in a band along the bottom, the result memo and
// an empty status bar, each at the place and size of the form, wired to the
// send command.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "app/window_http_client.h"
#include "core/code_page.h"
#include "core/send_command.h"
#include "core/settings.h"
#include "gateway/connection.h"
#include "gateway/http_client.h"
#include "keyring/credential_store.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tarvexo {

class BatchWindow;
class JournalDialog;
class JournalRecorder;
class WindowSendForm;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // Tests hand in their own connections and clock; the program uses the
  // defaults. The keyring (none when null) outlives the window.
  explicit TfrmMain(const AppSettings& settings,
                    ConnectionFactory connections = PosixConnectionFactory(),
                    LocalClock clock = SystemLocalClock(), CredentialStore* keyring = nullptr,
                    QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Moves the window, frame included, to the middle of its screen. Where the
  // frame is not known yet (before the window is first shown), the window
  // moves once more when it becomes known.
  void CentreOnScreen();

  // The click of btnSendSms: runs the send command and reports a failure that
  // leaves it in the error box, once the command has ended its busy state.
  // A request to close the window meanwhile waits for the command.
  void btnSendSmsClick(QObject* Sender);

  // Opens the "发送记录" window centred over this one (or brings it
  // forward): from the result box's context menu and by Ctrl+J.
  void ShowJournal();
  JournalDialog* OpenJournal() const;  // the open one, or nullptr

  // Opens the "群发短信" window centred over this one (or brings it
  // forward), checking file when one is given: from the result box's context
  // menu, by Ctrl+B, and for a file named on the command line.
  void ShowBatch(const QString& file = QString());
  BatchWindow* OpenBatch() const;  // the open one, or nullptr

  // "记住密码" and "忘记密码" in the result box's context menu: the password
  // box's text stored in the keyring for the account box's name and the
  // gateway, or that entry removed; a message box says what was done.
  void RememberPassword();
  void ForgetPassword();

  TIdHTTP IdHTTP;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  QMargins FrameMargins() const;
  void CentreOnceFramed();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edtUserName = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* btnSendSms = nullptr;
  QPlainTextEdit* mmoSmsCon = nullptr;
  QLineEdit* edtTel = nullptr;
  QStatusBar* statDisplay = nullptr;
  QLineEdit* edtPassword = nullptr;
  QPlainTextEdit* mmoDisplay = nullptr;

  CodePage codePage_;
  WindowHttpClient http_{IdHTTP};
  std::unique_ptr<WindowSendForm> form_;
  std::unique_ptr<SendCommand> command_;
  std::string journalFile_;
  std::unique_ptr<JournalRecorder> recorder_;
  QPointer<JournalDialog> journalDialog_;
  QPointer<BatchWindow> batchWindow_;
  // What a batch sends with besides the boxes: the settings, and the
  // connections and clock the window was given.
  AppSettings settings_;
  ConnectionFactory connections_;
  LocalClock clock_;
  CredentialStore* keyring_ = nullptr;
  std::string gatewayUrl_;  // UTF-8, the key's gateway
  bool commandRunning_ = false;
  bool closeHeld_ = false;
  bool centreWhenFramed_ = false;
};

// Where the frame's top-left corner goes for a window whose client area has
// the given size and whose frame has the given margins, so that the whole
// window sits centred on the screen: half the spare room on each side, but
// never left of or above the screen's corner.
QPoint CentredPosition(const QRect& screen, const QSize& client, const QMargins& frame);

}  // namespace tarvexo
