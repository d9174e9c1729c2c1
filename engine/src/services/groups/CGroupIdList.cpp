/*
 * Keeps strings in the order they were added and hands them out by index.
 */
#include "engine/src/services/groups/CGroupIdList.h"

namespace ozcore {

CGroupIdList* CGroupIdList::Create(std::vector<std::string> items) {
  return new CGroupIdList(std::move(items));
}

void CGroupIdList::push_back(const char* text) noexcept {
  try {
    m_items.emplace_back(text ? text : "");
  } catch (...) {
    // Out of memory: nothing is appended.
  }
}

std::uint32_t CGroupIdList::size() noexcept {
  return static_cast<std::uint32_t>(m_items.size());
}

// The pointer belongs to the list and holds only until the next push_back, which may move the
// strings. An index below 0 or past the end gives null.
const char* CGroupIdList::item(std::int32_t index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  return m_items[static_cast<std::size_t>(index)].c_str();
}

}  // namespace ozcore
