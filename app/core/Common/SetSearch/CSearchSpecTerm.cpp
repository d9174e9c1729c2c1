#include "app/core/Common/SetSearch/CSearchSpecTerm.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "pf/XmlEscaping.h"

namespace Common {

CSearchSpecTerm::CSearchSpecTerm(const SearchSpec& spec) : m_spec(spec) {}

bool CSearchSpecTerm::get_content(std::wstring& content) const {
  content.clear();
  return m_spec.make_xml_query(content);
}

bool CSearchSpecTerm::evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) {
  if (!library || !result) return false;
  std::string query;
  if (!m_spec.make_xml_query(query)) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> found;
  if (library->Search(query.c_str(), nullptr, found.Out()) != 0 || !found) return false;
  *result = found.Detach();
  return true;
}

bool CSearchSpecTerm::build_xml(std::string& output) const {
  std::string storable;
  if (!StorableSearchSpec(m_spec).make_storable_xml(storable)) return false;
  output += "<search>";
  pf::appendXmlEscaped(output, storable);
  output += "</search>";
  return true;
}

}  // namespace Common
