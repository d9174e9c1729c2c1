#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Controller {

// The buttons of one controller alert: up to three titles and the result code
// of each. Button i, counted from the first, returns code i.
class MessageTypeButtons {
 public:
  // The standard set of a message type, titles localized: 1 OK/Cancel (1, 2),
  // 2 Yes/No (6, 7), 3 Yes/No/Cancel (6, 7, 2), 4 No/Yes (7, 6), 5 Retry/Cancel
  // (4, 2), anything else OK (1).
  static MessageTypeButtons Standard(std::int32_t messageType);
  // The caller's titles as given, at most three, returning 1000, 1001, 1002.
  static MessageTypeButtons Custom(const std::vector<std::wstring>& titles);

  std::int32_t code[3] = {0, 0, 0};
  std::wstring title[3];
  bool present[3] = {false, false, false};
};

// Splits an alert text into message and informative text at the first two
// consecutive carriage returns, else at the first two consecutive line feeds.
void _split_message(const std::wstring& text, std::wstring& message, std::wstring& informative);

// Shows an alert. The result receives the pressed button's code; when the alert
// cannot be made it is left alone (the scrolling form gives the first code).
void _display_alert(const std::wstring& text, std::int32_t& result,
                    const MessageTypeButtons& buttons, std::int32_t style);

}  // namespace Controller
