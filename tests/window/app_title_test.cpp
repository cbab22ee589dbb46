// The application title rule, and the error box that carries it.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>

#include <string>

#include "app/app_title.h"
#include "app/error_box.h"
#include "app/message_box.h"
#include "core/code_page.h"
#include "gateway/errors.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

class AppTitleTest : public QObject {
  Q_OBJECT

 private slots:
  void titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("every dot cuts") << "ABC.DEF.EXE" << "Abc";
    QTest::newRow("lower case kept") << "sender.exe" << "sender";
    QTest::newRow("windows folders") << "C:\\Program Files\\SMS\\SmsDemo.exe" << "Smsdemo";
    QTest::newRow("unix folders") << "/usr/local/bin/sms-demo" << "sms-demo";
    QTest::newRow("dot in a folder") << "/opt/Tools.d/RUN" << "Run";
    QTest::newRow("both separators") << "C:\\a/b\\XY" << "Xy";
    QTest::newRow("non-ascii letters") << QStringLiteral("/bin/ÄÖÜ.x") << QStringLiteral("Äöü");
    QTest::newRow("nothing before the dot") << "/home/u/.hidden" << "";
    QTest::newRow("folder only") << "/usr/bin/" << "";
  }
  void titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleOf(path), title);
  }

  void runningProgramTitle() { QCOMPARE(ApplicationTitle(), QStringLiteral("window_tests")); }

  // The box shows the message with the full-stop rule, converted from the
  // code page, as plain text, titled with the application title.
  void errorBox_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter at the end") << "Read Timeout" << "Read Timeout.";
    QTest::newRow("chinese at the end") << QStringLiteral("读取超时") << QStringLiteral("读取超时.");
    QTest::newRow("markup stays text") << "<b>HTTP/1.1 500</b>" << "<b>HTTP/1.1 500</b>.";
  }
  void errorBox() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const CodePage codePage(936);
    const std::string bytes = codePage.FromUnicode(
        std::u16string_view(reinterpret_cast<const char16_t*>(message.utf16()), message.size()));
    const MessageBoxCloser closer([&](QMessageBox* box) {
      QCOMPARE(box->windowTitle(), ApplicationTitle());
      QCOMPARE(box->text(), shown);
      QCOMPARE(box->textFormat(), Qt::PlainText);
      QCOMPARE(box->icon(), QMessageBox::Critical);
      QCOMPARE(box->buttons().size(), 1);
      QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    });
    ShowErrorBox(nullptr, bytes, codePage);
    QCOMPARE(closer.Count(), 1);
  }

  // However short the message, the box leaves a title bar room for its whole
  // caption beside the window's icon and buttons.
  void errorBoxFitsItsCaption() {
    int width = 0;
    int needed = 0;
    int caption = 0;
    const MessageBoxCloser closer([&](QMessageBox* box) {
      width = box->width();
      needed = CaptionWidth(*box);
      caption = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
    });
    ShowErrorBox(nullptr, "Read Timeout", CodePage(936));
    QCOMPARE(closer.Count(), 1);
    QVERIFY2(needed > caption, qPrintable(QStringLiteral("%1 for %2").arg(needed).arg(caption)));
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
  }

  // A failure's whole message reaches the box: a status line with a NUL
  // inside is shown to its end, and the full-stop rule looks at its end.
  void failureShowsItsWholeMessage() {
    const CodePage codePage(936);
    QString shown;
    const MessageBoxCloser closer([&](QMessageBox* box) { shown = box->text(); });
    ReportFailure(nullptr, EIdHTTPProtocolException(std::string("HTTP/1.1 404 a\0b)", 17), 404, ""),
                  codePage);
    QCOMPARE(closer.Count(), 1);
    QCOMPARE(shown, QString::fromUtf16(u"HTTP/1.1 404 a\0b)", 17));
  }
};

WINDOW_TEST_CLASS(AppTitleTest);

}  // namespace tarvexo::window_test

#include "app_title_test.moc"
