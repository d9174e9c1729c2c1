#pragma once

#include <string_view>

// Copies at most maxChars - 1 characters of text and a terminator into buffer.
inline void CopyErrorMessage(std::wstring_view text, wchar_t* buffer, unsigned maxChars) {
  if (buffer == nullptr || maxChars == 0) return;
  const std::size_t n = text.size() < maxChars - 1 ? text.size() : maxChars - 1;
  for (std::size_t i = 0; i < n; ++i)
    buffer[i] = text[i];
  buffer[n] = L'\0';
}
