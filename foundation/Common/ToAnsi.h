#pragma once

#include <string>
#include <string_view>

namespace Common {

// Text in code page 1252 (Windows Latin 1), for the code-page streams and files that older
// programs read. A character the code page has no byte for becomes "?" and the rest of the
// text is kept.
class ToAnsi {
 public:
  explicit ToAnsi(std::wstring_view text);

  const std::string& narrow() const { return m_narrow; }
  operator const std::string&() const { return m_narrow; }  // NOLINT(google-explicit-constructor)

 private:
  std::string m_narrow;
};

}  // namespace Common
