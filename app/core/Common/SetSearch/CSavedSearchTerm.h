#pragma once

#include <string>

#include "app/core/Common/SetSearch/CSetTerm.h"
#include "foundation/CPHelpers2.0/CPath.h"

namespace Common {

// A search saved in a file. Not evaluated: a tree that holds one fails.
class CSavedSearchTerm : public CSetTerm {
 public:
  explicit CSavedSearchTerm(const Ovalith::CP::v20::CPath& path);

  bool get_content(std::wstring& content) const override;
  std::int32_t get_type() const override { return kSavedSearch; }
  bool evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) override;
  // "<saved>" and the path, escaped; fails for an empty path.
  bool build_xml(std::string& output) const override;

  const Ovalith::CP::v20::CPath& GetPath() const { return m_path; }

 private:
  Ovalith::CP::v20::CPath m_path;
};

}  // namespace Common
