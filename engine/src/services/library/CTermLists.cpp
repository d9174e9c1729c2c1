/*
 * Takes a snapshot of a library's term lists and hands them out one at a time. Create reads the
 * infos from the store, and GetCount and GetTermList then serve from that copy alone, while
 * GetLinkedTermList goes back to the store on each call. Both ways of getting a list make a new
 * CTermList, with one reference for the caller.
 */
#include "engine/src/services/library/CTermLists.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CTermList.h"

#include "engine/src/services/library/CTermLists.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CTermList.h"
#include "engine/src/storage/Library.h"

namespace ozcore {

using HVServices::HVResult;

HVResult CTermLists::Create(CDatabase* database, CTermLists** out) {
  *out = nullptr;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = database->Store(lib)) return rc;
  auto* made = new CTermLists(database);
  // This reference is the one the caller receives. When reading the lists fails, Release gives it
  // up again and out stays null.
  made->AddRef();
  OZ::Store::TermListTable table(*lib);
  if (HVResult rc = CEngineCall::Result(table.lists(made->m_lists))) {
    made->Release();
    return rc;
  }
  *out = made;
  return HVServices::kNoError;
}

std::int16_t CTermLists::GetCount() noexcept {
  return static_cast<std::int16_t>(m_lists.size());
}

HVResult CTermLists::GetTermList(std::int16_t index, Refloom::ITermList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    // Positions count from 0: with 3 lists, 0 to 2 are good, while -1 and 3 fail with kErrMemory
    // and leave the result null.
    if (index < 0 || static_cast<std::size_t>(index) >= m_lists.size())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no term list at position " + std::to_string(index) + ".");
    CTermList* made = CTermList::Create(m_lists[static_cast<std::size_t>(index)]);
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

HVResult CTermLists::GetLinkedTermList(HVServices::FieldID field,
                                       Refloom::ITermList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    // The link is looked up in the library as it is now, so the answer may be a list that m_lists
    // does not hold.
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::TermListInfo info;
    OZ::Store::TermListTable table(*lib);
    if (HVResult rc = CEngineCall::Result(table.linkedTo(field, info))) return rc;
    CTermList* made = CTermList::Create(std::move(info));
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
