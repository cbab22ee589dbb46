// The settings file: an INI file in the per-user configuration folder, read
// through QSettings (Qt Core only). The window, sms-send and sms-journal read
// it alike; nothing is ever written back.
#pragma once

#include <string>

#include "core/settings.h"

namespace tarvexo {

// The standard per-user file (QSettings, INI format, user scope).
LoadedSettings LoadSettings();
// A file that does not exist gives the defaults and no problem; anything else
// that is not a readable regular file gives the defaults and one problem.
LoadedSettings LoadSettingsFrom(const std::string& iniPath);

}  // namespace tarvexo
