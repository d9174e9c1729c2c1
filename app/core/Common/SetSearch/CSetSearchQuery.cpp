#include "app/core/Common/SetSearch/CSetSearchQuery.h"

#include "app/core/Common/SetSearch/CBinaryOperatorTerm.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/XmlEscaping.h"

namespace Common {

namespace {

void appendGroupSet(std::string& out, std::size_t id, const std::string& groupId) {
  out += "<set id=\"" + std::to_string(id) + "\"><group>";
  pf::appendXmlEscaped(out, groupId);
  out += "</group></set>";
}

}  // namespace

CSetSearchQuery::CSetSearchQuery() = default;

CSetSearchQuery::~CSetSearchQuery() = default;

bool CSetSearchQuery::add_term(std::int32_t operatorId, const std::string& groupId) {
  try {
    m_items.push_back(Item{operatorId, groupId});
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CSetSearchQuery::get_term(std::int32_t position, std::int32_t& operatorId,
                               std::string& groupId) const {
  if (position < 0 || static_cast<std::size_t>(position) >= m_items.size()) return false;
  operatorId = m_items[static_cast<std::size_t>(position)].operatorId;
  groupId = m_items[static_cast<std::size_t>(position)].groupId;
  return true;
}

bool CSetSearchQuery::get_query(std::string& output) const {
  try {
    output += "<set_search><sets>";
    for (std::size_t k = 0; k < m_items.size(); ++k) {
      if (k == 0) {
        appendGroupSet(output, 0, m_items[0].groupId);
        continue;
      }
      const char* type = CBinaryOperatorTerm::TypeName(m_items[k].operatorId);
      output += "<set id=\"" + std::to_string(2 * k) + "\" subset=\"" + std::to_string(2 * k - 2) +
                " " + std::to_string(2 * k + 1) + "\"><operator type=\"" + type + "\"/></set>";
      appendGroupSet(output, 2 * k + 1, m_items[k].groupId);
    }
    output += "</sets></set_search>";
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

}  // namespace Common
