/*
 * Defaults for terms that stand alone: they need no operands and refuse any offered, so a term
 * with operands must override both methods.
 */
#include "app/core/Common/SetSearch/CSetTerm.h"

namespace Common {

CSetTerm::~CSetTerm() = default;

std::int32_t CSetTerm::required_operand_count() const {
  return 0;
}

bool CSetTerm::set_operand(std::int32_t position, HVServices::IRecordList* list) {
  (void)position;
  (void)list;
  return false;
}

bool CSetTerm::make_xml_snippet(std::string& output) const {
  if (build_xml(output)) return true;
  output.clear();
  return false;
}

}  // namespace Common
