/*
 * Shows an error message in a modal critical box: the code-page message is turned into UTF-16
 * through ErrorBoxText and the code page, and ReportFailure does the same for a caught exception's
 * message.
 */
#include "error_box.h"

#include <QMessageBox>

#include <string>

#include "app/app_title.h"
#include "app/message_box.h"
#include "core/send_text.h"
#include "gateway/errors.h"

namespace tarvexo {

void ShowErrorBox(QWidget* parent, std::string_view message, const CodePage& codePage) {
  // The UTF-16 text is wrapped by its length, not by a terminating zero, so a zero byte inside the
  // message does not cut it short.
  const std::u16string text = codePage.ToUnicode(ErrorBoxText(message, codePage));
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                  QString(reinterpret_cast<const QChar*>(text.data()),
                          static_cast<qsizetype>(text.size())),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ErrorBox"));
  // The message may come from the gateway (a status line): never markup.
  box.setTextFormat(Qt::PlainText);
  RunMessageBox(box);
}

void ReportFailure(QWidget* parent, const std::exception& failure, const CodePage& codePage) {
  ShowErrorBox(parent, MessageOf(failure), codePage);
}

}  // namespace tarvexo
