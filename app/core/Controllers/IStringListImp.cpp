/*
 * Keeps copies of the strings pushed into it and hands them out by position, with failures logged
 * instead of thrown.
 */
#include "app/core/Controllers/IStringListImp.h"

#include "foundation/Common/CaughtFailure.h"

namespace HVServices {

IStringListImp* IStringListImp::CreateInstance() noexcept {
  try {
    return new IStringListImp();
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

void IStringListImp::push_back(const char* text) noexcept {
  try {
    // Null is stored as an empty string, so the count still grows by one.
    m_items.emplace_back(text ? text : "");
  } catch (...) {
    // Out of memory: nothing is appended.
    Common::LogCaughtOnce();
  }
}

std::uint32_t IStringListImp::size() noexcept {
  return static_cast<std::uint32_t>(m_items.size());
}

const char* IStringListImp::item(std::int32_t index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  // The pointer leads into the list's own storage; a later push_back may move it, so copy the text
  // before appending.
  return m_items[static_cast<std::size_t>(index)].c_str();
}

}  // namespace HVServices
