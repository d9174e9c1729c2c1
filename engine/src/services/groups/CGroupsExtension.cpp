/*
 * Serves group set readers and writers, set membership notes and held-record queries over a
 * library's group store, and keeps a table of rule callbacks by library session and key. The group
 * calls turn the store they are given back into its CDatabase, then let GroupStore or a newly made
 * reader or writer do the work. The two callback calls share m_entries and sweep it with
 * DropClosed before they look anything up. Interface methods run their bodies inside
 * CEngineCall::Run and set a given out pointer to null before doing work that can fail.
 */
#include "engine/src/services/groups/CGroupsExtension.h"

#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupSetReader.h"
#include "engine/src/services/groups/CGroupSetWriter.h"
#include "engine/src/services/groups/CGroups.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

namespace {

// A null database and one of another class both fail the cast and give the same error. The session
// is set only on success.
HVServices::HVResult SessionOf(HVServices::IDatabase* database,
                               std::shared_ptr<CLibrarySession>& session) {
  auto* db = dynamic_cast<CDatabase*>(database);
  if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
  if (!db->Session().IsOpen())
    return CEngineCall::Fail(HVServices::kErrGeneric,
                             "The library " + db->Session().Path() + " is closed.");
  // The session must already belong to a shared_ptr, or shared_from_this throws. Entries keep only
  // a weak_ptr made from this one, so a registered callback does not hold the session in memory.
  session = db->Session().shared_from_this();
  return HVServices::kNoError;
}

// The database pointer is borrowed: the store's own reference keeps it alive, so use it only while
// the store is held.
HVServices::HVResult DatabaseOfStore(HVServices::IGroups* groups, CDatabase*& database) {
  auto* store = dynamic_cast<CGroups*>(groups);
  if (!store) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group store.");
  database = &store->Database();
  OZ::Store::Library* lib = nullptr;
  // The library pointer itself is dropped. The call is made for its result, so that a store whose
  // library cannot be had fails here, before a reader or writer is made.
  return database->Store(lib);
}

}  // namespace

CGroupsExtension::~CGroupsExtension() = default;

HVServices::HVResult CGroupsExtension::GetSetReader(HVServices::IGroups* groups,
                                                    Refloom::IGroupSetReader** reader) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!reader) return CEngineCall::Fail(HVServices::kErrNullParameter, "No reader out.");
    *reader = nullptr;
    CDatabase* db = nullptr;
    if (HVServices::HVResult rc = DatabaseOfStore(groups, db)) return rc;
    CGroupSetReader* made = nullptr;
    if (HVServices::HVResult rc = CGroupSetReader::Create(*db, made)) return rc;
    // This reference belongs to the caller, who has to release it.
    made->AddRef();
    *reader = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CGroupsExtension::GetSetWriter(HVServices::IGroups* groups,
                                                    Refloom::IGroupSetWriter** writer) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!writer) return CEngineCall::Fail(HVServices::kErrNullParameter, "No writer out.");
    *writer = nullptr;
    CDatabase* db = nullptr;
    if (HVServices::HVResult rc = DatabaseOfStore(groups, db)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = db->Store(lib)) return rc;
    // Tested before the writer is made, so a library that refuses writing gives its error here and
    // the out pointer stays null.
    if (HVServices::HVResult rc = CEngineCall::Result(lib->requireWritable())) return rc;
    CGroupSetWriter* made = CGroupSetWriter::Create(*db);
    made->AddRef();
    *writer = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CGroupsExtension::NoteSetMembership(HVServices::IGroups* groups,
                                                         const char* groupId) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    CDatabase* db = nullptr;
    if (HVServices::HVResult rc = DatabaseOfStore(groups, db)) return rc;
    std::int64_t id = 0;
    // Null and text that parseId refuses share one error; the id is used only once parsing has
    // succeeded.
    if (!groupId || !OZ::Groups::GroupStore::parseId(groupId, id))
      return CEngineCall::Fail(HVServices::kErrNoProperty, "There is no such group.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = db->Store(lib)) return rc;
    return CEngineCall::Result(OZ::Groups::GroupStore(*lib).noteSetMembership(id));
  });
}

// Narrows the given list to this library's records, asks heldByType about those with the type and
// the database's scope, and makes a new list of what it finds.
HVServices::HVResult CGroupsExtension::GetHeldRecords(HVServices::IGroups* groups,
                                                      std::int32_t type,
                                                      HVServices::IRecordList* within,
                                                      HVServices::IRecordList** held) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!held) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *held = nullptr;
    if (!within) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    CDatabase* db = nullptr;
    if (HVServices::HVResult rc = DatabaseOfStore(groups, db)) return rc;
    OZ::Store::RecordList list;
    if (HVServices::HVResult rc = CRecordList::ToNative(within, list)) return rc;
    std::vector<OZ::Store::RecNo> recnos;
    // A record number has a meaning only within its own library, so references from other
    // libraries are skipped, not refused. Of three references with two from this session, two
    // numbers go into the query.
    for (const OZ::Store::RecordRef& ref : list.items())
      if (db->Session().OwnsHandle(ref.db)) recnos.push_back(ref.recno);
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = db->Store(lib)) return rc;
    std::vector<OZ::Store::RecNo> found;
    if (HVServices::HVResult rc = CEngineCall::Result(
            OZ::Groups::GroupStore(*lib).heldByType(type, db->Scope(), recnos, found)))
      return rc;
    return db->MakeList(found, db->IsTrashView(), held);
  });
}

// An entry goes when its session has been destroyed, and also when the session still lives but is
// closed. The dropped entries die at the end of the function, when m_entries is whole again.
void CGroupsExtension::DropClosed() {
  // Moved out first: releasing a callback may call back into the engine.
  std::vector<Entry> dropped;
  std::erase_if(m_entries, [&](Entry& e) {
    auto session = e.session.lock();
    if (session && session->IsOpen()) return false;
    dropped.push_back(std::move(e));
    return true;
  });
}

// Adds, replaces or removes: a callback under a new key is appended, one under a known key takes
// the earlier one's place, and null removes the entry. Null for an unknown key succeeds and
// changes nothing.
HVServices::HVResult CGroupsExtension::RegisterRuleCallback(
    HVServices::IDatabase* database, const char* key,
    HVServices::IRuleCallback* callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    DropClosed();
    if (!key || !*key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No rule key.");
    std::shared_ptr<CLibrarySession> session;
    if (HVServices::HVResult rc = SessionOf(database, session)) return rc;
    Ovalith::CBasePtr<HVServices::IRuleCallback> keep(callback);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      // The session counts as well as the key, so two libraries can use the same key. Since a
      // match is changed in place, there is at most one entry for each pair.
      if (it->session.lock() == session && it->key == key) {
        if (keep) {
          std::swap(it->callback, keep);  // the earlier one is released on return
        } else {
          // Moved out before the erase, so that the callback is released on return and not while
          // the vector is closing the gap.
          keep = std::move(it->callback);
          // The erase makes the iterator invalid, so the loop has to be left at once.
          m_entries.erase(it);
        }
        return HVServices::kNoError;
      }
    }
    // A null callback is never stored, which is why GetRuleCallback can use an entry's callback
    // without testing it.
    if (keep) m_entries.push_back({session, key, std::move(keep)});
    return HVServices::kNoError;
  });
}

HVServices::HVResult CGroupsExtension::GetRuleCallback(
    HVServices::IDatabase* database, const char* key,
    HVServices::IRuleCallback** callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!callback) return CEngineCall::Fail(HVServices::kErrNullParameter, "No callback out.");
    *callback = nullptr;
    DropClosed();
    if (!key || !*key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No rule key.");
    std::shared_ptr<CLibrarySession> session;
    if (HVServices::HVResult rc = SessionOf(database, session)) return rc;
    for (const auto& e : m_entries) {
      if (e.session.lock() == session && e.key == key) {
        // With a reference of its own the caller can go on using the callback after the entry is
        // replaced or swept.
        e.callback->AddRef();
        *callback = e.callback.get();
        return HVServices::kNoError;
      }
    }
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             std::string("No rule is registered under ") + key + ".");
  });
}

}  // namespace ozcore
