// How the program shows its message boxes (the error box, the warning about
// malformed settings): modal to the whole application, and with the keyboard
// focus given back when they close.
#pragma once

class QMessageBox;

namespace tarvexo {

// Shows the box and returns once the user has closed it, with the box's
// result. Every window of the program is blocked meanwhile. Afterwards the
// window that was active (or, when none was, the box's owner) is activated
// again, so its control that had the focus has it again; with no window
// manager to do that, the focus would stay with the screen's root window.
int RunMessageBox(QMessageBox& box);

}  // namespace tarvexo
