// Start-up around the main window: the window is created from the settings,
// centred and shown, and malformed settings are reported once.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "app/main_window.h"
#include "core/settings.h"

namespace tarvexo {

// Creates frmMain from the settings and the keyring (none when null, which
// must outlive the window), centres and shows it; when some values were
// malformed (and so replaced by their defaults) a warning box lists them
// before this returns. A batch file, when given, is then opened in the
// "群发短信" window over it.
std::unique_ptr<TfrmMain> StartMainWindow(const LoadedSettings& settings,
                                          CredentialStore* keyring = nullptr,
                                          const QString& batchFile = QString());

// The file named on the command line (sms-demo FILE.csv, as a file manager's
// "Open with" runs it), from the arguments Qt leaves after its own options:
// the first that is not an option, or the one after "--"; empty when there
// is none.
QString BatchFileArgument(const QStringList& arguments);

// The warning box about malformed settings.
void ShowSettingsProblems(QWidget* parent, const LoadedSettings& settings);

}  // namespace tarvexo
