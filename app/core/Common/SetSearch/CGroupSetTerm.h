#pragma once

#include <string>

#include "app/core/Common/SetSearch/CSetTerm.h"

namespace Common {

// The records of the groups of one group set of the library.
class CGroupSetTerm : public CSetTerm {
 public:
  explicit CGroupSetTerm(std::string groupSetId);

  bool get_content(std::wstring& content) const override;
  std::int32_t get_type() const override { return kGroupSet; }
  bool evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) override;
  bool build_xml(std::string& output) const override;

  const std::string& GetGroupSetId() const { return m_groupSetId; }

 private:
  std::string m_groupSetId;  // UTF-8
};

}  // namespace Common
