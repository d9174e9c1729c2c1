#pragma once

// The display the add-in's dialogs are drawn on. The word processor shows the add-in's
// windows on its own display; here the add-in opens it at its first dialog, when the
// environment names a display server and the module as the word processor loads it asked
// for it (its tests drive the dialogs without one). The display module is loaded then, so
// a session without dialogs never loads the toolkit.
namespace CocoaDialogs {

// Called by the module's load entry: dialogs may open the display from now on.
void UseDisplayWhenPresent(bool use);
// Opens the display once, if it may and can; nothing when it is open or cannot be.
void OpenDialogDisplay();
// Closes it (the add-in unloads).
void CloseDialogDisplay();
// Whether the dialogs are drawn on a display.
bool DialogsAreShown();

}  // namespace CocoaDialogs
