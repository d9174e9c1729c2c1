/*
 * Maps an exception's numeric code to a fixed English text, looked up afresh by both what() and
 * whatw().
 */
#include "foundation/CPHelpers2.0/CException.h"

namespace Ovalith::CP {

namespace {

const char* textFor(int32_t code) {
  switch (code) {
    case 0:
      return "Attempt to access a NULL pointer.";
    case 1:
      return "Memory is too low to complete the operation.";
    case 2:
      return "Buffer is too small to hold requested data.";
    case 3:
      return "Bad params were used.";
    default:
      // An unlisted code gives an empty string rather than null, which whatw() relies on when it
      // measures the text.
      return "";
  }
}

}  // namespace

CException::~CException() = default;

const char* CException::what() const noexcept {
  return textFor(m_code);
}

std::wstring CException::whatw() const {
  // The texts are plain ASCII, so each byte is one character.
  const char* text = textFor(m_code);
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace Ovalith::CP
