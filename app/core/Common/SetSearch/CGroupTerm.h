#pragma once

#include <string>

#include "app/core/Common/SetSearch/CSetTerm.h"

namespace Common {

// The records of one group of the library.
class CGroupTerm : public CSetTerm {
 public:
  explicit CGroupTerm(std::string groupId);

  bool get_content(std::wstring& content) const override;
  std::int32_t get_type() const override { return kGroup; }
  bool evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) override;
  bool build_xml(std::string& output) const override;

  const std::string& GetGroupId() const { return m_groupId; }

 private:
  std::string m_groupId;  // UTF-8
};

}  // namespace Common
