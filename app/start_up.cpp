#include "start_up.h"

#include <QMessageBox>
#include <QStringList>

#include "app/app_title.h"

namespace tarvexo {

std::unique_ptr<TfrmMain> StartMainWindow(const LoadedSettings& settings,
                                          CredentialStore* keyring) {
  auto window = std::make_unique<TfrmMain>(settings.Values, PosixConnectionFactory(),
                                           SystemLocalClock(), keyring);
  window->CentreOnScreen();
  window->show();
  if (!settings.Problems.empty()) ShowSettingsProblems(window.get(), settings);
  return window;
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
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace tarvexo
