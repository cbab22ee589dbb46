// The application's report of a failure that leaves an event handler: a
// modal box titled with the application title, showing the failure's message
// with the full-stop rule, a stop icon and one OK button.
#pragma once

#include <exception>
#include <string_view>

#include "core/code_page.h"

class QWidget;

namespace tarvexo {

// Shows the box for a message in code-page bytes and returns once the user
// has closed it. Every window of the program is blocked meanwhile.
void ShowErrorBox(QWidget* parent, std::string_view message, const CodePage& codePage);

// The box for a caught failure: its whole message, every byte of it.
void ReportFailure(QWidget* parent, const std::exception& failure, const CodePage& codePage);

}  // namespace tarvexo
