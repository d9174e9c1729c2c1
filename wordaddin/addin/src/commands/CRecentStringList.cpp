/*
 * Keeps a fixed number of text slots with the latest entry first, and saves them in the profile
 * under the list's key. Unused slots are empty strings; they are left out when writing and filled
 * in again when reading, so the slot count stays constant.
 */
#include "wordaddin/addin/src/commands/CRecentStringList.h"

#include <algorithm>
#include <string>

#include "formats/wt/ProfileValues.h"

namespace WT {

CRecentStringList::CRecentStringList(const CString& key, const CString& entryFormat, int capacity)
    : key_(key),
      entryFormat_(entryFormat),
      entries_(static_cast<std::size_t>(std::max(capacity, 0))) {}

void CRecentStringList::Add(const CString& text) {
  const int capacity = GetSize();
  if (capacity == 0) return;
  if (capacity >= 2) {
    // The last entry is not searched: the shift drops it anyway, so nothing is listed twice.
    int found = capacity - 1;
    for (int i = 0; i < capacity - 1; ++i)
      if (entries_[static_cast<std::size_t>(i)] == text) {
        found = i;
        break;
      }
    // With slots A, B, C, D, adding C gives C, A, B, D, while adding E gives E, A, B, C.
    for (int i = found; i > 0; --i)
      entries_[static_cast<std::size_t>(i)] = entries_[static_cast<std::size_t>(i - 1)];
  }
  entries_[0] = text;
}

void CRecentStringList::Remove(int index) {
  if (index < 0 || index >= GetSize()) return;
  entries_.erase(entries_.begin() + index);
  entries_.emplace_back();
}

void CRecentStringList::WriteList() {
  std::vector<std::wstring> list;
  for (const CString& entry : entries_)
    if (!entry.IsEmpty()) list.emplace_back(entry.View());
  (void)Refloom::WriteProfile(std::wstring(key_.View()).c_str(), list);
}

void CRecentStringList::ReadList() {
  std::vector<std::wstring> list;
  // A failed read leaves the entries as they were; a good one replaces every slot and ignores
  // stored strings beyond the capacity.
  if (!Refloom::ReadProfile(std::wstring(key_.View()).c_str(), list)) return;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    entries_[i] = i < list.size() ? CString(std::wstring_view(list[i])) : CString();
}

}  // namespace WT
