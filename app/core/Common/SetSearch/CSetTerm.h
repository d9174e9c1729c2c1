#pragma once

#include <cstdint>
#include <string>

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices

namespace Common {

// One node's term in a set search: a group, a group set, a search, a saved
// search or an operator over two operand lists.
class CSetTerm {
 public:
  enum Type : std::int32_t {
    kGroup = 0,
    kGroupSet = 1,
    kSearch = 2,
    kSavedSearch = 3,
    kOperator = 4,
  };

  CSetTerm() = default;
  virtual ~CSetTerm();
  CSetTerm(const CSetTerm&) = delete;
  CSetTerm& operator=(const CSetTerm&) = delete;

  virtual std::int32_t required_operand_count() const;
  // Holds the list (with a reference) as an operand; the base takes none.
  virtual bool set_operand(std::int32_t position, HVServices::IRecordList* list);
  virtual bool get_content(std::wstring& content) const = 0;
  virtual std::int32_t get_type() const = 0;
  // The records the term stands for, with a reference for the caller.
  virtual bool evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) = 0;
  // Appends the term's element of the "set_search" text.
  virtual bool build_xml(std::string& output) const = 0;

  // build_xml, emptying the whole output when it fails.
  bool make_xml_snippet(std::string& output) const;
};

}  // namespace Common
