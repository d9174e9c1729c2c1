#include "app/core/Common/SetSearch/CBinaryOperatorTerm.h"

#include <stdexcept>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"

namespace Common {

namespace {

// A list of records that only its one holder can see, and that stands for no group (a
// group's changes are the library's): a change to it changes nothing anyone else has.
bool soleList(HVServices::IRecordList& list) {
  if (dynamic_cast<HVServices::IGroup*>(&list)) return false;
  list.AddRef();
  return list.Release() == 1;
}

}  // namespace

CBinaryOperatorTerm::CBinaryOperatorTerm(std::int32_t operatorId) : m_operatorId(operatorId) {}

const char* CBinaryOperatorTerm::TypeName(std::int32_t operatorId) {
  switch (operatorId) {
    case kAnd:
      return "and";
    case kOr:
      return "or";
    case kNot:
      return "not";
    default:
      throw std::invalid_argument("unknown set operator " + std::to_string(operatorId));
  }
}

bool CBinaryOperatorTerm::set_operand(std::int32_t position, HVServices::IRecordList* list) {
  if (position != 0 && position != 1) return false;
  m_operands[static_cast<std::size_t>(position)] = list;
  return true;
}

bool CBinaryOperatorTerm::get_content(std::wstring& content) const {
  content = std::to_wstring(m_operatorId);
  return true;
}

bool CBinaryOperatorTerm::evaluate(HVServices::IDatabase* library,
                                   HVServices::IRecordList** result) {
  if (!library || !result || !m_operands[0] || !m_operands[1]) return false;
  if (m_operatorId != kAnd && m_operatorId != kOr && m_operatorId != kNot) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> combined;
  if (soleList(*m_operands[0])) {
    // Combined in place: a copy of a group of a million records is megabytes, faulted in
    // anew for each search.
    combined = std::move(m_operands[0]);
  } else if (m_operands[0]->Copy(combined.Out()) != 0 || !combined) {
    return false;
  }
  HVServices::HVResult code = 0;
  switch (m_operatorId) {
    case kAnd:
      code = combined->Intersect(m_operands[1].get());
      break;
    case kOr:
      code = combined->Union(m_operands[1].get());
      break;
    default:
      code = combined->Difference(m_operands[1].get());
  }
  if (code != 0) return false;
  *result = combined.Detach();
  return true;
}

bool CBinaryOperatorTerm::build_xml(std::string& output) const {
  const char* type = TypeName(m_operatorId);
  output += "<operator type=\"";
  output += type;
  output += "\"/>";
  return true;
}

}  // namespace Common
