/*
 * Turns the library's tracked local changes into web calls and writes the GUIDs and USNs of the
 * answers back on the tracking. Send picks a sender by step; a sender returns true once its call
 * has gone out on the session's shared bag, and false when it found nothing to send. Groups, sets
 * and files go one a call, references in batches. New references overlap: the batch waiting in
 * m_ahead goes out, the answers held in m_answered are written while it travels, then the next
 * batch is read. BeginRun has to come before a run's sending steps, and SettleAhead after its last
 * call.
 */
#include "app/library/controllers/sync/SyncSender.h"

#include <map>
#include <utility>
#include <vector>

#include "HVServices/IGroup.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncComments.h"
#include "app/library/controllers/sync/SyncFiles.h"
#include "app/library/controllers/sync/SyncGroupRules.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncInFlight.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/SyncResults.h"
#include "app/sync/SyncCreatesInFlight.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

using Sync = Refloom::IDatabaseSync;
using S = SyncSession;

// The most references one call carries.
constexpr std::size_t kSenderDefaultBatch = 100;

// A missing, zero or negative setting falls back to 100. The limit must be at least 1: with 0,
// readBatch would return an empty batch and the step would end with its references unsent.
std::size_t senderBatch() {
  CSitePrefs site;
  long value = 0;
  return site.GetSetting(CSitePrefs::eSyncMaxApiCalls, value) && value > 0
             ? static_cast<std::size_t>(value)
             : kSenderDefaultBatch;
}

}  // namespace

bool SyncSender::Send(std::int32_t step) {
  switch (step) {
    case S::kStepSendExpungedFiles:
      return sendExpunged(Sync::kItemFile);
    case S::kStepSendExpungedFigures:
      return sendExpunged(Sync::kItemFigure);
    case S::kStepSendExpungedReferences:
      return sendExpunged(Sync::kItemReference);
    case S::kStepSendExpungedGroups:
      return sendExpunged(Sync::kItemGroup);
    case S::kStepSendExpungedGroupSets:
      return sendExpunged(Sync::kItemGroupSet);
    case S::kStepSendAddedGroupSets:
      return sendNew(Sync::kItemGroupSet);
    case S::kStepSendChangedGroupSets:
      return sendChanged(Sync::kItemGroupSet);
    case S::kStepSendAddedGroups:
      return sendNew(Sync::kItemGroup);
    case S::kStepSendChangedGroups:
      return sendChanged(Sync::kItemGroup);
    case S::kStepSendAddedReferences:
      return sendNew(Sync::kItemReference);
    case S::kStepSendChangedReferences:
      return sendChanged(Sync::kItemReference);
    case S::kStepSendChangedFigures:
      return sendChanged(Sync::kItemFigure);
    case S::kStepSendChangedFiles:
      return sendChanged(Sync::kItemFile);
    // Comments are tried only when no file or figure call was made, so one turn starts one of the
    // two at most.
    case S::kStepSendResourcePending:
      return m_files.SendPending() || m_comments.SendChanges();
    // kStepBeginSend ends here as well, as no case names it: it sends nothing.
    default:
      return false;
  }
}

long SyncSender::CountLocalChanges(bool full) {
  SyncLibrary::SyncPtr sync;
  if (!m_library.Tracking(sync)) return -1;
  (void)sync->RefreshChanges(full);
  long count = 0;
  // A state whose list cannot be had adds nothing and does not fail the count. With 3 changed, 1
  // deleted, 2 new and none pending, plus 1 copy to expunge below, the result is 7.
  for (SyncLibrary::ItemsState state :
       {SyncLibrary::kItemsChanged, SyncLibrary::kItemsExpunged, SyncLibrary::kItemsNew,
        SyncLibrary::kItemsResourcePending}) {
    SyncLibrary::CursorPtr cursor;
    if (m_library.Items(state, Sync::kItemAll, cursor))
      count += static_cast<long>(cursor->GetCount());
  }
  // Copies of lost creates still to be expunged on the service.
  for (std::uint32_t kind : {Sync::kItemReference, Sync::kItemGroup})
    count += static_cast<long>(m_inFlight.List().Expunges(kind).size());
  return count;
}

bool SyncSender::HasLocalChanges() {
  SyncLibrary::SyncPtr sync;
  // No tracking reads the same as nothing to send here; CountLocalChanges keeps the two apart with
  // -1.
  if (!m_library.Tracking(sync)) return false;
  (void)sync->RefreshChanges(true);
  for (std::uint32_t kind : {Sync::kItemReference, Sync::kItemGroup})
    if (!m_inFlight.List().Expunges(kind).empty()) return true;
  // Unlike the count, which has to visit each state, this loop returns at the first one that holds
  // an item, so the order decides the cost.
  for (SyncLibrary::ItemsState state :
       {SyncLibrary::kItemsChanged, SyncLibrary::kItemsExpunged, SyncLibrary::kItemsResourcePending,
        SyncLibrary::kItemsNew}) {
    SyncLibrary::CursorPtr cursor;
    if (m_library.Items(state, Sync::kItemAll, cursor) && cursor->GetCount() > 0) return true;
  }
  return false;
}

// ---- new and changed items -------------------------------------------------------------------

void SyncSender::BeginRun() {
  // Settling comes before the flag is cleared: it may write answers left by the run before, and a
  // failure there must not fail the run that begins now.
  SettleAhead();
  m_answersFailed = false;
  // Without a list, sendNewReferences reads a new one and starts again at position 0.
  m_newReferences = nullptr;
  m_files.BeginRun();
}

// Groups and sets are listed anew for each call and only the first item is used. The null GUID
// passed on is what makes sendGroup and sendSet create rather than update.
bool SyncSender::sendNew(std::uint32_t kind) {
  if (kind == Sync::kItemReference) return sendNewReferences();
  SyncLibrary::CursorPtr cursor;
  if (!m_library.Items(SyncLibrary::kItemsNew, kind, cursor)) return false;
  SyncLibrary::ItemPtr item;
  std::uint64_t number = 0;
  std::wstring id2;
  if (!SyncLibrary::First(cursor, item) || !SyncLibrary::ItemId(item, number, id2)) return false;
  if (kind == Sync::kItemGroup) return sendGroup(std::to_string(number), nullptr);
  if (kind == Sync::kItemGroupSet) return sendSet(pf::wideToUtf8Replacing(id2), nullptr);
  return false;
}

bool SyncSender::sendChanged(std::uint32_t kind) {
  SyncLibrary::CursorPtr cursor;
  if (!m_library.Items(SyncLibrary::kItemsChanged, kind, cursor)) return false;
  if (kind == Sync::kItemReference) {
    // Changed references are not read ahead: each call lists them again and starts at 0, relying
    // on the answers of the last call having cleared the tracked actions of what was stored.
    std::uint32_t at = 0;
    return sendReferences(cursor, false, at);
  }
  bool sent = false;
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
    // An item in conflict is left unsent; returning true moves on to the next one.
    if (SyncLibrary::IsConflict(item)) return true;
    std::uint64_t number = 0;
    std::wstring id2;
    std::string guid;
    const bool known = SyncLibrary::ItemId(item, number, id2) && SyncLibrary::Guid(item, guid);
    if (kind == Sync::kItemGroup)
      sent = known && sendGroup(std::to_string(number), &guid);
    else if (kind == Sync::kItemGroupSet)
      sent = known && sendSet(pf::wideToUtf8Replacing(id2), &guid);
    else if (kind == Sync::kItemFigure)
      sent = m_files.SendChangedFigure(item);
    else if (kind == Sync::kItemFile)
      sent = m_files.SendChangedFile(item);
    // The walk ends at the first item whose call went out. One that cannot be sent, for want of an
    // id, a GUID or a name, is passed over.
    return !sent;
  });
  return sent;
}

// With 250 new references and batches of 100, the first call sends 0 to 99 and reads 100 to 199
// ahead. The second sends those, writes the first answers and reads 200 to 249. The third sends
// these, writes the second answers and finds nothing to read ahead, so its own answers are written
// as they arrive. The fourth finds the old list used up, reads a fresh one and returns false if
// that is empty.
bool SyncSender::sendNewReferences() {
  // The batch read while the one before was under way goes out first; the answers of that
  // one are written while it travels, and the batch after it is read.
  bool sent = false;
  // One deleted (or moved to the trash, which gives it a new key) since it was read is left
  // to a fresh list.
  std::erase_if(m_ahead, [this](const auto& entry) {
    std::uint64_t recnum = 0;
    return !m_library.RecordNumber(entry.first, recnum);
  });
  if (!m_ahead.empty()) {
    // The swap brings the session's old map back into m_ahead, so it is cleared at once: the
    // report in callReferences takes a non-empty m_ahead to mean that a batch is waiting.
    m_session.records.swap(m_ahead);
    m_ahead.clear();
    callReferences(true);
    sent = true;
  }
  writeAnswered();
  // The new references are read once and sent a batch a call; at the end of the list they are
  // read again, so that one made meanwhile (or one the service did not store) is not missed,
  // and the step ends when a fresh list has nothing to send. Only with no answer unwritten:
  // a reference whose create went out would be listed again.
  for (bool fresh = false; !sent && !fresh;) {
    if (!m_newReferences) {
      m_newAt = 0;
      if (!m_library.Items(SyncLibrary::kItemsNew, Sync::kItemReference, m_newReferences)) {
        m_newReferences = nullptr;
        return false;
      }
      fresh = true;
    }
    sent = sendReferences(m_newReferences, true, m_newAt);
    if (!sent) m_newReferences = nullptr;
  }
  if (sent && m_newReferences) {
    // The start of the batch is kept because readBatch moves m_newAt past it, and SettleAhead
    // needs the way back.
    m_aheadFrom = m_newAt;
    if (!readBatch(m_newReferences, true, m_newAt, m_ahead)) m_ahead.clear();
  }
  return sent;
}

// Fills the batch from `at` on and leaves `at` after the last reference looked at, whether taken
// or skipped. With a limit of 100 and 3 skipped on the way, it moves by 103. An item that cannot
// be read ends the batch with what it has so far.
bool SyncSender::readBatch(const SyncLibrary::CursorPtr& cursor, bool made, std::uint32_t& at,
                           CGetRecordDataMap& batch) {
  batch.clear();
  const std::size_t limit = senderBatch();
  SyncLibrary::DatabasePtr db;
  if (!m_library.Database(db)) return false;
  std::string libraryId;
  if (made) (void)m_library.Property(Controller::DatabaseProperty::kDatabaseId, libraryId);
  for (; at < cursor->GetCount() && batch.size() < limit; ++at) {
    SyncLibrary::ItemPtr item;
    if (cursor->MoveTo(at) != 0 || cursor->GetItem(item.Out()) != 0 || !item) break;
    if (!made && SyncLibrary::IsConflict(item)) continue;
    std::uint64_t recnum = 0;
    std::wstring id2;
    std::string recordId, guid;
    std::uint32_t actions = Sync::kActionAll;
    if (!SyncLibrary::ItemId(item, recnum, id2) || !m_library.RecordIdOf(recnum, recordId))
      continue;
    // A changed reference needs its GUID, to name it to the server, and its tracked actions, which
    // tell whether the content changed. A new one has no GUID yet and keeps kActionAll, so it goes
    // as changed content.
    if (!made &&
        (!SyncLibrary::Guid(item, guid) || item->Get(nullptr, nullptr, nullptr, nullptr, &actions,
                                                     nullptr, nullptr, nullptr, nullptr) != 0))
      continue;
    CGetRecordData entry;
    if (!wireContent(recordId, actions, entry)) continue;
    // The GUID, foreign keys and id are set only after wireContent, which clears the entry first
    // and would wipe them.
    if (!made) entry.SetGuid(guid);
    if (made && !libraryId.empty())
      entry.SetForeignKeysForRecord(pf::utf8ToWideReplacing(libraryId), std::to_wstring(recnum),
                                    L"", L"");
    entry.SetID(recordId);
    // The record id is the key by which wireGroups and markEditedSinceRead find the entry again.
    batch[recordId] = entry;
  }
  if (batch.empty()) return false;
  wireGroups(batch);
  return true;
}

bool SyncSender::sendReferences(const SyncLibrary::CursorPtr& cursor, bool made,
                                std::uint32_t& at) {
  if (!readBatch(cursor, made, at, m_session.records)) return false;
  callReferences(made);
  return true;
}

void SyncSender::callReferences(bool made) {
  // Recorded before the call leaves, so that a create whose answer never comes is still known
  // here. m_answered can still hold the previous batch at this point, since sendNewReferences
  // writes it only after this method returns.
  if (made) (void)m_inFlight.RecordReferences(m_session.records, &m_answered);
  // The bag gets the map's address, not a copy, and the reports below read the answers from that
  // same map. It must therefore stay in place and unchanged by others until the call has ended.
  Transfer::ThrowOnError(
      m_session.Bag()->SetInfo(Transfer::kRecordMap, static_cast<void*>(&m_session.records)));
  if (!made) {
    m_session.Call(OZWebSync::kUpdateReference, [this](Transfer::ITransferDetails*) {
      return writeAnswers(m_session.records, false);
    });
    return;
  }
  m_session.Call(OZWebSync::kCreateReference, [this](Transfer::ITransferDetails*) {
    // A whole answer with a batch to follow waits for that batch's call: it is written while
    // the call is under way. Any other is written now, as is one after a failed write.
    const bool failedBefore = std::exchange(m_answersFailed, false);
    // The empty visitor turns EachStoredRecord into a mere test of the answer: nothing is written,
    // only its result counts.
    if (!failedBefore && !m_ahead.empty() &&
        SyncResults::EachStoredRecord(m_session.records, [](const SyncResults::Stored&) {})) {
      // m_answered is empty here, because sendNewReferences wrote the earlier answers after
      // starting this call, so the swap loses none.
      m_answered.swap(m_session.records);
      m_session.records.clear();
      return true;
    }
    // The write stands first in the condition so that it runs even after an earlier failure: what
    // the server stored is recorded although the call is reported as failed.
    return writeAnswers(m_session.records, true) && !failedBefore;
  });
}

bool SyncSender::writeAnswers(const CGetRecordDataMap& batch, bool made) {
  return m_library.WriteTracking([&] {
    return SyncResults::EachStoredRecord(batch, [&](const SyncResults::Stored& stored) {
      // This order matters: storing may clear the tracked actions, and the check after it sets
      // them again for a newer edit. The other way round, the mark of that edit would be wiped.
      onReferenceStored(stored.guid, stored.usn, stored.id, made);
      markEditedSinceRead(batch, stored.id);
    });
  });
}

void SyncSender::markEditedSinceRead(const CGetRecordDataMap& batch, const std::string& recordId) {
  // An edit made after the batch was read is not in what the service holds now, and the
  // answer has just cleared its tracking (or none was kept, as without a GUID): it goes as a
  // change of its own.
  const auto sent = batch.find(recordId);
  CGetRecordData now;
  SyncLibrary::CursorPtr cursor;
  if (sent == batch.end() || !WireReference(recordId, Sync::kActionAll, now) ||
      SyncCreatesInFlight::ReferenceState(now) ==
          SyncCreatesInFlight::ReferenceState(sent->second) ||
      !m_library.ReferenceItems(recordId, cursor))
    return;
  // Comparing the two states tells that something differs but not what, so all actions are marked.
  SyncLibrary::Each(cursor, [](const SyncLibrary::ItemPtr& tracked) {
    (void)tracked->MarkActions(Sync::kActionAll);
    return true;
  });
}

void SyncSender::writeAnswered() {
  if (m_answered.empty()) return;
  // The answers are moved out before the write, so m_answered is empty even if writing throws and
  // the same batch is not tried twice.
  CGetRecordDataMap batch;
  batch.swap(m_answered);
  bool written = false;
  try {
    written = writeAnswers(batch, true);
  } catch (...) {
    // An exception must not escape, as another call may already be under way; it is logged and
    // becomes the failed flag.
    Common::LogCaught();
  }
  // The call under way fails when it ends, or the step when none went out.
  if (!written) m_answersFailed = true;
}

void SyncSender::SettleAhead() {
  writeAnswered();
  // A batch read and not sent is read again by the step's next call.
  if (!m_ahead.empty()) {
    // With references 100 to 199 read ahead, m_newAt is 200 and m_aheadFrom 100. Going back to 100
    // keeps that batch from being skipped on the current list.
    m_ahead.clear();
    m_newAt = m_aheadFrom;
  }
}

bool SyncSender::TakeFailedAnswers() {
  // Asking clears the flag, so a failure is reported once, either here or by the report in
  // callReferences.
  return std::exchange(m_answersFailed, false);
}

void SyncSender::onReferenceStored(const std::string& guid, const std::string& usn,
                                   const std::string& recordId, bool made) {
  (void)m_library.Controller().send_increment_progress();
  // The reference is stored as resource-pending, not as finished, because its files, figures and
  // comments belong to a later step.
  const bool recorded =
      m_library.SetReferenceInfo(guid, usn, recordId, Sync::kStatusResourcePending);
  // The tracked actions of a change go only after its GUID and USN were recorded; if that failed,
  // the change stays tracked.
  if (recorded && !made) (void)m_library.ClearTrackedActions(guid);
}

bool SyncSender::WireReference(const std::string& recordId, std::uint32_t actions,
                               CGetRecordData& entry) {
  if (!wireContent(recordId, actions, entry)) return false;
  // A map of one lets the single reference take the same path through wireGroups as a batch, so
  // markEditedSinceRead compares two entries built alike.
  CGetRecordDataMap one{{recordId, entry}};
  wireGroups(one);
  entry = one[recordId];
  return true;
}

bool SyncSender::wireContent(const std::string& recordId, std::uint32_t actions,
                             CGetRecordData& entry) {
  entry.Clear();
  Refloom::IRecordParser* parser = GetRecordParser();
  SyncLibrary::DatabasePtr holder;
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || !CLibraryCoreController::get_database(recordId, holder) ||
      parser->OpenRecord(holder.get(), recordId.c_str(), record.Out()) != 0 || !record)
    return false;
  // The flag is "1" only when the actions include content. The parsed record is set either way, so
  // a change of metadata alone still carries it.
  entry.SetBiblioContentUpdated((actions & Sync::kActionContent) ? L"1" : L"0");
  const bool result = entry.SetParsedRecord(record.get());
  entry.SetDeleted(m_library.RecordInTrash(recordId) ? "1" : "0");
  return result;
}

void SyncSender::wireGroups(CGetRecordDataMap& batch) {
  std::vector<std::string> recordIds;
  recordIds.reserve(batch.size());
  for (const auto& [recordId, entry] : batch)
    recordIds.push_back(recordId);
  std::map<std::string, std::vector<std::string>> groupsOf;
  if (!m_groups.GroupsOf(recordIds, groupsOf)) return;
  // A group's GUID is looked up once for the batch.
  std::map<std::string, std::string> guids;
  for (auto& [recordId, ids] : groupsOf) {
    auto entry = batch.find(recordId);
    if (entry == batch.end()) continue;
    for (const std::string& id : ids) {
      auto known = guids.find(id);
      // An empty GUID is remembered too, so a group the server does not know yet is also looked up
      // just once. A hundred references in one group cost a single lookup.
      if (known == guids.end()) {
        std::string guid;
        if (!m_library.GroupGuid(id, Sync::kItemGroup, guid)) guid.clear();
        known = guids.emplace(id, guid).first;
      }
      // A group without a GUID is left out. The steps send added groups before references, so a
      // new group has normally got its GUID by now.
      if (!known->second.empty()) entry->second.SetGroupGuids(known->second);
    }
  }
}

bool SyncSender::groupDetails(const std::string& groupId) {
  std::string name, parent, spec;
  // A group without a name is not sent.
  if (!m_groups.Name(groupId, name)) return false;
  const std::int32_t kind = m_groups.Kind(groupId);
  (void)m_groups.Parent(groupId, parent);
  (void)m_rules.Spec(groupId, spec);
  // The bag is shared by the calls of the run, so the parent and the rules are set even when
  // empty: otherwise those of the group sent before would go out with this one.
  Transfer::ITransferDetails* bag = m_session.Bag();
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kType, static_cast<std::int64_t>(kind)));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akGroupID, groupId.c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akGroupName, name.c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akParentGUID, parent.c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akSpec, spec.c_str()));
  return true;
}

bool SyncSender::sendGroup(const std::string& groupId, const std::string* guid) {
  if (!groupDetails(groupId)) return false;
  const bool made = guid == nullptr;
  // A create is recorded as in flight before it leaves; an update names the server's group by GUID
  // instead.
  if (made)
    (void)m_inFlight.RecordGroup(groupId);
  else
    Transfer::ThrowOnError(m_session.Bag()->SetInfo(Transfer::akGUID, guid->c_str()));
  // The bag still holds the results of earlier calls, which ReadStored could otherwise take for
  // this call's answer.
  SyncResults::ForgetStored(m_session.Bag());
  m_session.Call(
      made ? OZWebSync::kCreateGroup : OZWebSync::kUpdateGroup,
      [this, made](Transfer::ITransferDetails* d) {
        SyncResults::Stored stored;
        if (!SyncResults::ReadStored(d, Transfer::akGroupID, made, stored)) return false;
        SyncLibrary::GroupPtr group;
        if (made && m_library.GroupFromId(stored.id, group)) SyncGroups::ClearIcons(group.get());
        // As with references, only an update clears tracked actions, and only once the GUID and
        // USN are recorded.
        if (m_library.SetGroupInfo(stored.guid, stored.usn, stored.id, Sync::kItemGroup) && !made)
          (void)m_library.ClearTrackedActions(stored.guid);
        return true;
      });
  return true;
}

bool SyncSender::sendSet(const std::string& setId, const std::string* guid) {
  std::wstring name;
  if (!m_groups.SetName(setId, name)) return false;
  // Unlike a group, a created set is not recorded in m_inFlight; sendExpunged accordingly asks for
  // copies of references and groups only.
  const bool made = guid == nullptr;
  Transfer::ITransferDetails* bag = m_session.Bag();
  if (!made) Transfer::ThrowOnError(bag->SetInfo(Transfer::akGUID, guid->c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akGroupSetID, setId.c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kGroupSetName, name.c_str()));
  SyncResults::ForgetStored(bag);
  m_session.Call(
      made ? OZWebSync::kCreateGroupSet : OZWebSync::kUpdateGroupSet,
      [this, made](Transfer::ITransferDetails* d) {
        SyncResults::Stored stored;
        if (!SyncResults::ReadStored(d, Transfer::akGroupSetID, made, stored)) return false;
        if (m_library.SetGroupInfo(stored.guid, stored.usn, stored.id, Sync::kItemGroupSet) &&
            !made)
          (void)m_library.ClearTrackedActions(stored.guid);
        return true;
      });
  return true;
}

// ---- deletions -------------------------------------------------------------------------------

bool SyncSender::sendExpunged(std::uint32_t kind) {
  SyncLibrary::CursorPtr cursor;
  // The service's copies of lost creates whose local items were deleted for good go too.
  std::vector<std::string> copies;
  if (kind == Sync::kItemReference || kind == Sync::kItemGroup)
    copies = m_inFlight.List().Expunges(kind);
  if (!m_library.Items(SyncLibrary::kItemsExpunged, kind, cursor) && copies.empty()) return false;
  // Group copies go one a call and always from the front; the answer has ForgetExpunged drop the
  // one that is gone, which brings up the next.
  if (kind == Sync::kItemGroup && !copies.empty()) {
    expungeOne(OZWebSync::kExpungeGroup, copies.front());
    return true;
  }
  // The list lives in the session because the bag will point to it until the call ends; a local
  // vector would be gone by then.
  std::vector<std::string>& guids = m_session.expunged;
  guids.clear();
  const std::size_t limit = m_session.ExpungeLimit();
  // Copies take their places first and tracked deletions fill the rest. With a limit of 50 and 20
  // copies, 30 tracked GUIDs still fit, and the others wait for the next call.
  for (std::size_t i = 0; i < copies.size() && guids.size() < limit; ++i)
    guids.push_back(copies[i]);
  bool sent = false;
  if (guids.size() < limit)
    SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
      std::string guid;
      // Without a GUID there is nothing to name to the server, so the item is passed over.
      if (!SyncLibrary::Guid(item, guid)) return true;
      if (kind == Sync::kItemReference) {
        guids.push_back(guid);
        return guids.size() < limit;
      }
      expungeOne(kind == Sync::kItemGroup      ? OZWebSync::kExpungeGroup
                 : kind == Sync::kItemGroupSet ? OZWebSync::kExpungeGroupSet
                                               : OZWebSync::kExpungeResource,
                 guid);
      sent = true;
      return false;
    });
  if (sent) return true;
  // Only references and their copies are gathered in the list; the other kinds have returned above
  // if a call went out.
  if (guids.empty()) return false;
  expungeReferences();
  return true;
}

void SyncSender::expungeReferences() {
  Transfer::ThrowOnError(
      m_session.Bag()->SetInfo(Transfer::kGUIDs, static_cast<void*>(&m_session.expunged)));
  m_session.Call(OZWebSync::kExpungeReferences, [this](Transfer::ITransferDetails* d) {
    void* pointer = nullptr;
    // The answer is read from the list the bag holds when the call ends. If there is none, no
    // tracking is removed and the call still counts as done.
    if (d->GetInfo(Transfer::kGUIDs, &pointer) != Transfer::errNone || !pointer) return true;
    // A copy of a lost create is tried first; only a GUID that was not one is looked for in the
    // library's tracking.
    for (const std::string& guid : *static_cast<std::vector<std::string>*>(pointer))
      (void)(m_inFlight.ForgetExpunged(Sync::kItemReference, guid) ||
             m_library.RemoveTracked(guid));
    return true;
  });
}

void SyncSender::expungeOne(const OZWebSync::Call& call, const std::string& guid) {
  Transfer::ThrowOnError(m_session.Bag()->SetInfo(Transfer::akGUID, guid.c_str()));
  // The call is recognised by its address, which works because callers pass the OZWebSync
  // constants themselves; a copy would never match.
  const bool group = &call == &OZWebSync::kExpungeGroup;
  m_session.Call(call, [this, group](Transfer::ITransferDetails* d) {
    const std::string gone = SyncResults::Text(d, Transfer::akGUID);
    if (group && m_inFlight.ForgetExpunged(Sync::kItemGroup, gone)) return true;
    (void)m_library.RemoveTracked(gone);
    return true;
  });
}
