#include "app/core/Common/SetSearch/CSavedSearchTerm.h"

#include "pf/XmlEscaping.h"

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
  if (m_path.copy_ansi_item_checked(Ovalith::CP::v20::CPath::item_path, utf8,
                                    Ovalith::CP::enc_utf8) != Ovalith::CP::conversion_status::ok)
    return false;
  output += "<saved>";
  pf::appendXmlEscaped(output, utf8);
  output += "</saved>";
  return true;
}

}  // namespace Common
