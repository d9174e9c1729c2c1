#include "app/core/Common/SetSearch/CGroupSetTerm.h"

#include <utility>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace Common {

CGroupSetTerm::CGroupSetTerm(std::string groupSetId) : m_groupSetId(std::move(groupSetId)) {}

bool CGroupSetTerm::get_content(std::wstring& content) const {
  std::optional<std::wstring> wide = pf::utf8ToWide(m_groupSetId);
  if (!wide) return false;
  content = std::move(*wide);
  return true;
}

bool CGroupSetTerm::evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) {
  if (!library || !result) return false;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (library->GetGroups(groups.Out()) != 0 || !groups) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (groups->GetGroupSetRecordList(m_groupSetId.c_str(), records.Out()) != 0 || !records)
    return false;
  *result = records.Detach();
  return true;
}

bool CGroupSetTerm::build_xml(std::string& output) const {
  output += "<groupset>";
  pf::appendXmlEscaped(output, m_groupSetId);
  output += "</groupset>";
  return true;
}

}  // namespace Common
