/*
 * Turns a message type or a caller's titles into the buttons of an alert, and shows the alert with
 * them. Standard and Custom fill the slots from the front, and _display_alert reads them after
 * cutting the text in two with _split_message. The chosen code comes back through the result
 * reference, which is not written in every case, so callers give it a value beforehand.
 */
#include "app/core/Controllers/MessageTypeButtons.h"

#include <algorithm>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/String.h"

namespace Controller {

namespace {

// Informative texts of this many carriage returns or more scroll.
constexpr std::size_t kScrollingLines = 9;

}  // namespace

MessageTypeButtons MessageTypeButtons::Standard(std::int32_t messageType) {
  struct Set {
    const char* titles[3];
    std::int32_t codes[3];
  };
  static const Set kSets[] = {
      {{"OK", nullptr, nullptr}, {1, 0, 0}}, {{"OK", "Cancel", nullptr}, {1, 2, 0}},
      {{"Yes", "No", nullptr}, {6, 7, 0}},   {{"Yes", "No", "Cancel"}, {6, 7, 2}},
      {{"No", "Yes", nullptr}, {7, 6, 0}},   {{"Retry", "Cancel", nullptr}, {4, 2, 0}},
  };
  // Slot 0 is the plain OK set and doubles as the fallback, so 0, 6 or -1 all end there. Type 3
  // takes slot 3 and so gives the codes 6, 7 and 2.
  const Set& set = messageType >= 1 && messageType <= 5 ? kSets[messageType] : kSets[0];
  MessageTypeButtons b;
  for (int i = 0; i < 3; ++i) {
    if (!set.titles[i]) continue;
    b.title[i] = Common::wLocalString(set.titles[i]);
    b.code[i] = set.codes[i];
    b.present[i] = true;
  }
  return b;
}

MessageTypeButtons MessageTypeButtons::Custom(const std::vector<std::wstring>& titles) {
  MessageTypeButtons b;
  // Titles after the third are dropped; an empty list leaves every slot at its defaults.
  for (std::size_t i = 0; i < std::min<std::size_t>(titles.size(), 3); ++i) {
    b.title[i] = titles[i];
    b.code[i] = 1000 + static_cast<std::int32_t>(i);
    b.present[i] = true;
  }
  return b;
}

void _split_message(const std::wstring& text, std::wstring& message, std::wstring& informative) {
  message = text;
  informative.clear();
  // The whole text is searched for the carriage returns first: "a\n\nb\r\rc" splits into "a\n\nb"
  // and "c", although the line feeds come earlier.
  for (const wchar_t* pair : {L"\r\r", L"\n\n"}) {
    const std::size_t p = text.find(pair);
    if (p != std::wstring::npos) {
      message = text.substr(0, p);
      informative = text.substr(p + 2);
      return;
    }
  }
}

void _display_alert(const std::wstring& text, std::int32_t& result,
                    const MessageTypeButtons& buttons, std::int32_t style) {
  AlertContent content;
  _split_message(text, content.messageText, content.informativeText);
  content.style = style;
  // Line feeds do not count here, so a long text broken by them alone does not scroll.
  content.scrolling =
      static_cast<std::size_t>(std::count(content.informativeText.begin(),
                                          content.informativeText.end(), L'\r')) >= kScrollingLines;
  // The first button always; the others only when present with a title.
  content.buttons.push_back({buttons.title[0], buttons.code[0]});
  for (int i = 1; i < 3; ++i) {
    if (buttons.present[i] && !buttons.title[i].empty()) {
      content.buttons.push_back({buttons.title[i], buttons.code[i]});
    }
  }
  std::optional<std::int32_t> pressed;
  try {
    pressed = PresentAlert(content);
  } catch (...) {
    Common::LogCaught();
  }
  if (pressed) {
    result = *pressed;
  } else if (content.scrolling) {
    result = buttons.code[0];
  }
}

}  // namespace Controller
