/*
 * Keeps its own copies of wide strings and serves them by index; a null text is stored as an empty
 * one.
 */
#include "engine/src/services/attachments/CWideTextList.h"

namespace ozcore {

CWideTextList* CWideTextList::Create(std::vector<std::wstring> items) {
  return new CWideTextList(std::move(items));
}

void CWideTextList::push_back(const wchar_t* text) noexcept {
  try {
    m_items.emplace_back(text ? text : L"");
  } catch (...) {
    // Out of memory: nothing is appended.
  }
}

std::uint32_t CWideTextList::size() noexcept {
  return static_cast<std::uint32_t>(m_items.size());
}

// The pointer leads into the list's own string, so a later push_back may invalidate it.
const wchar_t* CWideTextList::item(std::int32_t index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  return m_items[static_cast<std::size_t>(index)].c_str();
}

}  // namespace ozcore
