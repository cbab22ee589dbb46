// Start-up: presets from the settings file, and a malformed value reported
// once in a warning box while its default is used.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/main_window.h"
#include "app/start_up.h"
#include "core/defaults.h"
#include "settings/settings_file.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

// Each slot below opens the main window from settings read off disk, and a MessageBoxCloser counts
// the boxes it shows, so every check sees the boxes only through that count and the callback.
class StartUpTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;
  // Set apart from the saved value because qgetenv gives an empty array both for an unset variable
  // and for one set to empty, and cleanupTestCase must tell the two apart.
  bool hadConfigHome_ = false;
  QByteArray previousConfigHome_;

  // Makes any missing parent folders first, so paths with subfolders work; returns the full path,
  // or an empty QString when the file cannot be opened, which callers check with isEmpty.
  QString WriteSettings(const QString& relativePath, const QByteArray& contents) {
    const QString path = config_.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(contents);
    return path;
  }

 private slots:
  // The per-user settings folder points here while this class runs, and is
  // given back for whatever runs next. LoadSettings reads XDG_CONFIG_HOME on
  // every call.
  void initTestCase() {
    // Everything after this writes into the folder, so a failed creation stops the class here.
    QVERIFY(config_.isValid());
    hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    previousConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    // encodeName turns the path into the local 8-bit file-name encoding that environment variables
    // carry.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  }

  void cleanupTestCase() {
    if (hadConfigHome_)
      qputenv("XDG_CONFIG_HOME", previousConfigHome_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }

  // The file goes under Tarvexo/ in the redirected config home, so LoadSettings with no argument
  // finds it; comparing loaded.Path confirms that lookup.
  void presetsFromTheSettingsFile() {
    const QString path = WriteSettings(
        QStringLiteral("Tarvexo/sms-demo.ini"),
        "[General]\nPresetAccountName=ops@example.cn\nPresetPassword=654321\n"
        "PresetNumber=13900001111\nReadTimeout=2500\nMaxReplySize=1000\n");
    QVERIFY(!path.isEmpty());
    const LoadedSettings loaded = LoadSettings();
    QCOMPARE(QString::fromStdString(loaded.Path), path);
    QVERIFY(loaded.Problems.empty());

    const TfrmMain window(loaded.Values);
    QCOMPARE(Control<QLineEdit>(&window, "edtUserName")->text(), QStringLiteral("ops@example.cn"));
    QCOMPARE(Control<QLineEdit>(&window, "edtPassword")->text(), QStringLiteral("654321"));
    QCOMPARE(Control<QLineEdit>(&window, "edtTel")->text(), QStringLiteral("13900001111"));
    QCOMPARE(window.IdHTTP.ReadTimeout, 2500);
    // The u suffix gives the literal the unsigned type that QCOMPARE needs to match MaxReplySize.
    QCOMPARE(window.IdHTTP.MaxReplySize, 1000u);
  }

  // "soon" is not a number, so only ReadTimeout falls back to its default; PresetNumber from the
  // same file still reaches the phone box.
  void malformedValueIsReportedOnce() {
    const QString path = WriteSettings(QStringLiteral("malformed.ini"),
                                       "[General]\nReadTimeout=soon\nPresetNumber=13900002222\n");
    const LoadedSettings loaded = LoadSettingsFrom(path.toStdString());
    // The callback checks each box it closes, and Count afterwards proves there was exactly one.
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

  // A settings file that exists but cannot be read is reported in the same
  // box, and the window opens with every default.
  void unreadableSettingsFileIsReportedAndTheDefaultsUsed() {
    const QString path = config_.filePath(QStringLiteral("folder.ini"));
    // A folder under a settings file's name exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(path));
    const LoadedSettings loaded = LoadSettingsFrom(path.toStdString());
    const MessageBoxCloser closer([&](QMessageBox* box) {
      QCOMPARE(box->icon(), QMessageBox::Warning);
      QVERIFY(box->informativeText().contains(path + QStringLiteral(" cannot be read: it is a folder")));
    });
    const std::unique_ptr<TfrmMain> window = StartMainWindow(loaded);
    QCOMPARE(closer.Count(), 1);
    QVERIFY(window->isVisible());
    QCOMPARE(Control<QLineEdit>(window.get(), "edtTel")->text(), QString::fromLatin1(kDemoNumber));
  }

  void soundSettingsOpenNoBox() {
    const MessageBoxCloser closer;
    // Default values with every other member left empty give StartMainWindow nothing to report.
    const std::unique_ptr<TfrmMain> window = StartMainWindow({DefaultSettings(), {}, {}});
    // Gives any queued box time to appear before the count is read.
    QTest::qWait(30);
    QCOMPARE(closer.Count(), 0);
    QVERIFY(window->isVisible());
  }
};

WINDOW_TEST_CLASS(StartUpTest);

}  // namespace tarvexo::window_test

#include "start_up_test.moc"
