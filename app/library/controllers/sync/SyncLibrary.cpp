#include "app/library/controllers/sync/SyncLibrary.h"

#include <charconv>

#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "pf/TextConversion.h"

namespace {

using Sync = Refloom::IDatabaseSync;

// A local identity to look tracked items up by.
class SyncLibraryItemId : public Ovalith::CBaseObject<Sync::ISyncItemID> {
 public:
  SyncLibraryItemId(std::uint32_t kind, std::uint64_t id, std::wstring id2)
      : m_kind(kind), m_id(id), m_id2(std::move(id2)) {}
  std::uint32_t GetType() noexcept override { return m_kind; }
  std::uint64_t GetID() noexcept override { return m_id; }
  const wchar_t* GetID2() noexcept override { return m_id2.c_str(); }

 private:
  std::uint32_t m_kind;
  std::uint64_t m_id;
  std::wstring m_id2;
};

std::uint32_t syncLibraryStatus(const SyncLibrary::ItemPtr& item) {
  std::uint32_t status = 0;
  if (item)
    (void)item->Get(nullptr, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
  return status;
}

}  // namespace

SyncLibrary::SyncLibrary(CLibraryCoreController& controller, Sender send)
    : m_controller(controller), m_send(std::move(send)) {}

std::int64_t SyncLibrary::Send(std::int64_t code, Controller::ParameterVector* params) const {
  return m_send ? m_send(code, params) : 0;
}

bool SyncLibrary::Database(DatabasePtr& database) const {
  return m_controller.send_get_user_database(database) && database;
}

bool SyncLibrary::Tracking(SyncPtr& sync) const {
  return m_controller.get_database_sync(sync);
}

bool SyncLibrary::Groups(GroupsPtr& groups) const {
  DatabasePtr db;
  return Database(db) && db->GetGroups(groups.Out()) == 0 && groups;
}

bool SyncLibrary::Property(std::int32_t propertyId, std::string& value) const {
  return m_controller.send_get_database_property(propertyId, value);
}

bool SyncLibrary::SetProperty(std::int32_t propertyId, const std::string& value) const {
  return m_controller.send_set_database_property(propertyId, value);
}

// ---- tracked items -------------------------------------------------------------------------

bool SyncLibrary::WriteTracking(const std::function<bool()>& work) const {
  SyncPtr sync;
  // As the service's own changes: one transaction, and the tracking's triggers leave them be.
  const bool grouped = Tracking(sync) && sync->SetApplyingServerChanges(true) == 0;
  bool result = false;
  try {
    result = work();
  } catch (...) {
    if (grouped) (void)sync->SetApplyingServerChanges(false);
    throw;
  }
  if (grouped && sync->SetApplyingServerChanges(false) != 0) result = false;
  return result;
}

bool SyncLibrary::Items(ItemsState state, std::uint32_t kinds, CursorPtr& cursor) const {
  SyncPtr sync;
  if (!Tracking(sync)) return false;
  HVServices::HVResult rc = 1;
  switch (state) {
    case kItemsNew:
      rc = sync->GetNewItems(kinds, cursor.Out());
      break;
    case kItemsUnconfirmed:
      rc = sync->GetUnconfirmedItems(kinds, cursor.Out());
      break;
    case kItemsChanged:
      rc = sync->GetChangedItems(kinds, cursor.Out());
      break;
    case kItemsExpunged:
      rc = sync->GetExpungedItems(kinds, cursor.Out());
      break;
    case kItemsConflict:
      rc = sync->GetConflictItems(kinds, cursor.Out());
      break;
    case kItemsResourcePending:
      rc = sync->GetResourcePendingItems(kinds, cursor.Out());
      break;
  }
  return rc == 0 && cursor && cursor->GetCount() > 0;
}

bool SyncLibrary::ItemsOf(std::uint32_t kind, std::uint64_t id, const std::wstring& id2,
                          CursorPtr& cursor) const {
  SyncPtr sync;
  if (!Tracking(sync)) return false;
  Ovalith::CBasePtr<Sync::ISyncItemID> key(new SyncLibraryItemId(kind, id, id2));
  return sync->GetItemsByID(key.get(), cursor.Out()) == 0 && cursor && cursor->GetCount() > 0;
}

void SyncLibrary::Each(const CursorPtr& cursor, const std::function<bool(const ItemPtr&)>& each) {
  for (std::uint32_t i = 0; cursor && i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    if (!each(item)) break;
  }
}

bool SyncLibrary::First(const CursorPtr& cursor, ItemPtr& item) {
  return cursor && cursor->MoveTo(0) == 0 && cursor->GetItem(item.Out()) == 0 && item;
}

bool SyncLibrary::ItemId(const ItemPtr& item, std::uint64_t& id, std::wstring& id2) {
  Ovalith::CBasePtr<Sync::ISyncItemID> key;
  if (!item ||
      item->Get(key.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr) != 0 ||
      !key)
    return false;
  id = key->GetID();
  id2 = key->GetID2();
  return true;
}

std::uint64_t SyncLibrary::Usn(const ItemPtr& item) {
  std::uint64_t usn = 0;
  if (item)
    (void)item->Get(nullptr, nullptr, &usn, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return usn;
}

bool SyncLibrary::IsConflict(const ItemPtr& item) {
  return (syncLibraryStatus(item) & Sync::kStatusConflict) != 0;
}

bool SyncLibrary::IsExpunged(const ItemPtr& item) {
  return (syncLibraryStatus(item) & Sync::kStatusExpunged) != 0;
}

bool SyncLibrary::IsChanged(const ItemPtr& item) {
  std::uint32_t actions = 0;
  return item &&
         item->Get(nullptr, nullptr, nullptr, nullptr, &actions, nullptr, nullptr, nullptr,
                   nullptr) == 0 &&
         actions != 0;
}

std::uint32_t SyncLibrary::ItemType(const ItemPtr& item) {
  Ovalith::CBasePtr<Sync::ISyncItemID> key;
  if (!item ||
      item->Get(key.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr) != 0 ||
      !key)
    return 0;
  return key->GetType();
}

bool SyncLibrary::Guid(const ItemPtr& item, std::string& guid) {
  Ovalith::CBasePtr<HVServices::IString> text;
  if (!item || item->Get(nullptr, text.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != 0)
    return false;
  guid = text ? text->c_str() : "";
  return !guid.empty();
}

bool SyncLibrary::SetUsn(const ItemPtr& item, const std::string& usn) {
  std::uint64_t n = 0;
  (void)std::from_chars(usn.data(), usn.data() + usn.size(), n);
  return item && item->Set(nullptr, &n, nullptr) == 0;
}

bool SyncLibrary::GuidExists(const std::string& guid, ItemPtr* item) const {
  SyncPtr sync;
  ItemPtr found;
  if (guid.empty() || !Tracking(sync) || sync->GetItemByGUID(guid.c_str(), found.Out()) != 0 ||
      !found)
    return false;
  if (item) *item = found;
  return true;
}

bool SyncLibrary::SetItemStatus(const ItemPtr& item, std::uint32_t bits) const {
  std::uint32_t status = 0;
  if (!item || item->Get(nullptr, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != 0)
    return false;
  status |= bits;
  return item->Set(nullptr, nullptr, &status) == 0;
}

bool SyncLibrary::SetItemsStatus(const CursorPtr& cursor, std::uint32_t bits) const {
  bool result = false;
  Each(cursor, [&](const ItemPtr& item) {
    result = SetItemStatus(item, bits);
    return true;
  });
  return result;
}

bool SyncLibrary::RemoveTracked(const std::string& guid) const {
  ItemPtr item;
  return GuidExists(guid, &item) && item->Remove() == 0;
}

bool SyncLibrary::ClearTrackedActions(const std::string& guid) const {
  ItemPtr item;
  return GuidExists(guid, &item) && item->ClearActions(Sync::kActionAll) == 0;
}

// ---- references ----------------------------------------------------------------------------

bool SyncLibrary::RecordNumber(const std::string& recordId, std::uint64_t& recnum) const {
  DatabasePtr db;
  std::int64_t n = 0;
  if (!Database(db) || db->GetRecordNumber(recordId.c_str(), &n) != 0 || n <= 0) return false;
  recnum = static_cast<std::uint64_t>(n);
  return true;
}

bool SyncLibrary::RecordKey(std::uint64_t recnum, std::string& recordId) const {
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!Database(db) || db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return false;
  recordId = key->c_str();
  return true;
}

bool SyncLibrary::RecordKeyOf(const ItemPtr& item, std::string& recordId) const {
  std::uint64_t recnum = 0;
  std::wstring id2;
  return ItemId(item, recnum, id2) && RecordKey(recnum, recordId);
}

bool SyncLibrary::RecordIdOf(std::uint64_t recnum, std::string& recordId) const {
  DatabasePtr db;
  if (!Database(db)) return false;
  if (RecordKey(recnum, recordId)) return true;
  Ovalith::CBasePtr<HVServices::IDatabase> trash;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (db->GetTrashDatabase(Common::GetDatabaseService(), trash.Out()) != 0 || !trash ||
      trash->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return false;
  recordId = key->c_str();
  return true;
}

bool SyncLibrary::ReferenceItems(const std::string& recordId, CursorPtr& cursor) const {
  std::uint64_t recnum = 0;
  return RecordNumber(recordId, recnum) && ItemsOf(Sync::kItemReference, recnum, L"", cursor);
}

bool SyncLibrary::GuidOfRecnum(std::uint64_t recnum, std::string& guid) const {
  CursorPtr cursor;
  ItemPtr item;
  return ItemsOf(Sync::kItemReference, recnum, L"", cursor) && First(cursor, item) &&
         Guid(item, guid);
}

bool SyncLibrary::SetReferenceInfo(const std::string& guid, const std::string& usn,
                                   const std::string& recordId, std::uint32_t status) const {
  CursorPtr cursor;
  if (!ReferenceItems(recordId, cursor)) return false;
  std::uint64_t n = 0;
  (void)std::from_chars(usn.data(), usn.data() + usn.size(), n);
  bool result = false;
  Each(cursor, [&](const ItemPtr& item) {
    if (item->Set(guid.c_str(), &n, nullptr) == 0) result = SetItemStatus(item, status);
    return true;
  });
  return result;
}

bool SyncLibrary::AddRecordToList(const ItemPtr& item, HVServices::IRecordList* records) const {
  std::string recordId;
  return records && RecordKeyOf(item, recordId) && records->AddRecordKey(recordId.c_str()) == 0;
}

// ---- groups and group sets -----------------------------------------------------------------

bool SyncLibrary::GroupFromId(const std::string& groupId, GroupPtr& group) const {
  GroupsPtr groups;
  return !groupId.empty() && Groups(groups) &&
         groups->GetGroup(groupId.c_str(), group.Out()) == 0 && group;
}

bool SyncLibrary::GroupFromGuid(const std::string& guid, GroupPtr& group) const {
  ItemPtr item;
  std::uint64_t id = 0;
  std::wstring id2;
  return GuidExists(guid, &item) && ItemId(item, id, id2) && GroupFromId(std::to_string(id), group);
}

bool SyncLibrary::GroupGuid(const std::string& id, std::uint32_t kind, std::string& guid) const {
  CursorPtr cursor;
  const bool set = kind == Sync::kItemGroupSet;
  std::uint64_t number = 0;
  if (!set) {
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (ec != std::errc()) return false;
  }
  if (!ItemsOf(kind, number, set ? pf::utf8ToWideReplacing(id) : L"", cursor)) return false;
  bool found = false;
  Each(cursor, [&](const ItemPtr& item) {
    found = Guid(item, guid);
    return !found;
  });
  return found;
}

bool SyncLibrary::SetGroupInfo(const std::string& guid, const std::string& usn,
                               const std::string& id, std::uint32_t kind) const {
  CursorPtr cursor;
  const bool set = kind == Sync::kItemGroupSet;
  std::uint64_t number = 0;
  if (!set) (void)std::from_chars(id.data(), id.data() + id.size(), number);
  if (!ItemsOf(kind, number, set ? pf::utf8ToWideReplacing(id) : L"", cursor)) return false;
  std::uint64_t n = 0;
  (void)std::from_chars(usn.data(), usn.data() + usn.size(), n);
  bool result = false;
  Each(cursor, [&](const ItemPtr& item) {
    result = item->Set(guid.c_str(), &n, nullptr) == 0;
    return true;
  });
  return result;
}

// ---- requests of the library controller ----------------------------------------------------

bool SyncLibrary::listOf(const std::string& recordId, RecordListPtr& list) const {
  return CLibraryCoreController::create_record_list(list) &&
         list->AddRecordKey(recordId.c_str()) == 0;
}

bool SyncLibrary::TrashRecord(const std::string& recordId, bool flag) const {
  RecordListPtr list;
  if (!listOf(recordId, list)) return false;
  return Send(Controller::AddToTrashMsg{list.get(), flag}) != 0;
}

bool SyncLibrary::SalvageRecord(const std::string& recordId) const {
  RecordListPtr list;
  if (!listOf(recordId, list)) return false;
  Controller::ParameterVector v{Controller::Wire::Word(list.get())};
  const bool done = Send(Controller::BusMsg::kRecoverFromTrash, &v) != 0;
  // The answer's reference is ours to drop.
  if (v.size() > 2)
    Ovalith::CBasePtr<HVServices::IRecordList>().Attach(
        Controller::Wire::Pointer<HVServices::IRecordList>(v.back()));
  return done;
}

bool SyncLibrary::RecordInTrash(const std::string& recordId) const {
  const std::vector<std::string> keys{recordId};
  return Send(Controller::RecordInTrashMsg{&keys}) != 0;
}
