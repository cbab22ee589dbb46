#include "message_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace tarvexo {

namespace {

// What sits in a title bar beside the caption: the window's icon and the
// minimise, maximise and close buttons; one square more for the gaps.
constexpr int kTitleBarSquares = 5;

// The box sizes itself to its text, and allows its caption only a little
// room beyond the caption's own width; a caption longer than the text was
// then cut by the window manager. The box is as wide as its layout's minimum,
// and the button row spans the whole layout.
void FitCaption(QMessageBox& box) {
  auto* buttons = box.findChild<QDialogButtonBox*>();
  if (!buttons || !box.layout()) return;
  int width = CaptionWidth(box);
  if (const QScreen* screen = box.screen())
    width = std::min(width, screen->availableGeometry().width());
  const QMargins margins = box.layout()->contentsMargins();
  buttons->setMinimumWidth(std::max(0, width - margins.left() - margins.right()));
}

}  // namespace

int CaptionWidth(const QMessageBox& box) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarSquares * bar;
}

int RunMessageBox(QMessageBox& box) {
  QPointer<QWidget> window = QApplication::activeWindow();
  if (!window && box.parentWidget()) window = box.parentWidget()->window();
  FitCaption(box);
  box.setWindowModality(Qt::ApplicationModal);
  const int result = box.exec();
  // A window manager activates the box's owner once the box is gone; with
  // none, nothing would be active. Asking for it is harmless where the
  // window manager has done it already.
  if (window && window->isVisible() && !window->isMinimized()) window->activateWindow();
  return result;
}

}  // namespace tarvexo
