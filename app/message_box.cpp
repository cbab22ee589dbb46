#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace tarvexo {

int RunMessageBox(QMessageBox& box) {
  QPointer<QWidget> window = QApplication::activeWindow();
  if (!window && box.parentWidget()) window = box.parentWidget()->window();
  box.setWindowModality(Qt::ApplicationModal);
  const int result = box.exec();
  // A window manager activates the box's owner once the box is gone; with
  // none, nothing would be active. Asking for it is harmless where the
  // window manager has done it already.
  if (window && window->isVisible() && !window->isMinimized()) window->activateWindow();
  return result;
}

}  // namespace tarvexo
