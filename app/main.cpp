// sms-demo: the window of the SMS gateway demonstration.
//
// Its one argument of its own is a batch file, opened in the "群发短信"
// window over the main window (sms-demo FILE.csv, as a file manager's "Open
// with" runs it). Qt's standard ones work as in any Qt program (-platform,
// -geometry, -style, ...), and a request to start maximised or minimised
// comes the usual way on X11: the session manager or the window manager
// applies it to the window. Qt's own texts follow the desktop's language.
#include <QApplication>

#include <exception>

#include "app/app_icon.h"
#include "app/qt_translations.h"
#include "app/start_up.h"
#include "keyring/credential_store.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(tarvexo::ApplicationIcon());
  const auto qtTexts = tarvexo::LoadQtTranslations(QLocale());

  tarvexo::LoadedSettings settings;
  try {
    settings = tarvexo::LoadSettings();
  } catch (const std::exception& failure) {
    settings.Values = tarvexo::DefaultSettings();
    settings.Problems.push_back({failure.what(), tarvexo::kBuiltInDefaults});
  }
  // The password box may come from the desktop's keyring; the keyring
  // outlives the window.
  const auto keyring = tarvexo::OpenKeyring();
  const auto frmMain = tarvexo::StartMainWindow(
      settings, keyring.get(), tarvexo::BatchFileArgument(QCoreApplication::arguments()));
  return QApplication::exec();
}
