/*
 * Pairs a copy of the term list infos with the database they came from, so that positions stay
 * steady while links are still looked up live.
 */
#pragma once

#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermLists.h"
#include "engine/src/storage/TermListTable.h"

namespace ozcore {

class CDatabase;

// A library's term lists, as they stood when asked for.
class CTermLists : public Ovalith::CBaseObject<Refloom::ITermLists> {
 public:
  static HVServices::HVResult Create(CDatabase* database, CTermLists** out);

  std::int16_t GetCount() noexcept override;
  HVServices::HVResult GetTermList(std::int16_t index, Refloom::ITermList** list) noexcept override;
  HVServices::HVResult GetLinkedTermList(HVServices::FieldID field,
                                         Refloom::ITermList** list) noexcept override;

 private:
  explicit CTermLists(CDatabase* database) : m_database(database) {}

  Ovalith::CBasePtr<CDatabase> m_database;
  // Filled once by Create and not changed afterwards, which keeps an index valid for the object's
  // whole life.
  std::vector<OZ::Store::TermListInfo> m_lists;
};

}  // namespace ozcore
