#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

#include "app/batch_window.h"
#include "app/error_box.h"
#include "app/journal_dialog.h"
#include "app/window_form.h"
#include "app/window_keyring.h"
#include "app/window_placement.h"
#include "core/defaults.h"
#include "core/journal_recorder.h"

namespace tarvexo {

namespace {

constexpr int kClientWidth = 518;
constexpr int kClientHeight = 259;
constexpr int kPanelHeight = 73;
constexpr int kStatusHeight = 19;
constexpr int kStatusPanelWidth = 50;
constexpr int kStatusTopBorder = 2;   // above the status bar's panel
constexpr int kInputCellHeight = 14;  // the Arial boxes' character cell

// The largest font of the family whose character cell fits the height.
QFont FontWithCellHeight(const QString& family, int cellHeight) {
  QFont font(family);
  for (int pixels = cellHeight; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= cellHeight) break;
  }
  return font;
}

void UseInputFont(QWidget* box) {
  box->setFont(FontWithCellHeight(QStringLiteral("Arial"), kInputCellHeight));
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, Qt::black);
  box->setPalette(palette);
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const QRect& place, const std::string& text) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setText(QString::fromStdString(text));
  return edit;
}

QPlainTextEdit* NewMemo(QWidget* parent, const char* name, const QRect& place, const QString& line,
                        Qt::ScrollBarPolicy verticalBar) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setGeometry(place);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo->setVerticalScrollBarPolicy(verticalBar);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setTabChangesFocus(true);
  memo->setPlainText(line);
  return memo;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QRect& place, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

// A code page the settings name but the system lacks falls back to the
// default, so the window always opens.
CodePage OpenCodePage(int number) {
  try {
    return CodePage(number);
  } catch (const std::invalid_argument&) {
    return CodePage(kDefaultCodePage);
  }
}

}  // namespace

QPoint CentredPosition(const QRect& screen, const QSize& client, const QMargins& frame) {
  const QSize window = client.grownBy(frame);
  return {screen.x() + std::max(0, (screen.width() - window.width()) / 2),
          screen.y() + std::max(0, (screen.height() - window.height()) / 2)};
}

TfrmMain::TfrmMain(const AppSettings& settings, ConnectionFactory connections, LocalClock clock,
                   CredentialStore* keyring, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      IdHTTP(connections),
      codePage_(OpenCodePage(settings.CodePage)),
      settings_(settings),
      connections_(std::move(connections)),
      clock_(clock) {
  IdHTTP.ReadTimeout = settings.ReadTimeout;
  IdHTTP.MaxReplySize = settings.MaxReplySize;

  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("TarvexoHTTP通讯协议_demo"));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);
  resize(kClientWidth, kClientHeight);

  CreateControls();
  edtUserName->setText(QString::fromStdString(settings.PresetAccountName));
  edtPassword->setText(QString::fromStdString(settings.PresetPassword));
  keyring_ = keyring;
  gatewayUrl_ = settings.GatewayUrl;
  if (const auto stored = PasswordAtStart(settings, keyring_)) edtPassword->setText(*stored);
  edtTel->setText(QString::fromStdString(settings.PresetNumber));
  SetTabOrder();

  form_ = std::make_unique<WindowSendForm>(
      WindowSendForm::Controls{edtUserName, edtPassword, edtTel, mmoSmsCon, mmoDisplay, btnSendSms},
      codePage_);
  command_ = std::make_unique<SendCommand>(
      http_, *form_, codePage_, codePage_.FromUtf8(settings.GatewayUrl), std::move(clock));
  // How the journal reads a 2xx reply; the result line shows it as it came.
  command_->SetReplyRule(ReplyRule(settings.AcceptedReply, settings.RefusedReply));
  connect(btnSendSms, &QPushButton::clicked, this, [this] { btnSendSmsClick(btnSendSms); });

  // The send journal: recorded by the command, shown in a window of its own.
  journalFile_ = settings.JournalFile;
  if (!journalFile_.empty()) {
    recorder_ = std::make_unique<JournalRecorder>(journalFile_, "window");
    command_->SetRecorder(recorder_.get());
  }
  mmoDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mmoDisplay, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    std::unique_ptr<QMenu> menu(mmoDisplay->createStandardContextMenu());
    menu->addSeparator();
    QAction* journal = menu->addAction(QStringLiteral("发送记录…"));
    journal->setObjectName(QStringLiteral("actShowJournal"));
    connect(journal, &QAction::triggered, this, &TfrmMain::ShowJournal);
    QAction* batch = menu->addAction(QStringLiteral("群发短信…"));
    batch->setObjectName(QStringLiteral("actShowBatch"));
    connect(batch, &QAction::triggered, this, [this] { ShowBatch(); });
    QAction* remember = menu->addAction(QStringLiteral("记住密码"));
    remember->setObjectName(QStringLiteral("actRememberPassword"));
    connect(remember, &QAction::triggered, this, &TfrmMain::RememberPassword);
    QAction* forget = menu->addAction(QStringLiteral("忘记密码"));
    forget->setObjectName(QStringLiteral("actForgetPassword"));
    connect(forget, &QAction::triggered, this, &TfrmMain::ForgetPassword);
    menu->exec(mmoDisplay->viewport()->mapToGlobal(at));
  });
  auto* journalKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
  connect(journalKey, &QShortcut::activated, this, &TfrmMain::ShowJournal);
  auto* batchKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
  connect(batchKey, &QShortcut::activated, this, [this] { ShowBatch(); });
}

JournalDialog* TfrmMain::OpenJournal() const { return journalDialog_; }

void TfrmMain::ShowJournal() {
  if (!journalDialog_) {
    journalDialog_ = new JournalDialog(journalFile_, this);
    journalDialog_->setAttribute(Qt::WA_DeleteOnClose);
    PlaceOver(journalDialog_, this);
    // "再次发送" fills the boxes for another press of the button; it sends nothing.
    connect(journalDialog_, &JournalDialog::ResendRequested, this,
            [this](const QString& number, const QString& message) {
              edtTel->setText(number);
              mmoSmsCon->setPlainText(message);
              raise();
              activateWindow();
            });
  } else {
    journalDialog_->Refresh();
  }
  journalDialog_->show();
  journalDialog_->raise();
  journalDialog_->activateWindow();
}

BatchWindow* TfrmMain::OpenBatch() const { return batchWindow_; }

void TfrmMain::ShowBatch(const QString& file) {
  if (!batchWindow_) {
    batchWindow_ = new BatchWindow(this);
    batchWindow_->setAttribute(Qt::WA_DeleteOnClose);
    // The account and password as the boxes have them at the press of send.
    batchWindow_->Sending = [this]() -> std::optional<BatchSending> {
      BatchSending sending;
      sending.Settings = settings_;
      sending.Settings.PresetAccountName = edtUserName->text().toStdString();
      sending.Password = edtPassword->text().toStdString();
      sending.Connections = connections_;
      sending.Clock = clock_;
      return sending;
    };
    PlaceOver(batchWindow_, this);
  }
  batchWindow_->show();
  batchWindow_->raise();
  batchWindow_->activateWindow();
  if (!file.isEmpty()) batchWindow_->OpenFile(file);
}

void TfrmMain::RememberPassword() {
  tarvexo::RememberPassword(this, keyring_, gatewayUrl_, edtUserName->text(), edtPassword->text());
}

void TfrmMain::ForgetPassword() {
  tarvexo::ForgetPassword(this, keyring_, gatewayUrl_, edtUserName->text());
}

TfrmMain::~TfrmMain() = default;

// The controls in the order of the form, which is also their order from back
// to front where they overlap.
void TfrmMain::CreateControls() {
  Label1 = NewLabel(this, "Label1", {5, 12, 48, 13}, QStringLiteral("用户名："));
  Label2 = NewLabel(this, "Label2", {17, 43, 36, 13}, QStringLiteral("密码："));

  edtUserName = NewEdit(this, "edtUserName", {62, 8, 122, 22}, {});
  UseInputFont(edtUserName);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, kClientHeight - kStatusHeight - kPanelHeight, kClientWidth, kPanelHeight);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setFocusPolicy(Qt::NoFocus);
  // Opaque, so the controls it lies in front of do not show through when
  // the window is made small.
  Panel1->setAutoFillBackground(true);

  btnSendSms = new QPushButton(QStringLiteral("发送短信[&L]"), Panel1);
  btnSendSms->setObjectName(QStringLiteral("btnSendSms"));
  btnSendSms->setGeometry(17, 32, 104, 25);
  btnSendSms->setAutoDefault(false);
  btnSendSms->setDefault(false);

  mmoSmsCon = NewMemo(this, "mmoSmsCon", {194, 33, 150, 125}, QStringLiteral("短信内容"),
                      Qt::ScrollBarAlwaysOn);
  UseInputFont(mmoSmsCon);

  edtTel = NewEdit(this, "edtTel", {190, 8, 156, 21}, {});

  statDisplay = new QStatusBar(this);
  statDisplay->setObjectName(QStringLiteral("statDisplay"));
  statDisplay->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);
  statDisplay->setFont(QApplication::font(statDisplay));
  statDisplay->setFocusPolicy(Qt::NoFocus);
  statDisplay->setSizeGripEnabled(true);
  statDisplay->setAutoFillBackground(true);
  // The one panel, empty for good, at the left edge with its sunken edge.
  // Placed by hand: the status bar's own layout would indent it.
  auto* statusPanel = new QLabel(statDisplay);
  statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusPanel->setLineWidth(1);
  statusPanel->setGeometry(0, kStatusTopBorder, kStatusPanelWidth,
                           kStatusHeight - kStatusTopBorder);

  edtPassword = NewEdit(this, "edtPassword", {62, 39, 121, 21}, {});
  edtPassword->setEchoMode(QLineEdit::Password);
  edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'

  mmoDisplay = NewMemo(this, "mmoDisplay", {152, 184, 353, 57}, QStringLiteral("mmoDisplay"),
                       Qt::ScrollBarAlwaysOff);
  mmoDisplay->raise();
}

void TfrmMain::SetTabOrder() {
  setTabOrder(edtUserName, edtTel);
  setTabOrder(edtTel, mmoSmsCon);
  setTabOrder(mmoSmsCon, edtPassword);
  setTabOrder(edtPassword, btnSendSms);
  setTabOrder(btnSendSms, mmoDisplay);
}

QMargins TfrmMain::FrameMargins() const {
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

void TfrmMain::CentreOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QMargins frame = FrameMargins();
  centreWhenFramed_ = frame.isNull();
  move(CentredPosition(screen->geometry(), size(), frame));
}

// A window manager adds the frame only when it maps the window; the first
// move that shows the frame, which comes before the first paint, is when the
// whole window can be centred.
void TfrmMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  CentreOnceFramed();
}

// A window started minimised may have its frame before it is restored, and
// is not moved when it is: the centring waits for the restore.
void TfrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) CentreOnceFramed();
}

void TfrmMain::CentreOnceFramed() {
  if (!centreWhenFramed_ || FrameMargins().isNull() || (windowState() & Qt::WindowMinimized))
    return;
  centreWhenFramed_ = false;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  CentreOnScreen();
}

void TfrmMain::btnSendSmsClick(QObject* /*Sender*/) {
  // A close from the window system waits with the user's input until the
  // post is over. The application's own requests (its quit, on logout) come
  // through while the post waits; they too wait for the command, whose state
  // lives in this window. Either way a send that is done then closes the
  // window, and one that ends in a box leaves it open under the box, which
  // needs the user.
  commandRunning_ = true;
  try {
    command_->Run();
  } catch (const std::exception& failure) {
    commandRunning_ = false;
    closeHeld_ = false;
    // The event handler's boundary: the command catches nothing, the
    // application reports what leaves it.
    ReportFailure(this, failure, codePage_);
  } catch (...) {
    commandRunning_ = false;
    closeHeld_ = false;
    throw;
  }
  commandRunning_ = false;
  // The send stands as reported; only its entry in the journal is behind.
  if (const std::string& problem = command_->RecordingProblem(); !problem.empty()) {
    closeHeld_ = false;
    ShowErrorBox(this, codePage_.FromUtf8(problem), codePage_);
  }
  if (journalDialog_) journalDialog_->Refresh();
  if (closeHeld_) {
    closeHeld_ = false;
    close();
  }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A batch under way is stopped first, if the user says so; the window
  // closes once the batch window has gone.
  if (batchWindow_ && batchWindow_->Running()) {
    event->ignore();
    if (batchWindow_->AskToStop())
      connect(batchWindow_, &QObject::destroyed, this, &QWidget::close,
              static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    return;
  }
  if (commandRunning_) {
    closeHeld_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// The bottom band and the status bar follow the bottom edge at full width;
// every other control keeps its place.
void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int width = event->size().width();
  const int height = event->size().height();
  statDisplay->setGeometry(0, height - kStatusHeight, width, kStatusHeight);
  Panel1->setGeometry(0, height - kStatusHeight - kPanelHeight, width, kPanelHeight);
}

}  // namespace tarvexo
