#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "app/groups/CStandardGroupSet.h"

// A group set whose rows follow the groups pane's filter: the mask holds the
// ids of the groups whose labels contain the filter text, and the heading
// passes when any group does or its own label does.
class CFilteredGroupSet : public CStandardGroupSet {
 public:
  bool ForgetGroup(std::int64_t subPart, bool testOnly) override;
  bool RemoveGroup(std::int64_t subPart, bool testOnly) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  void end_set_items(std::vector<std::string>& members) override;

  void ComputeMask(const std::wstring& filter);
  bool AddToMask(std::int64_t subPart);
  bool RemoveFromMask(std::int64_t subPart);
  bool IsInMask(std::int64_t subPart);
  bool IsMaskEmpty(bool includeHeading) const;
  std::int64_t GetMaskCount(bool includeHeading) const;
  // Adds the sub-parts of the mask to out (-1 first for the heading).
  bool GetMask(std::set<std::int64_t>& out, bool includeHeading);

  // Whether text contains part, case and diacritics folded; an empty part is
  // in every text.
  static bool ContainsFolded(const std::wstring& text, const std::wstring& part);

 private:
  bool m_headingInMask = false;
  std::set<std::string> m_mask;  // group ids
};
