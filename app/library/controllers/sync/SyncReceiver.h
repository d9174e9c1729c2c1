#pragma once

#include <cstdint>

#include "app/library/controllers/sync/SyncLibrary.h"

class CGetRecordData;
class SyncComments;
class SyncConflicts;
class SyncFiles;
class SyncGroups;
class SyncInFlight;
class SyncReferences;
class SyncSession;

// The server's items taken in, one per idle turn: each fetched item (group set, group,
// reference, or a deletion) is weighed against the library's tracking and applied, a
// reference's files, figure and comments fetched after it; in a full or recovery run the
// library's tracked items the server did not list are dropped. The stored counts never pass
// an item that could not be saved.
class SyncReceiver {
 public:
  SyncReceiver(SyncLibrary& library, SyncSession& session, SyncGroups& groups,
               SyncReferences& references, SyncFiles& files, SyncComments& comments,
               SyncConflicts& conflicts, SyncInFlight& inFlight)
      : m_library(library),
        m_session(session),
        m_groups(groups),
        m_references(references),
        m_files(files),
        m_comments(comments),
        m_conflicts(conflicts),
        m_inFlight(inFlight) {}

  // Applies the front item of the session's queue, which it leaves; true while items are
  // left.
  bool ApplyNext();
  // The next resource of the front reference of the queue: its call started, true. After
  // the last the reference leaves the queue with its USN recorded (false). With checkOnly
  // only whether there is one.
  bool FetchNextResource(bool checkOnly);
  // The library's items of the kinds that the server's lists of this run do not hold: in a
  // recovery run, and for items with local changes, only the tracking goes; otherwise the
  // items go too.
  void Reconcile(std::uint32_t kinds);
  // Drops the library's items in a state (their tracking, and for all but deleted
  // references the items), lowering `usn` to the lowest count they had.
  bool ExpungeItems(SyncLibrary::ItemsState state, std::uint32_t kinds, std::uint64_t& usn);

 private:
  bool apply(const CGetRecordData& item);
  bool applyReference(const CGetRecordData& item);
  bool shouldApply(const CGetRecordData& item);
  // A server item this library does not track: a lost create's copy is taken, not applied.
  bool shouldApplyUntracked(const CGetRecordData& item);
  bool shouldApplyTracked(bool upsert, const CGetRecordData& item);
  bool groupIsNewer(const CGetRecordData& item);
  bool expungeItem(std::uint32_t kind, const SyncLibrary::ItemPtr& item,
                   HVServices::IRecordList* records);

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncGroups& m_groups;
  SyncReferences& m_references;
  SyncFiles& m_files;
  SyncComments& m_comments;
  SyncConflicts& m_conflicts;
  SyncInFlight& m_inFlight;
};
