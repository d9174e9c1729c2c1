/*
 * The wide-character twin of IStringListImp: it copies strings in and hands them out by position.
 */
#include "app/core/Controllers/IWideStringListImp.h"

#include "foundation/Common/CaughtFailure.h"

namespace HVServices {

IWideStringListImp* IWideStringListImp::CreateInstance() noexcept {
  try {
    return new IWideStringListImp();
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

void IWideStringListImp::push_back(const wchar_t* text) noexcept {
  try {
    // Null takes up a place as an empty string; if memory runs out, nothing is added and size
    // stays as it was.
    m_items.emplace_back(text ? text : L"");
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

std::uint32_t IWideStringListImp::size() noexcept {
  return static_cast<std::uint32_t>(m_items.size());
}

const wchar_t* IWideStringListImp::item(std::int32_t index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  // Points into the stored string, so it must not be used after the list is released or appended
  // to.
  return m_items[static_cast<std::size_t>(index)].c_str();
}

}  // namespace HVServices
