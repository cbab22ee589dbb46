#include "window_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <string_view>

namespace tarvexo {

namespace {

std::string ToCodePage(const QString& text, const CodePage& codePage) {
  return codePage.FromUnicode(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

QString FromCodePage(std::string_view bytes, const CodePage& codePage) {
  const std::u16string wide = codePage.ToUnicode(bytes);
  return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

// The memo keeps "\n" between its lines; the command sees CR LF.
QString MemoCrLfText(const QPlainTextEdit* memo) {
  QString text = memo->toPlainText();
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

std::string MemoText(const QPlainTextEdit* memo, const CodePage& codePage) {
  return ToCodePage(MemoCrLfText(memo), codePage);
}

QString MemoLines(std::string_view bytes, const CodePage& codePage) {
  QString text = FromCodePage(bytes, codePage);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

WindowSendForm::WindowSendForm(Controls controls, const CodePage& codePage)
    : controls_(controls), codePage_(codePage) {}

WindowSendForm::~WindowSendForm() { SetBusyCursor(false); }

std::string WindowSendForm::UserNameText() const {
  return ToCodePage(controls_.userName->text(), codePage_);
}

std::string WindowSendForm::PasswordText() const {
  return ToCodePage(controls_.password->text(), codePage_);
}

std::string WindowSendForm::TelText() const { return ToCodePage(controls_.tel->text(), codePage_); }

std::string WindowSendForm::SmsConText() const { return MemoText(controls_.smsCon, codePage_); }

std::optional<std::string> WindowSendForm::TypedText(Box box) const {
  switch (box) {
    case Box::UserName: return controls_.userName->text().toStdString();
    case Box::Tel: return controls_.tel->text().toStdString();
    case Box::SmsCon: return MemoCrLfText(controls_.smsCon).toStdString();
  }
  return std::nullopt;
}

void WindowSendForm::ClearTel() { controls_.tel->clear(); }

void WindowSendForm::ClearSmsCon() { controls_.smsCon->clear(); }

std::string WindowSendForm::DisplayText() const { return MemoText(controls_.display, codePage_); }

void WindowSendForm::SetDisplayText(const std::string& text) {
  QPlainTextEdit* memo = controls_.display;
  const std::string before = DisplayText();
  if (text.size() < before.size() || text.compare(0, before.size(), before) != 0) {
    memo->setPlainText(MemoLines(text, codePage_));
    return;
  }
  // An appended line goes in at the end, so the rest of the memo - whatever
  // the user typed, characters the code page lacks included - stays as it is.
  // The memo only grows: the line goes in outside the undo history, which
  // starts again after it, so neither Ctrl+Z nor the menu's Undo takes a
  // result line back; what the user types afterwards can still be undone.
  QTextDocument* document = memo->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  document->setUndoRedoEnabled(false);
  cursor.insertText(MemoLines(std::string_view(text).substr(before.size()), codePage_));
  document->setUndoRedoEnabled(true);
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();
}

void WindowSendForm::SetSendEnabled(bool enabled) {
  QPushButton* button = controls_.send;
  // A disabled button gives its focus to the window itself, not to the next
  // control; nothing gets it back when the button is enabled again.
  if (!enabled && button->window()->focusWidget() == button) button->clearFocus();
  button->setEnabled(enabled);
}

void WindowSendForm::SetBusyCursor(bool busy) {
  if (busy == busyCursor_) return;
  busyCursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace tarvexo
