// How the program shows its message boxes (the error box, the warning about
// malformed settings): modal to the whole application, wide enough for their
// caption, and with the keyboard focus given back when they close.
#pragma once

class QMessageBox;

namespace tarvexo {

// Shows the box and returns once the user has closed it, with the box's
// result. Every window of the program is blocked meanwhile. Afterwards the
// window that was active (or, when none was, the box's owner) is activated
// again, so its control that had the focus has it again; with no window
// manager to do that, the focus would stay with the screen's root window.
int RunMessageBox(QMessageBox& box);

// The narrowest the box may be for a window manager to show its whole
// caption: the caption in a bold title font, and beside it the window's icon
// and the title bar's buttons, each about as wide as the bar is high.
int CaptionWidth(const QMessageBox& box);

}  // namespace tarvexo
