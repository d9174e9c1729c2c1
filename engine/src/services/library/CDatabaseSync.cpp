/*
 * Answers questions about a library's sync tracking with reference-counted items and cursors, and
 * passes changes on to the store. Each call fetches the Library from the database object and
 * builds a short-lived SyncTracking over it, so no library pointer is kept between calls. The rows
 * of a query move into a cursor, which copies one row into each item it gives out; the item then
 * rereads its row by kind and local id when asked. LocalIdOf and IdOf translate between that
 * stored local id and the number and text that callers see.
 */
#include "engine/src/services/library/CDatabaseSync.h"

#include <charconv>
#include <utility>

#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDbSyncActivity.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::SyncRow;
using OZ::Store::SyncTracking;

namespace {

// An unchanging copy of one identity in the form callers see. The pointer from GetID2 leads into
// this object, so it is good only while the object lives; it is not null even when there is no
// text, since it then points to an empty string.
class CSyncItemID : public Ovalith::CBaseObject<Refloom::IDatabaseSync::ISyncItemID> {
 public:
  CSyncItemID(std::uint32_t kind, std::uint64_t id, std::wstring id2)
      : m_kind(kind), m_id(id), m_id2(std::move(id2)) {}
  std::uint32_t GetType() noexcept override { return m_kind; }
  std::uint64_t GetID() noexcept override { return m_id; }
  const wchar_t* GetID2() noexcept override { return m_id2.c_str(); }

 private:
  std::uint32_t m_kind;
  std::uint64_t m_id;
  std::wstring m_id2;
};

// The way to the store for the items and for CDatabaseSync. lib is set to null first, and a result
// other than zero means it must not be used. The pointer is for the current call only, since
// CDatabaseService::Idle can free a retired library between calls.
HVResult trackingOf(CDatabase* database, OZ::Store::Library*& lib) {
  lib = nullptr;
  if (!database) return CEngineCall::Fail(HVServices::kErrGeneric, "The library is closed.");
  return database->Store(lib);
}

// One item; what it reports is read when asked, so that it follows its own changes.
class CSyncItem : public Ovalith::CBaseObject<Refloom::IDatabaseSync::ISyncItem> {
 public:
  CSyncItem(CDatabase* database, SyncRow row) : m_database(database), m_row(std::move(row)) {}

  // Each out pointer may be null, for a caller who wants only some of the values. The plain
  // numbers are written last, after the steps that can fail, so an error leaves them as they were.
  HVResult Get(Refloom::IDatabaseSync::ISyncItemID** id, HVServices::IString** guid,
               std::uint64_t* usn, std::uint32_t* status, std::uint32_t* actions,
               std::int64_t* groupsChanged, std::int64_t* readStatusChanged,
               std::int64_t* ratingChanged, std::int64_t* trashChanged) noexcept override {
    return CEngineCall::Run([&]() -> HVResult {
      if (id) *id = nullptr;
      if (guid) *guid = nullptr;
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
      SyncRow now;
      bool found = false;
      if (HVResult rc =
              CEngineCall::Result(SyncTracking(*lib).byId(m_row.kind, m_row.localId, now, found)))
        return rc;
      // An item whose tracking went and whose local item is gone reads as it was.
      if (found) m_row = now;
      if (id) {
        std::uint64_t number = 0;
        std::wstring text;
        CDatabaseSync::IdOf(m_row, number, text);
        auto* made = new CSyncItemID(m_row.kind, number, std::move(text));
        made->AddRef();
        *id = made;
      }
      if (guid)
        if (HVResult rc = CEngineCall::SetString(guid, m_row.guid)) return rc;
      if (usn) *usn = m_row.usn;
      if (status) *status = m_row.status;
      if (actions) *actions = m_row.actions;
      if (groupsChanged) *groupsChanged = m_row.groupsChanged;
      if (readStatusChanged) *readStatusChanged = m_row.readChanged;
      if (ratingChanged) *ratingChanged = m_row.ratingChanged;
      if (trashChanged) *trashChanged = m_row.trashChanged;
      return HVServices::kNoError;
    });
  }
  // A null guid goes on as a null pointer and an empty one as a pointer to empty text, so the
  // store can tell a value not given from an empty one. m_row is not touched; the next Get reads
  // the outcome from the store.
  HVResult Set(const char* guid, const std::uint64_t* usn,
               const std::uint32_t* status) noexcept override {
    return CEngineCall::Run([&]() -> HVResult {
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
      const std::string text = guid ? guid : "";
      return CEngineCall::Result(
          SyncTracking(*lib).set(m_row.kind, m_row.localId, guid ? &text : nullptr, usn, status));
    });
  }
  // The bits go to the store and are not worked out from m_row.status, which may be out of date if
  // another item for the same row has changed it since the last Get.
  HVResult ClearStatus(std::uint32_t bits) noexcept override {
    return CEngineCall::Run([&]() -> HVResult {
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
      return CEngineCall::Result(SyncTracking(*lib).clearStatus(m_row.kind, m_row.localId, bits));
    });
  }
  HVResult ClearActions(std::uint32_t bits) noexcept override {
    return CEngineCall::Run([&]() -> HVResult {
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
      return CEngineCall::Result(SyncTracking(*lib).clearActions(m_row.kind, m_row.localId, bits));
    });
  }
  HVResult MarkActions(std::uint32_t bits) noexcept override {
    return CEngineCall::Run([&]() -> HVResult {
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
      return CEngineCall::Result(SyncTracking(*lib).markActions(m_row.kind, m_row.localId, bits));
    });
  }
  // Asks the store to drop the tracking only. This object keeps its last row, so Get can still
  // answer when byId no longer finds the item.
  HVResult Remove() noexcept override {
    return CEngineCall::Run([&]() -> HVResult {
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
      return CEngineCall::Result(SyncTracking(*lib).remove(m_row.kind, m_row.localId));
    });
  }

 private:
  Ovalith::CBasePtr<CDatabase> m_database;
  // The row as last read. Its kind and localId address the item in the store, and the rest is what
  // Get falls back on.
  SyncRow m_row;
};

// A position over a fixed set of rows, taken when the query ran; later changes in the tracking
// neither add nor drop rows. m_at runs from 0 to the number of rows, and that last value is the
// end. A new cursor already stands on the first row, so GetItem comes before the first Next.
class CSyncItemCursor : public Ovalith::CBaseObject<Refloom::IDatabaseSync::ISyncItemCursor> {
 public:
  CSyncItemCursor(CDatabase* database, std::vector<SyncRow> rows)
      : m_database(database), m_rows(std::move(rows)) {}

  // Stepping off the last row succeeds and reaches the end. With two rows, the first two calls
  // move from 0 to 1 to 2 and the third fails, so a caller has to ask IsEnd before GetItem.
  HVResult Next() noexcept override {
    if (m_at >= m_rows.size())
      return CEngineCall::Fail(HVServices::kErrMemory, "The cursor is at its end.");
    ++m_at;
    return HVServices::kNoError;
  }
  bool IsEnd() noexcept override { return m_at >= m_rows.size(); }
  std::uint32_t GetCount() noexcept override { return static_cast<std::uint32_t>(m_rows.size()); }
  // Can go backwards, also from the end, but not to the end itself: with two rows, 0 and 1 are
  // accepted, while 2 is refused and the position stays.
  HVResult MoveTo(std::uint32_t index) noexcept override {
    if (index >= m_rows.size())
      return CEngineCall::Fail(HVServices::kErrMemory, "No item at that index.");
    m_at = index;
    return HVServices::kNoError;
  }
  HVResult GetItem(Refloom::IDatabaseSync::ISyncItem** item) noexcept override {
    if (!item) return CEngineCall::Fail(HVServices::kErrNullParameter, "No item out.");
    *item = nullptr;
    if (m_at >= m_rows.size())
      return CEngineCall::Fail(HVServices::kErrMemory, "The cursor is at its end.");
    return CEngineCall::Run([&]() -> HVResult {
      // The row is copied, so the cursor can give the same row again, and an item does not depend
      // on the cursor once it is made.
      auto* made = new CSyncItem(m_database.get(), m_rows[m_at]);
      made->AddRef();
      *item = made;
      return HVServices::kNoError;
    });
  }

 private:
  Ovalith::CBasePtr<CDatabase> m_database;
  std::vector<SyncRow> m_rows;
  std::size_t m_at = 0;
};

// items must not be null, which the callers have checked. Having no rows is not an error: the
// cursor then starts at its end. *items is set last, so a failed allocation leaves the null that
// the callers put there.
HVResult giveCursor(CDatabase* database, std::vector<SyncRow> rows,
                    Refloom::IDatabaseSync::ISyncItemCursor** items) {
  auto* made = new CSyncItemCursor(database, std::move(rows));
  made->AddRef();
  *items = made;
  return HVServices::kNoError;
}

}  // namespace

CDatabaseSync::CDatabaseSync(CDatabase* database) : m_database(database) {}

// Adds no reference; that is left to the caller.
CDatabaseSync* CDatabaseSync::Create(CDatabase* database) {
  return new CDatabaseSync(database);
}

// Builds the text under which the store knows an item and tells whether the parts can name one.
// Plain kinds need a number other than 0, files and comments a text as well, and group sets only
// the text, with id ignored. out can be written even when the result is false, so test the result
// first.
bool CDatabaseSync::LocalIdOf(std::uint32_t kind, std::uint64_t id, const wchar_t* id2,
                              std::string& out) {
  const std::wstring text = id2 ? id2 : L"";
  switch (kind) {
    case SyncTracking::kReference:
    case SyncTracking::kFigure:
    case SyncTracking::kGroup:
      out = std::to_string(id);
      return id != 0;
    case SyncTracking::kFile:
      // SyncTracking puts this one together, but IdOf splits it at the first colon, so the two
      // have to agree on the form.
      out = SyncTracking::fileId(static_cast<std::int64_t>(id), OZ::Store::TextCodec::toUtf8(text));
      return id != 0 && !text.empty();
    case SyncTracking::kComment:
      // IdOf takes this form apart again: number 12 and text ab become 12:ab.
      out = std::to_string(id) + ":" + OZ::Store::TextCodec::toUtf8(text);
      return id != 0 && !text.empty();
    case SyncTracking::kGroupSet:
      out = OZ::Store::TextCodec::toUtf8(text);
      return !out.empty();
    default:
      return false;
  }
}

// The reverse of LocalIdOf, for rows that come from the store. It has no failure result: a part
// that cannot be read comes back as 0 or as empty text.
void CDatabaseSync::IdOf(const SyncRow& row, std::uint64_t& id, std::wstring& id2) {
  id = 0;
  id2.clear();
  const std::string& local = row.localId;
  // The id of a group set is all text, so it is not split even if it has a colon in it.
  if (row.kind == SyncTracking::kGroupSet) {
    id2 = OZ::Store::TextCodec::toWide(local);
    return;
  }
  const bool twoPart = row.kind == SyncTracking::kFile || row.kind == SyncTracking::kComment;
  // The number holds no colon, so the first one ends it and later ones belong to the text: 12:a:b
  // gives 12 and a:b. For the other kinds the whole string is the number.
  const std::size_t colon = twoPart ? local.find(':') : local.size();
  // A two-part id without a colon is read as a number alone. from_chars leaves id at the 0 set
  // above if there are no digits or the number does not fit.
  const std::size_t end = colon == std::string::npos ? local.size() : colon;
  (void)std::from_chars(local.data(), local.data() + end, id);
  if (twoPart && colon != std::string::npos)
    id2 = OZ::Store::TextCodec::toWide(std::string_view(local).substr(colon + 1));
}

// Shared by the six calls that follow, which differ only in the state they ask for. Finding no
// match is a success with an empty cursor.
HVResult CDatabaseSync::Query(SyncTracking::State state, std::uint32_t kinds,
                              ISyncItemCursor** items) noexcept {
  if (!items) return CEngineCall::Fail(HVServices::kErrNullParameter, "No cursor out.");
  *items = nullptr;
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    std::vector<SyncRow> rows;
    if (HVResult rc = CEngineCall::Result(SyncTracking(*lib).query(state, kinds, rows))) return rc;
    return giveCursor(m_database.get(), std::move(rows), items);
  });
}

HVResult CDatabaseSync::GetNewItems(std::uint32_t kinds, ISyncItemCursor** items) noexcept {
  return Query(SyncTracking::State::New, kinds, items);
}
HVResult CDatabaseSync::GetUnconfirmedItems(std::uint32_t kinds, ISyncItemCursor** items) noexcept {
  return Query(SyncTracking::State::Unconfirmed, kinds, items);
}
HVResult CDatabaseSync::GetChangedItems(std::uint32_t kinds, ISyncItemCursor** items) noexcept {
  return Query(SyncTracking::State::Changed, kinds, items);
}
HVResult CDatabaseSync::GetExpungedItems(std::uint32_t kinds, ISyncItemCursor** items) noexcept {
  return Query(SyncTracking::State::Expunged, kinds, items);
}
HVResult CDatabaseSync::GetConflictItems(std::uint32_t kinds, ISyncItemCursor** items) noexcept {
  return Query(SyncTracking::State::Conflict, kinds, items);
}
HVResult CDatabaseSync::GetResourcePendingItems(std::uint32_t kinds,
                                                ISyncItemCursor** items) noexcept {
  return Query(SyncTracking::State::ResourcePending, kinds, items);
}

// A guid that is not found is an error here, while GetItemsByID answers an unknown id with an
// empty cursor.
HVResult CDatabaseSync::GetItemByGUID(const char* guid, ISyncItem** item) noexcept {
  if (!item) return CEngineCall::Fail(HVServices::kErrNullParameter, "No item out.");
  *item = nullptr;
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    SyncRow row;
    bool found = false;
    if (HVResult rc = CEngineCall::Result(SyncTracking(*lib).byGuid(guid ? guid : "", row, found)))
      return rc;
    if (!found) return CEngineCall::Fail(HVServices::kErrNoProperty, "No item has that sync id.");
    auto* made = new CSyncItem(m_database.get(), std::move(row));
    made->AddRef();
    *item = made;
    return HVServices::kNoError;
  });
}

// Gives a cursor with one row or none. The id may come from any implementation, as it is read
// through the interface.
HVResult CDatabaseSync::GetItemsByID(ISyncItemID* id, ISyncItemCursor** items) noexcept {
  if (!items || !id) return CEngineCall::Fail(HVServices::kErrNullParameter, "No item id.");
  *items = nullptr;
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    std::string local;
    std::vector<SyncRow> rows;
    // An id that names nothing, such as a reference with number 0, is not looked up and counts as
    // not found. Only a failure of the store is reported as an error.
    if (LocalIdOf(id->GetType(), id->GetID(), id->GetID2(), local)) {
      SyncRow row;
      bool found = false;
      if (HVResult rc =
              CEngineCall::Result(SyncTracking(*lib).byId(id->GetType(), local, row, found)))
        return rc;
      if (found) rows.push_back(std::move(row));
    }
    return giveCursor(m_database.get(), std::move(rows), items);
  });
}

// Cursors made earlier keep their old rows, so the caller has to query again to see what the
// refresh found.
HVResult CDatabaseSync::RefreshChanges(bool full) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    return CEngineCall::Result(SyncTracking(*lib).refresh(full));
  });
}

HVResult CDatabaseSync::SetApplyingServerChanges(bool applying) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    // A read-only library reports success without storing the flag, so a caller can switch it on
    // and off around its work without first asking whether the library can be written.
    if (lib->isReadOnly()) return HVServices::kNoError;
    return CEngineCall::Result(SyncTracking(*lib).setApplying(applying));
  });
}

HVResult CDatabaseSync::PurgeTracking() noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    return CEngineCall::Result(SyncTracking(*lib).purge());
  });
}

HVResult CDatabaseSync::RepairTrackingInfo() noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    return CEngineCall::Result(SyncTracking(*lib).repair());
  });
}

HVResult CDatabaseSync::GetActivity(Refloom::IDbSyncActivity** activity) noexcept {
  if (!activity) return CEngineCall::Fail(HVServices::kErrNullParameter, "No activity out.");
  *activity = nullptr;
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    // Called for its result only, so that no activity object is given out for a library that
    // cannot be reached. The object gets the database and fetches the library itself on each call.
    if (HVResult rc = trackingOf(m_database.get(), lib)) return rc;
    auto* made = CDbSyncActivity::Create(m_database.get());
    made->AddRef();
    *activity = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
