// The application title: the program file's name without its folder and
// without anything from its first dot on, every character after the first in
// lower case. It titles the error box.
#pragma once

#include <QString>

namespace tarvexo {

// The rule itself, for any program path ("/" and "\" both separate folders).
QString ApplicationTitleOf(const QString& programPath);

// The title of the running program, derived from its file's name.
QString ApplicationTitle();

}  // namespace tarvexo
