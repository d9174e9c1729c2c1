/*
 * Takes queued server items into the library one per call, and drops local items the server no
 * longer has. ApplyNext asks shouldApply, which first tries to match an untracked item to a local
 * one and then judges it by USN, status and local changes; apply then hands it to the class for
 * its kind. A reference with comments, figures or files stays at the front of the session's queue
 * until FetchNextResource has worked through them. ExpungeItems and Reconcile start from the
 * tracking instead of the queue. The work of apply and expungeItem runs between
 * SetApplyingServerChanges(true) and SetApplyingServerChanges(false).
 */
#include "app/library/controllers/sync/SyncReceiver.h"

#include <algorithm>
#include <vector>

#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncComments.h"
#include "app/library/controllers/sync/SyncConflicts.h"
#include "app/library/controllers/sync/SyncFiles.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncInFlight.h"
#include "app/library/controllers/sync/SyncReferences.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

using Sync = Refloom::IDatabaseSync;

}  // namespace

// ---- applying server items -------------------------------------------------------------------

bool SyncReceiver::ApplyNext() {
  if (m_session.chunks.empty()) return false;
  // A copy, because writing a reference can push the same item onto this queue again while it is
  // still being applied.
  const CGetRecordData item = m_session.chunks.front();
  SyncLibrary::SyncPtr sync;
  // An item that shouldApply turns down counts as applied, so it does not hold the stored count
  // back; one that was due and failed does.
  bool applied = true;
  if (shouldApply(item)) {
    applied = false;
    if (m_library.Tracking(sync) && sync->SetApplyingServerChanges(true) == 0) {
      try {
        applied = apply(item);
      } catch (...) {
        // The item counts as not saved: the stored count stays below it.
        Common::LogCaught();
      }
      // Ending the applying commits what the item wrote.
      if (sync->SetApplyingServerChanges(false) != 0) applied = false;
    }
  }
  if (!applied) m_session.HoldUsnBelow(item);
  // When the write has put a fetch step in front, the reference is not finished yet, and
  // FetchNextResource takes its USN after the last resource.
  if (m_session.steps.empty() || m_session.steps.front() != SyncSession::kStepFetchResources)
    m_session.TakeReferenceUsn(item);
  // For a reference with resources, ResourcesPending has pushed a second copy: a queue of A, B
  // became A, A, B, and this pop leaves A, B with A ready for FetchNextResource. Otherwise the
  // item itself leaves here.
  m_session.chunks.pop_front();
  return !m_session.chunks.empty();
}

// Only a reference reports a failed save through the return value. For the other kinds the
// handlers' answers are dropped, and just an exception, caught in ApplyNext, marks the item as not
// applied.
bool SyncReceiver::apply(const CGetRecordData& item) {
  switch (item.GetType()) {
    case kChunkGroup:
      m_groups.Apply(item);
      return true;
    case kChunkGroupSet:
      m_groups.ApplySet(item);
      return true;
    case kChunkReference:
      return applyReference(item);
    case kChunkExpungedReferences:
      (void)m_references.ExpungeDeleted(item);
      return true;
    case kChunkExpungedGroup:
    case kChunkExpungedGroupSet:
    case kChunkExpungedFile:
    case kChunkExpungedFigure: {
      // Only what this library tracks can be expunged here.
      std::string guid;
      SyncLibrary::ItemPtr tracked;
      if (!item.GetGuid(guid) || !m_library.GuidExists(guid, &tracked)) return true;
      if (item.GetType() == kChunkExpungedGroup)
        (void)m_groups.Expunge(tracked);
      else if (item.GetType() == kChunkExpungedGroupSet)
        (void)m_groups.ExpungeSet(tracked);
      else if (item.GetType() == kChunkExpungedFile)
        (void)m_files.ExpungeFile(tracked);
      else
        (void)m_files.ExpungeFigure(tracked);
      return true;
    }
    case kChunkExpungedComment:
      (void)m_comments.Expunge(item);
      return true;
    default:
      return true;
  }
}

// Restore comes first, so that a reference the server still has is out of the trash before it is
// written. The answer is that of the write alone; renaming files and deleting do not change it.
bool SyncReceiver::applyReference(const CGetRecordData& item) {
  (void)m_references.Restore(item);
  std::string guid;
  (void)item.GetGuid(guid);
  bool saved = true;
  // An untracked reference needs its full content even when the server does not flag the content
  // as updated. A tracked one without that flag gets only its metadata, and in a first run is not
  // written at all.
  if (item.GetBiblioContentUpdated() || !m_library.GuidExists(guid))
    saved = m_references.Write(item, true);
  else if (m_session.type != SyncSession::kSyncTypeFirst)
    saved = m_references.Write(item, false);
  (void)m_files.Rename(item);
  // Last, because Delete finds the record through its tracked GUID, which a new reference receives
  // during Write.
  if (item.GetDeleted()) (void)m_references.Delete(item);
  return saved;
}

// The untracked check runs before the run type is looked at, since it also adopts lost creates. A
// first run then takes groups, sets and references and ignores deletions.
bool SyncReceiver::shouldApply(const CGetRecordData& item) {
  if (!shouldApplyUntracked(item)) return false;
  const SyncChunkType k = item.GetType();
  const bool upsert = k == kChunkGroup || k == kChunkGroupSet || k == kChunkReference;
  if (m_session.type == SyncSession::kSyncTypeFirst) return upsert;
  // One such item carries many GUIDs, so there is no single tracked item to weigh; ExpungeDeleted
  // looks each one up itself.
  if (k == kChunkExpungedReferences) return true;
  return shouldApplyTracked(upsert, item);
}

bool SyncReceiver::shouldApplyUntracked(const CGetRecordData& item) {
  std::string guid;
  (void)item.GetGuid(guid);
  // Without a GUID there is nothing to match, and a tracked item is left to shouldApplyTracked.
  if (guid.empty() || m_library.GuidExists(guid)) return true;
  if (item.GetType() == kChunkExpungedGroup)
    (void)m_inFlight.ForgetExpunged(Sync::kItemGroup, guid);
  // A create of this library whose answer was lost comes back as an item it does not track.
  if (item.GetType() == kChunkReference && m_inFlight.AdoptReference(item)) return false;
  // One edited elsewhere first is known by its origin; tracked now, it is weighed below.
  if (item.GetType() == kChunkReference) (void)m_inFlight.AdoptByOrigin(item);
  if (item.GetType() == kChunkGroup && m_inFlight.AdoptGroup(item)) return false;
  if (item.GetType() == kChunkGroupSet) {
    std::string name, usn, setId;
    (void)item.GetName(name);
    (void)item.GetUpdateSequenceNum(usn);
    // Ties a new local set of the same name to the server's GUID, so that the checks that follow
    // find it as tracked.
    if (m_groups.MatchNewSet(pf::utf8ToWideReplacing(name), setId))
      (void)m_library.SetGroupInfo(guid, usn, setId, Sync::kItemGroupSet);
  }
  return true;
}

// Example: the local USN is 120 and the server sends 115. Without local changes the item is
// applied; with them a group or set goes to groupIsNewer and a reference to Weigh. Equal USNs mean
// no work, apart from a reference with resources still to fetch. An item that is untracked or
// unreadable is applied only if it is an upsert, as there is nothing here to delete.
bool SyncReceiver::shouldApplyTracked(bool upsert, const CGetRecordData& item) {
  std::string guid;
  SyncLibrary::ItemPtr tracked;
  std::uint32_t status = 0, actions = 0;
  std::uint64_t localUsn = 0;
  if (!item.GetGuid(guid) || !m_library.GuidExists(guid, &tracked) ||
      tracked->Get(nullptr, nullptr, &localUsn, &status, &actions, nullptr, nullptr, nullptr,
                   nullptr) != 0)
    return upsert;
  if (!upsert) return true;
  // Upserts do not touch an item in conflict or deleted here; this comes before the USN check, so
  // a newer server version does not change that.
  if (status & (Sync::kStatusConflict | Sync::kStatusExpunged)) return false;
  const std::uint64_t serverUsn = static_cast<std::uint64_t>(item.GetUpdateSequenceNum());
  // The same USN: a full or recovery run still applies a reference whose files, figure
  // or comments are missing here.
  if (serverUsn == localUsn)
    return item.GetType() == kChunkReference &&
           (m_session.type == SyncSession::kSyncTypeFull ||
            m_session.type == SyncSession::kSyncTypeRecovery) &&
           FetchNextResource(true);
  // Without local changes the server's version is taken, whichever USN is higher; with
  // them a lower server USN is weighed like a higher one, or the local edits would go.
  if (actions == 0) return true;
  switch (item.GetType()) {
    case kChunkGroup:
    case kChunkGroupSet:
      return groupIsNewer(item);
    default:
      // Weigh deals with the reference itself, so ApplyNext must not apply it as well.
      m_conflicts.Weigh(item, tracked);
      return false;
  }
}

bool SyncReceiver::groupIsNewer(const CGetRecordData& item) {
  // A group keeps no change time of its own here: a local change counts as made at the
  // start of the run, so the server's change wins only when it is more recent.
  const std::int64_t serverAge = m_session.ServerTime() - item.GetUpdated();
  const std::int64_t localAge = 0;
  // True only when the item's update time lies after ServerTime. With a server time of 1000, an
  // update at 990 gives age 10 and the local change stays; one at 1005 gives -5 and the server
  // wins.
  return serverAge < localAge;
}

// ---- the resources of a received reference ---------------------------------------------------

bool SyncReceiver::FetchNextResource(bool checkOnly) {
  if (m_session.chunks.empty()) return false;
  CGetRecordData& front = m_session.chunks.front();
  std::string guid, recordId;
  SyncLibrary::ItemPtr tracked;
  const bool qualifies = front.GetType() == kChunkReference && front.GetGuid(guid) &&
                         m_library.GuidExists(guid, &tracked) &&
                         m_library.RecordKeyOf(tracked, recordId);
  // The reference may have lost its tracking or left the library since it was queued; dropping it
  // keeps the queue moving.
  if (!qualifies) {
    if (!checkOnly) m_session.chunks.pop_front();
    return false;
  }
  // A check leaves the queued item as it is.
  CGetRecordData copy;
  CGetRecordData& item = checkOnly ? (copy = front) : front;
  // The first fetch that answers true ends the search, so one call starts at most one resource:
  // comments, then figure, then files.
  if (m_comments.Fetch(item, recordId, checkOnly) ||
      m_files.FetchFigure(item, recordId, checkOnly) ||
      m_files.FetchFile(item, recordId, checkOnly))
    return true;
  if (checkOnly) return false;
  // Nothing is left to fetch. The tracked USN is recorded only now, so a run that stops halfway
  // does not leave the reference looking up to date.
  if (m_session.received) (void)m_session.received->AddRecordKey(recordId.c_str());
  (void)SyncReferences::SetUsn(item, tracked);
  m_session.TakeReferenceUsn(item);
  m_session.chunks.pop_front();
  return false;
}

// ---- the library's items the server does not have --------------------------------------------

bool SyncReceiver::expungeItem(std::uint32_t kind, const SyncLibrary::ItemPtr& item,
                               HVServices::IRecordList* records) {
  // References come as a list in `records` with a null `item`; other kinds come as `item` with
  // null `records`. Kinds other than references, groups and sets lose only their tracking.
  SyncLibrary::SyncPtr sync;
  if (!m_library.Tracking(sync) || sync->SetApplyingServerChanges(true) != 0) return false;
  bool result = false;
  try {
    if (kind == Sync::kItemReference)
      result = m_references.ExpungeList(records);
    else if (kind == Sync::kItemGroup)
      result = m_groups.Expunge(item);
    else if (kind == Sync::kItemGroupSet)
      result = m_groups.ExpungeSet(item);
    else if (item)
      result = item->Remove() == 0;
  } catch (...) {
    // The item stays; the server changes end below.
    Common::LogCaught();
  }
  (void)sync->SetApplyingServerChanges(false);
  return result;
}

bool SyncReceiver::ExpungeItems(SyncLibrary::ItemsState state, std::uint32_t kinds,
                                std::uint64_t& usn) {
  SyncLibrary::CursorPtr cursor;
  if (!m_library.Items(state, kinds, cursor)) return false;
  SyncLibrary::RecordListPtr records;
  if (!CLibraryCoreController::create_record_list(records)) return false;
  std::vector<SyncLibrary::ItemPtr> items;
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
    // Lowers the caller's count to the smallest seen: 50 with items at 47 and 42 becomes 42. New
    // items leave it alone.
    if (state != SyncLibrary::kItemsNew) usn = std::min(usn, SyncLibrary::Usn(item));
    if (SyncLibrary::ItemType(item) == Sync::kItemReference) {
      if (state == SyncLibrary::kItemsExpunged)
        (void)item->Remove();  // the reference is gone here; the server's copy comes back
      else
        (void)m_library.AddRecordToList(item, records.get());
    } else {
      // Kept until the cursor walk is over, then expunged one by one.
      items.push_back(item);
    }
    return true;
  });
  bool result =
      records->GetCount() > 0 && expungeItem(Sync::kItemReference, nullptr, records.get());
  // expungeItem stands before `||` so that it runs for each item even when an earlier one has
  // already succeeded.
  for (const SyncLibrary::ItemPtr& item : items)
    result = expungeItem(SyncLibrary::ItemType(item), item, nullptr) || result;
  return result;
}

void SyncReceiver::Reconcile(std::uint32_t kinds) {
  SyncLibrary::CursorPtr cursor;
  if (!m_library.Items(SyncLibrary::kItemsUnconfirmed, kinds, cursor)) return;
  SyncLibrary::RecordListPtr records;
  if (!CLibraryCoreController::create_record_list(records)) return;
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
    std::string guid;
    if (!SyncLibrary::Guid(item, guid)) return true;
    // An item still waiting in the queue is known to the server, although it has not been
    // confirmed by being applied yet.
    if (std::any_of(m_session.chunks.begin(), m_session.chunks.end(),
                    [&](const CGetRecordData& chunk) { return chunk == guid; }))
      return true;
    const std::uint32_t kind = SyncLibrary::ItemType(item);
    // Removing just the tracking keeps the local item, and with it any edits not sent yet.
    if (m_session.type == SyncSession::kSyncTypeRecovery || SyncLibrary::IsChanged(item)) {
      (void)item->Remove();
    } else if (kind == Sync::kItemReference) {
      (void)m_library.AddRecordToList(item, records.get());
    } else {
      (void)expungeItem(kind, item, nullptr);
    }
    return true;
  });
  // References collected in the walk are deleted as one list, within a single
  // SetApplyingServerChanges pair.
  if ((kinds & Sync::kItemReference) && records->GetCount() > 0)
    (void)expungeItem(Sync::kItemReference, nullptr, records.get());
}
