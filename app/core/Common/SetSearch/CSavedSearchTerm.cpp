#include "app/core/Common/SetSearch/CSavedSearchTerm.h"

#include "app/core/Common/Search/XmlEscape.h"
#include "foundation/Common/XmlEscaping.h"

namespace Common {

CSavedSearchTerm::CSavedSearchTerm(const Ovalith::CP::v20::CPath& path) : m_path(path) {}

bool CSavedSearchTerm::get_content(std::wstring& content) const {
  content = m_path.str();
  return true;
}

bool CSavedSearchTerm::evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) {
  (void)library;
  (void)result;
  return false;
}

bool CSavedSearchTerm::build_xml(std::string& output) const {
  if (m_path.empty()) return false;
  std::string utf8;
  if (!ToUtf8(m_path.str(), utf8)) return false;
  output += "<saved>";
  AppendXmlEscaped(output, utf8);
  output += "</saved>";
  return true;
}

}  // namespace Common
