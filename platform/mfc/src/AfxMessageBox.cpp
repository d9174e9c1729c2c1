/*
 * Puts a question to the current user agent and turns the answer into a message box result. The
 * AfxMessageBox overloads reduce a string id or wide text to a pf::String for DoMessageBox, which
 * picks the buttons by type, asks, and maps the response back by button position.
 */
#include "mfc/AfxMessageBox.h"

#include <string>
#include <vector>

#include "mfc/CAddinStringTable.h"
#include "pf/UserAgent.h"
#include "platform/mfc/src/TextCodec.h"

namespace {

struct ButtonSpec {
  const char* key;
  int result;
};

// The whole value is compared, so a type equal to none of the cases gets a single OK button.
std::vector<ButtonSpec> ButtonsOf(unsigned type) {
  switch (type) {
    case MessageBoxOKCancel:
      return {{"OK", MessageBoxResultOK}, {"Cancel", MessageBoxResultCancel}};
    case MessageBoxAbortRetryCancel:
      return {{"Abort", MessageBoxResultAbort},
              {"Retry", MessageBoxResultRetry},
              {"Cancel", MessageBoxResultCancel}};
    case MessageBoxYesNoCancel:
      return {{"Yes", MessageBoxResultYes},
              {"No", MessageBoxResultNo},
              {"Cancel", MessageBoxResultCancel}};
    case MessageBoxYesNo:
      return {{"Yes", MessageBoxResultYes}, {"No", MessageBoxResultNo}};
    case MessageBoxRetryCancel:
      return {{"Retry", MessageBoxResultRetry}, {"Cancel", MessageBoxResultCancel}};
    default:
      return {{"OK", MessageBoxResultOK}};
  }
}

// Without a table entry the key itself becomes the title.
std::string Title(const char* key) {
  std::wstring text;
  if (!CAddinStringTable::Find(key, &text)) return key;
  return TextCodec::ToUtf8(text);
}

}  // namespace

int DoMessageBox(const pf::String& text, unsigned type) {
  const std::string all = text.displayUtf8();
  pf::Question question;
  question.kind = pf::Question::Kind::Alert;
  question.style = 0;  // warning
  // Only the first pair of carriage returns splits: "A\r\rB" gives message A and informative text
  // B, the + 2 skipping the pair.
  const std::size_t split = all.find("\r\r");
  if (split == std::string::npos) {
    question.messageText = all;
  } else {
    question.messageText = all.substr(0, split);
    question.informativeText = all.substr(split + 2);
  }
  const std::vector<ButtonSpec> buttons = ButtonsOf(type);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    pf::Question::Button button;
    button.title = Title(buttons[i].key);
    // Responses run consecutively in list order, so the second button answers with the base + 1
    // and becomes index 1 below.
    button.response = pf::AlertFirstButtonReturn + static_cast<long>(i);
    // One character appended: gcc 12 at -O2 sees a false overlap (or overflow) in the
    // inlined copy of a one-character literal.
    if (i == 0) button.keyEquivalent.push_back('\r');
    question.buttons.push_back(button);
  }
  question.defaultResponse = pf::AlertFirstButtonReturn;
  question.cancelResponse = MessageBoxResultCancel;
  const pf::Answer answer = pf::UserAgent::current().ask(question);
  const long index = answer.response - pf::AlertFirstButtonReturn;
  // An abort or a response outside the list returns Cancel, even for types without a Cancel button
  // such as MessageBoxYesNo.
  if (answer.abort || index < 0 || index >= static_cast<long>(buttons.size()))
    return MessageBoxResultCancel;
  return buttons[static_cast<std::size_t>(index)].result;
}

int AfxMessageBox(const wchar_t* text, unsigned type, unsigned) {
  // Null becomes empty text, since a wstring must not be built from a null pointer.
  const std::wstring wide = text == nullptr ? std::wstring() : std::wstring(text);
  return DoMessageBox(pf::String::fromUtf8(TextCodec::ToUtf8(wide)).value_or(pf::String()), type);
}

int AfxMessageBox(unsigned textId, unsigned type, unsigned) {
  std::wstring text;
  (void)CAddinStringTable::Find(textId, &text);
  return AfxMessageBox(text.c_str(), type, 0);
}
