// Start-up: presets from the settings file, and a malformed value reported
// once in a warning box while its default is used.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/defaults.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/start_up.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

class StartUpTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;
  QString previousUserFolder_;

  QString WriteSettings(const QString& relativePath, const QByteArray& contents) {
    const QString path = config_.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(contents);
    return path;
  }

 private slots:
  // The per-user settings folder points here while this class runs. QSettings
  // reads it from the environment only once per process, so it is set
  // directly, and given back for whatever runs next.
  void initTestCase() {
    QVERIFY(config_.isValid());
    previousUserFolder_ =
        QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, "probe").fileName()).path();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
  }

  void cleanupTestCase() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, previousUserFolder_);
  }

  void presetsFromTheSettingsFile() {
    const QString path = WriteSettings(
        QStringLiteral("Tarvexo/sms-demo.ini"),
        "[General]\nPresetAccountName=ops@example.cn\nPresetPassword=654321\n"
        "PresetNumber=13900001111\nReadTimeout=2500\n");
    QVERIFY(!path.isEmpty());
    const LoadedSettings loaded = LoadSettings();
    QCOMPARE(QString::fromStdString(loaded.Path), path);
    QVERIFY(loaded.Problems.empty());

    const TfrmMain window(loaded.Values);
    QCOMPARE(Control<QLineEdit>(&window, "edtUserName")->text(), QStringLiteral("ops@example.cn"));
    QCOMPARE(Control<QLineEdit>(&window, "edtPassword")->text(), QStringLiteral("654321"));
    QCOMPARE(Control<QLineEdit>(&window, "edtTel")->text(), QStringLiteral("13900001111"));
    QCOMPARE(window.IdHTTP.ReadTimeout, 2500);
  }

  void malformedValueIsReportedOnce() {
    const QString path = WriteSettings(QStringLiteral("malformed.ini"),
                                       "[General]\nReadTimeout=soon\nPresetNumber=13900002222\n");
    const LoadedSettings loaded = LoadSettingsFrom(path.toStdString());
    const MessageBoxCloser closer([](QMessageBox* box) {
      QCOMPARE(box->icon(), QMessageBox::Warning);
      QVERIFY(box->informativeText().contains(QStringLiteral("ReadTimeout")));
    });
    const std::unique_ptr<TfrmMain> window = StartMainWindow(loaded);
    QCOMPARE(closer.Count(), 1);
    QVERIFY(window->isVisible());
    QCOMPARE(window->IdHTTP.ReadTimeout, kDefaultReadTimeoutMs);
    QCOMPARE(Control<QLineEdit>(window.get(), "edtTel")->text(), QStringLiteral("13900002222"));
  }

  void soundSettingsOpenNoBox() {
    const MessageBoxCloser closer;
    const std::unique_ptr<TfrmMain> window = StartMainWindow({DefaultSettings(), {}, {}});
    QTest::qWait(30);
    QCOMPARE(closer.Count(), 0);
    QVERIFY(window->isVisible());
  }
};

WINDOW_TEST_CLASS(StartUpTest);

}  // namespace tarvexo::window_test

#include "start_up_test.moc"
