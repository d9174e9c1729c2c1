#pragma once

#include <string>

#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/SetSearch/CSetTerm.h"

namespace Common {

// The records a search of the library finds.
class CSearchSpecTerm : public CSetTerm {
 public:
  explicit CSearchSpecTerm(const SearchSpec& spec);

  bool get_content(std::wstring& content) const override;
  std::int32_t get_type() const override { return kSearch; }
  bool evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) override;
  // "<search>" holding the whole storable form as text, so that it reads back
  // with its options and every term.
  bool build_xml(std::string& output) const override;

  const SearchSpec& GetSearchSpec() const { return m_spec; }

 private:
  SearchSpec m_spec;
};

}  // namespace Common
