#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pf/FileInfo.h"

namespace Ovalith::CP::Private {

// Text as UTF-16 units for the platform's file-name calls: owned when built
// from wide text, only viewed when built from units or a name record.
class _UniCharZadedozod {
 public:
  explicit _UniCharZadedozod(const std::wstring& text);
  _UniCharZadedozod(const wchar_t* text, size_t length);
  explicit _UniCharZadedozod(const pf::FileNameRecord& record);
  _UniCharZadedozod(const char16_t* units, size_t count);
  virtual ~_UniCharZadedozod();

  _UniCharZadedozod(const _UniCharZadedozod&) = delete;
  _UniCharZadedozod& operator=(const _UniCharZadedozod&) = delete;

  void Init(const std::wstring& text);
  // Decodes the units; leaves `out` alone when there are none.
  void get_wstring(std::wstring& out) const;

  const char16_t* units() const { return m_units; }
  size_t length() const { return m_length; }

 private:
  std::unique_ptr<char16_t[]> m_buffer;
  const char16_t* m_units = nullptr;
  size_t m_length = 0;
};

}  // namespace Ovalith::CP::Private
