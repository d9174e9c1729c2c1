#pragma once

#include <string>
#include <vector>

namespace pf {

// A modal question put to the user agent: an alert, a panel, a modal window, session or
// sheet, a print dialog or a word-processor dialog. Texts are UTF-8.
struct Question {
  enum class Kind {
    Alert,
    OpenPanel,
    SavePanel,
    ModalWindow,
    ModalSession,
    Sheet,
    Print,
    WordDialog,
    // A modal run that waits with nothing able to arrive.
    Stalled,
  };
  struct Button {
    std::string title;
    long response = 0;
    std::string keyEquivalent;  // "\r" for the default button
    bool enabled = true;
  };

  Kind kind = Kind::Alert;
  std::string windowTitle;
  std::string nibName;
  std::string messageText;
  std::string informativeText;
  std::vector<Button> buttons;  // first is the default
  int style = 0;                // alert style: 0 warning, 1 informational, 2 critical
  bool hasAccessory = false;
  // Panels.
  std::string prompt;
  std::vector<std::string> allowedTypes;
  std::string directory;
  std::string nameFieldValue;
  // Open panels: what may be chosen.
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool allowsMultipleSelection = false;
  // Answers when nobody chooses: the default button's and cancel's responses.
  long defaultResponse = 1000;
  long cancelResponse = 0;

  // The response of the button with that title, or of the button with a Return key
  // equivalent when title is empty; nullptr when there is none.
  const Button* button(const std::string& title) const;
  const Button* returnButton() const;
  // One line naming the question, for logs and test failures.
  std::string describe() const;
};

const char* kindName(Question::Kind k);

}  // namespace pf
