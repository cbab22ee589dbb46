// Start-up around the main window: the window is created from the settings,
// centred and shown, and malformed settings are reported once.
#pragma once

#include <memory>

#include "app/main_window.h"
#include "core/settings.h"

namespace tarvexo {

// Creates frmMain from the settings and the keyring (none when null, which
// must outlive the window), centres and shows it; when some values were
// malformed (and so replaced by their defaults) a warning box lists them
// before this returns.
std::unique_ptr<TfrmMain> StartMainWindow(const LoadedSettings& settings,
                                          CredentialStore* keyring = nullptr);

// The warning box about malformed settings.
void ShowSettingsProblems(QWidget* parent, const LoadedSettings& settings);

}  // namespace tarvexo
