#include "start_up.h"

#include <QMessageBox>
#include <QStringList>

#include "app/app_title.h"
#include "app/message_box.h"

namespace tarvexo {

std::unique_ptr<TfrmMain> StartMainWindow(const LoadedSettings& settings,
                                          CredentialStore* keyring, const QString& batchFile) {
  auto window = std::make_unique<TfrmMain>(settings.Values, PosixConnectionFactory(),
                                           SystemLocalClock(), keyring);
  window->CentreOnScreen();
  window->show();
  // A window manager activates a new window by itself; with none, the window
  // would take no keys until clicked. The first box in tab order then has the
  // focus. Where the window manager starts the window minimised, it is
  // activated when it is first restored.
  window->activateWindow();
  if (!settings.Problems.empty()) ShowSettingsProblems(window.get(), settings);
  if (!batchFile.isEmpty()) window->ShowBatch(batchFile);
  return window;
}

QString BatchFileArgument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--"))
      return i + 1 < arguments.size() ? arguments[i + 1] : QString();
    // Options Qt does not know were ignored before there was a file to open.
    if (!arguments[i].startsWith(QLatin1Char('-')) && !arguments[i].isEmpty()) return arguments[i];
  }
  return {};
}

void ShowSettingsProblems(QWidget* parent, const LoadedSettings& settings) {
  QStringList lines;
  for (const SettingsProblem& problem : settings.Problems)
    lines << QString::fromStdString(problem.WithFallback());
  QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                  QStringLiteral("Some settings could not be used:"), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("SettingsProblemsBox"));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(lines.join(u'\n'));
  RunMessageBox(box);
}

}  // namespace tarvexo
