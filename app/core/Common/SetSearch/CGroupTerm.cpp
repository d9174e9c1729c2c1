#include "app/core/Common/SetSearch/CGroupTerm.h"

#include <utility>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace Common {

CGroupTerm::CGroupTerm(std::string groupId) : m_groupId(std::move(groupId)) {}

bool CGroupTerm::get_content(std::wstring& content) const {
  std::optional<std::wstring> wide = pf::utf8ToWide(m_groupId);
  if (!wide) return false;
  content = std::move(*wide);
  return true;
}

bool CGroupTerm::evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) {
  if (!library || !result) return false;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (library->GetGroups(groups.Out()) != 0 || !groups) return false;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (groups->GetGroup(m_groupId.c_str(), group.Out()) != 0 || !group) return false;
  // The group itself, not a copy: an operator reads it as bits, or copies it before
  // combining, and the whole search copies it when it is the result.
  *result = group.Detach();
  return true;
}

bool CGroupTerm::build_xml(std::string& output) const {
  output += "<group>";
  pf::appendXmlEscaped(output, m_groupId);
  output += "</group>";
  return true;
}

}  // namespace Common
