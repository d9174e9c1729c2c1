/*
 * Holds the filter mask of a group set as group ids, so that an entry still names the same group
 * when rows move. ComputeMask rebuilds it from the labels, and removal, deletion and a new member
 * list trim it afterwards. Rows are turned into ids on the way in and back into rows in GetMask. A
 * group that joins later is not in the mask until ComputeMask or AddToMask puts it there.
 */
#include "app/groups/CFilteredGroupSet.h"

#include <algorithm>

#include "app/core/Common/Text/FoldCharCaseAndDiacritics.h"
#include "foundation/Common/CaughtFailure.h"

bool CFilteredGroupSet::ContainsFolded(const std::wstring& text, const std::wstring& part) {
  if (part.empty()) return true;
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     stl_extensions::FoldCharCaseAndDiacritics) != text.end();
}

void CFilteredGroupSet::ComputeMask(const std::wstring& filter) {
  m_mask.clear();
  m_headingInMask = false;
  const std::int64_t count = GetCount();
  for (std::int64_t row = 0; row < count; ++row) {
    std::wstring label;
    if (!GetLabel(row, label)) continue;
    std::string id;
    // An empty filter matches any label, so it lets in each row that has both a label and an id.
    if (ContainsFolded(label, filter) && get_group_id(row, id)) m_mask.insert(id);
  }
  if (!m_mask.empty()) {
    m_headingInMask = true;
  } else {
    std::wstring heading;
    m_headingInMask = GetLabel(kHeading, heading) && ContainsFolded(heading, filter);
  }
}

bool CFilteredGroupSet::AddToMask(std::int64_t subPart) {
  if (subPart == kHeading) {
    m_headingInMask = true;
    return true;
  }
  std::string id;
  if (!get_group_id(subPart, id)) return false;
  m_mask.insert(id);
  return true;
}

bool CFilteredGroupSet::RemoveFromMask(std::int64_t subPart) {
  if (subPart == kHeading) {
    m_headingInMask = false;
    return true;
  }
  std::string id;
  if (get_group_id(subPart, id)) m_mask.erase(id);
  // A row without an id also returns true, since there is nothing to take out; AddToMask returns
  // false for it.
  return true;
}

bool CFilteredGroupSet::IsInMask(std::int64_t subPart) {
  if (subPart == kHeading) return m_headingInMask;
  std::string id;
  return get_group_id(subPart, id) && m_mask.contains(id);
}

bool CFilteredGroupSet::IsMaskEmpty(bool includeHeading) const {
  return m_mask.empty() && !(includeHeading && m_headingInMask);
}

std::int64_t CFilteredGroupSet::GetMaskCount(bool includeHeading) const {
  if (!m_mask.empty()) return static_cast<std::int64_t>(m_mask.size()) + (includeHeading ? 1 : 0);
  return includeHeading && m_headingInMask ? 1 : 0;
}

// The set is not cleared first, and after a failure it may hold part of the rows.
bool CFilteredGroupSet::GetMask(std::set<std::int64_t>& out, bool includeHeading) {
  try {
    if (includeHeading && m_headingInMask) out.insert(kHeading);
    for (const std::string& id : m_mask)
      out.insert(GetSubPartFromID(id));
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CFilteredGroupSet::ForgetGroup(std::int64_t subPart, bool testOnly) {
  if (!testOnly) RemoveFromMask(subPart);
  return CStandardGroupSet::ForgetGroup(subPart, testOnly);
}

bool CFilteredGroupSet::RemoveGroup(std::int64_t subPart, bool testOnly) {
  // Done before the base class removes the group, while the row can still be turned into its id. A
  // test run leaves the mask alone.
  if (!testOnly) RemoveFromMask(subPart);
  return CStandardGroupSet::RemoveGroup(subPart, testOnly);
}

void CFilteredGroupSet::OnGroupDeleted(const char* groupId, bool flag) {
  if (groupId) m_mask.erase(groupId);
  CStandardGroupSet::OnGroupDeleted(groupId, flag);
}

void CFilteredGroupSet::end_set_items(std::vector<std::string>& members) {
  // The base class goes first because it may still change the list that the mask is checked
  // against.
  CStandardGroupSet::end_set_items(members);
  // Ids that left the set leave the mask.
  std::erase_if(m_mask, [&](const std::string& id) {
    return std::find(members.begin(), members.end(), id) == members.end();
  });
}
