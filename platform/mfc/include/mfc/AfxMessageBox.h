#pragma once

#include "pf/String.h"

// Button sets of a message box.
enum MessageBoxType : unsigned {
  MessageBoxOK = 0,
  MessageBoxOKCancel = 1,
  MessageBoxAbortRetryCancel = 2,
  MessageBoxYesNoCancel = 3,
  MessageBoxYesNo = 4,
  MessageBoxRetryCancel = 5,
};

// Results: 1000 plus the button's id. Any way of ending the alert other than
// a button gives Cancel.
enum MessageBoxResult : int {
  MessageBoxResultOK = 1001,
  MessageBoxResultCancel = 1002,
  MessageBoxResultAbort = 1003,
  MessageBoxResultRetry = 1004,
  MessageBoxResultYes = 1006,
  MessageBoxResultNo = 1007,
};

// A modal warning alert asked through the user agent. Text before the first
// two carriage returns is the message and the rest the informative text;
// button titles are the add-in's strings "OK", "Cancel", "Abort", "Retry",
// "Yes", "No".
int DoMessageBox(const pf::String& text, unsigned type);
int AfxMessageBox(const wchar_t* text, unsigned type = MessageBoxOK, unsigned helpId = 0);
// The text is the add-in's string with that id; the help id is not used.
int AfxMessageBox(unsigned textId, unsigned type = MessageBoxOK,
                  unsigned helpId = static_cast<unsigned>(-1));
