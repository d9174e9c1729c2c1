/*
 * Manages the set of term lists in one library: it creates, deletes, counts and finds them, by
 * position, by name or by linked field. Each call asks the database for its library and reads the
 * table afresh, so nothing is cached between calls. The calls that find a list pass its stored id
 * to Hand, which wraps it in a new CTermList for the caller.
 */
#include "engine/src/services/terms/CTermLists.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/terms/CTermList.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::TextCodec;

namespace {

// Refuses a null or empty name before the library is touched. Other names are converted to UTF-8
// and passed on untrimmed.
HVResult termListName(const wchar_t* name, std::string& out) {
  if (!name || !*name)
    return CEngineCall::Fail(HVServices::kErrNullParameter, "A term list needs a name.");
  out = TextCodec::toUtf8(name);
  return HVServices::kNoError;
}

}  // namespace

// The caller receives one reference and must release it. The out pointer is written without a
// test, so it must not be null.
HVResult CTermLists::Create(CDatabase* database, CReferenceTypeService* types, CTermLists** out) {
  *out = nullptr;
  OZ::Store::Library* lib = nullptr;
  // The library itself is not used here. Asking for it makes the call fail at once if the database
  // cannot supply one, before an object is made.
  if (HVResult rc = database->Store(lib)) return rc;
  auto* made = new CTermLists(database, types);
  made->AddRef();
  *out = made;
  return HVServices::kNoError;
}

// Makes a new object at each call, so two requests for one list give two objects with separate row
// caches. Only the id is taken from info. The reference added here belongs to the caller.
HVResult CTermLists::Hand(const OZ::Store::TermListInfo& info, Refloom::ITermList** list) {
  CTermList* made = CTermList::Create(m_database.get(), m_types, info.id);
  made->AddRef();
  *list = made;
  return HVServices::kNoError;
}

// The last parameter is ignored. The new list is not returned; a caller gets it through
// FindTermList.
HVResult CTermLists::CreateTermList(const wchar_t* name, bool journalList, std::int32_t) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::string utf8;
    if (HVResult rc = termListName(name, utf8)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // Required by the store call, then dropped.
    std::int64_t id = 0;
    return CEngineCall::Result(OZ::Store::TermListTable(*lib).create(
        utf8, journalList ? OZ::Store::TermKind::kJournals : OZ::Store::TermKind::kPlain, id));
  });
}

HVResult CTermLists::DeleteTermList(const wchar_t* name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::string utf8;
    if (HVResult rc = termListName(name, utf8)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::TermListTable table(*lib);
    OZ::Store::TermListInfo info;
    // The table removes by id, so the name is looked up first; a failed lookup ends the call with
    // its own code.
    if (HVResult rc = CEngineCall::Result(table.byName(utf8, info))) return rc;
    return CEngineCall::Result(table.remove(info.id));
  });
}

std::int16_t CTermLists::GetCount() noexcept {
  std::int16_t count = 0;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<OZ::Store::TermListInfo> lists;
    if (HVResult rc = CEngineCall::Result(OZ::Store::TermListTable(*lib).lists(lists))) return rc;
    // Capped to fit the 16-bit result: 40000 lists would be reported as 32767 instead of wrapping
    // to a negative number.
    count = static_cast<std::int16_t>(std::min<std::size_t>(lists.size(), INT16_MAX));
    return HVServices::kNoError;
  });
  return count;
}

// Positions follow the order in which the table returns the lists at this moment. Creating or
// deleting a list may shift them, so a position should not be kept across such a change.
HVResult CTermLists::GetTermList(std::int16_t index, Refloom::ITermList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<OZ::Store::TermListInfo> lists;
    if (HVResult rc = CEngineCall::Result(OZ::Store::TermListTable(*lib).lists(lists))) return rc;
    // The negative test comes first, as the index is then cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= lists.size())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no term list at position " + std::to_string(index) + ".");
    return Hand(lists[static_cast<std::size_t>(index)], list);
  });
}

HVResult CTermLists::FindTermList(const wchar_t* name, Refloom::ITermList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    std::string utf8;
    if (HVResult rc = termListName(name, utf8)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::TermListInfo info;
    if (HVResult rc = CEngineCall::Result(OZ::Store::TermListTable(*lib).byName(utf8, info)))
      return rc;
    return Hand(info, list);
  });
}

// Goes from a field to the list that serves it. If the lookup fails, its code is returned and the
// list pointer stays null.
HVResult CTermLists::GetLinkedTermList(HVServices::FieldID field,
                                       Refloom::ITermList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::TermListInfo info;
    if (HVResult rc = CEngineCall::Result(OZ::Store::TermListTable(*lib).linkedTo(field, info)))
      return rc;
    return Hand(info, list);
  });
}

// CTermList::GetLinkedFields caps its output at the same constant, so an array of this size is
// large enough for it.
std::int16_t CTermLists::GetMaxLinkedFields() noexcept {
  // Every stored field could serve one list.
  return static_cast<std::int16_t>(OZ::Store::Fields::kStoredCount);
}

// Needs no list, because the field alone identifies the link.
HVResult CTermLists::UnlinkField(std::int32_t field) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    return CEngineCall::Result(OZ::Store::TermListTable(*lib).unlink(field));
  });
}

}  // namespace ozcore
