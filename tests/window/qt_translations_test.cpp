// Qt's own texts follow the desktop's language: the result box's Undo, and
// the standard buttons, read in Chinese on a Chinese desktop.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include "app/qt_translations.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

class QtTranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void chineseOnAChineseDesktop() {
    QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Undo"), QStringLiteral("&Undo"));
    {
      const auto loaded = LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
      QVERIFY2(loaded, "no Qt translations for zh_CN (Debian: qt6-translations-l10n)");
      const QString undo = QCoreApplication::translate("QWidgetTextControl", "&Undo");
      QVERIFY2(undo.contains(QStringLiteral("撤")), qPrintable(undo));
      QDialogButtonBox buttons(QDialogButtonBox::Cancel);
      QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
    // Gone with the object that holds them.
    QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Undo"), QStringLiteral("&Undo"));
  }
};

WINDOW_TEST_CLASS(QtTranslationsTest);

}  // namespace tarvexo::window_test

#include "qt_translations_test.moc"
