/*
 * Writes group sets in two ways. RemoveSet and WriteSet go to the store within the call, while
 * AddEntry only queues a list entry in memory, and Commit passes the queue on in one write.
 * Entries queued but never committed are lost with the object. The two paths do not check each
 * other: removing a set does not take its queued entry out.
 */
#include "engine/src/services/groups/CGroupSetWriter.h"

#include "HVServices/IStringList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/storage/Library.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Groups::GroupStore;

CGroupSetWriter* CGroupSetWriter::Create(CDatabase& database) {
  return new CGroupSetWriter(database);
}

CGroupSetWriter::CGroupSetWriter(CDatabase& database) : m_database(&database) {}

HVResult CGroupSetWriter::RemoveSet(const char* setId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    return CEngineCall::Result(GroupStore(*lib).removeSet(setId));
  });
}

HVResult CGroupSetWriter::WriteSet(const char* setId, const char* name, std::int32_t /*flag*/,
                                   HVServices::IStringList* groupIds,
                                   bool /*nameChanged*/) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // An empty id is refused, as no id is made up here, but an empty name is accepted.
    if (!setId || !*setId || !name)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id or name.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::int64_t> groups;
    // A null list writes the set with no groups. Null or unreadable ids are skipped without an
    // error, so "4", "x", "9" stores 4 and 9.
    for (std::uint32_t i = 0; groupIds && i < groupIds->size(); ++i) {
      const char* text = groupIds->item(static_cast<std::int32_t>(i));
      std::int64_t id = 0;
      if (text && GroupStore::parseId(text, id)) groups.push_back(id);
    }
    // The name is written whether or not it changed: the caller holds the
    // set's whole state, and nothing reads the flag until sync tracks sets.
    return CEngineCall::Result(GroupStore(*lib).writeSet(setId, name, groups));
  });
}

HVResult CGroupSetWriter::AddEntry(const char* setId, bool collapsed) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!setId || !*setId)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    const std::string id(setId);
    // One tab, carriage return or line feed anywhere in the id refuses the entry, and the entries
    // queued before it stay as they were.
    if (id.find_first_of("\t\r\n") != std::string::npos)
      return CEngineCall::Fail(HVServices::kErrMemory, "A set id holds a line break.");
    m_entries.push_back({id, collapsed});
    return HVServices::kNoError;
  });
}

HVResult CGroupSetWriter::Commit() noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).writeSetList(m_entries))) return rc;
    // Reached only after a successful write, so a failed Commit keeps its entries for another try.
    // Afterwards the next Commit passes on only what was added since.
    m_entries.clear();
    return HVServices::kNoError;
  });
}

HVResult CGroupSetWriter::SetFlushCallback(Refloom::IGroupSetListFlush* callback) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    // The library pointer is not used further; the call is made so that a library that cannot be
    // had fails here, before the session is touched.
    if (HVResult rc = m_database->Store(lib)) return rc;
    m_database->Session().SetSetListFlush(callback);
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
