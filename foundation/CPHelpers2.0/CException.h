#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace Ovalith::CP {

// The one exception the foundation library throws: 0 a reference that cannot
// be produced, 1 low memory, 2 a buffer too small, 3 a bad argument.
class CException : public std::exception {
 public:
  explicit CException(int32_t code) noexcept : m_code(code) {}
  ~CException() override;

  const char* what() const noexcept override;
  std::wstring whatw() const;
  int32_t code() const noexcept { return m_code; }

 private:
  int32_t m_code;
};

}  // namespace Ovalith::CP
