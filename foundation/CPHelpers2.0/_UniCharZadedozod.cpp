#include "foundation/CPHelpers2.0/_UniCharZadedozod.h"

#include <algorithm>

#include "foundation/CPHelpers2.0/CPStringPrivate.h"

namespace Ovalith::CP::Private {

_UniCharZadedozod::_UniCharZadedozod(const std::wstring& text) {
  Init(text);
}

_UniCharZadedozod::_UniCharZadedozod(const wchar_t* text, size_t length) {
  Init(text ? std::wstring(text, length) : std::wstring());
}

_UniCharZadedozod::_UniCharZadedozod(const pf::FileNameRecord& record)
    : m_units(record.unicode), m_length(std::min<size_t>(record.length, 255)) {}

_UniCharZadedozod::_UniCharZadedozod(const char16_t* units, size_t count)
    : m_units(units), m_length(units ? count : 0) {}

_UniCharZadedozod::~_UniCharZadedozod() = default;

void _UniCharZadedozod::Init(const std::wstring& text) {
  const std::optional<pf::String> s = _wstring_to_cfstring(text);
  const std::u16string units = s ? s->units() : std::u16string();
  m_buffer = std::make_unique<char16_t[]>(units.size() + 1);
  std::copy(units.begin(), units.end(), m_buffer.get());
  m_buffer[units.size()] = u'\0';
  m_units = m_buffer.get();
  m_length = units.size();
}

void _UniCharZadedozod::get_wstring(std::wstring& out) const {
  if (!m_units || m_length == 0) return;
  _cfstring_to_wstring(pf::String::fromUtf16(m_units, m_length), out);
}

}  // namespace Ovalith::CP::Private
