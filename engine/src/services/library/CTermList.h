#pragma once

#include "Ovalith/CBaseObject.h"
#include "Refloom/ITermList.h"
#include "engine/src/storage/TermListTable.h"

namespace ozcore {

// One term list: its name and how many terms it holds.
class CTermList : public Ovalith::CBaseObject<Refloom::ITermList> {
 public:
  static CTermList* Create(OZ::Store::TermListInfo info) { return new CTermList(std::move(info)); }

  HVServices::HVResult GetName(HVServices::IString** name) noexcept override;
  std::int64_t GetTermCount() noexcept override { return m_info.termCount; }

 private:
  explicit CTermList(OZ::Store::TermListInfo info) : m_info(std::move(info)) {}

  OZ::Store::TermListInfo m_info;
};

}  // namespace ozcore
