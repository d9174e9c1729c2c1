#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/sync/Sync/CGetRecordData.h"

class SyncComments;
class SyncFiles;
class SyncGroupRules;
class SyncGroups;
class SyncInFlight;
class SyncSession;

namespace OZWebSync {
struct Call;
}

// Local changes sent, one call per idle turn and step of the run: deletions (files, figures,
// references in batches, groups, sets, and the service's copies of lost creates), new and
// changed group sets, groups and references (in batches), changed figures and files, then
// the files and figures of references that wait for them and the comments. Each call's
// answer records the server's GUIDs and USNs on the library's tracking.
class SyncSender {
 public:
  SyncSender(SyncLibrary& library, SyncSession& session, SyncGroups& groups, SyncGroupRules& rules,
             SyncFiles& files, SyncComments& comments, SyncInFlight& inFlight)
      : m_library(library),
        m_session(session),
        m_groups(groups),
        m_rules(rules),
        m_files(files),
        m_comments(comments),
        m_inFlight(inFlight) {}

  // A run begins: what waits to be sent is read afresh.
  void BeginRun();
  // One call of a sending step (SyncSession::kStepSend…); false when the step has nothing
  // (more) to send.
  bool Send(std::int32_t step);
  // The local changes waiting to be sent (after the library looked for them, thoroughly
  // with `full`), with the copies of lost creates to expunge; -1 without tracking.
  long CountLocalChanges(bool full);
  // Whether anything waits to be sent (after a thorough look): the few changed, deleted
  // and pending items are asked first, and the new ones, a walk of every record, only
  // when there are none.
  bool HasLocalChanges();
  // The run's calls are over or one failed: answers kept for a later turn are written, and
  // a batch read ahead and not sent is let go, to be read again.
  void SettleAhead();
  // Whether answers written after their call had ended failed since the last ask: then the
  // run fails as when the call itself could not record them.
  bool TakeFailedAnswers();
  // A local reference as the server receives it: its content when `actions` says it
  // changed, its trash state and its groups by GUID.
  bool WireReference(const std::string& recordId, std::uint32_t actions, CGetRecordData& entry);

 private:
  bool sendNew(std::uint32_t kind);
  bool sendChanged(std::uint32_t kind);
  bool sendExpunged(std::uint32_t kind);
  bool sendNewReferences();
  // A batch of the cursor's references from `at` on (which moves past them); false when
  // none is left to send.
  bool sendReferences(const SyncLibrary::CursorPtr& cursor, bool made, std::uint32_t& at);
  bool readBatch(const SyncLibrary::CursorPtr& cursor, bool made, std::uint32_t& at,
                 CGetRecordDataMap& batch);
  // Sends the session's batch (new references, or changed ones).
  void callReferences(bool made);
  bool writeAnswers(const CGetRecordDataMap& batch, bool made);
  void markEditedSinceRead(const CGetRecordDataMap& batch, const std::string& recordId);
  void writeAnswered();
  // A reference's content and trash state; its groups are added for a batch at once.
  bool wireContent(const std::string& recordId, std::uint32_t actions, CGetRecordData& entry);
  void wireGroups(std::map<std::string, CGetRecordData>& batch);
  bool sendGroup(const std::string& groupId, const std::string* guid);
  bool sendSet(const std::string& setId, const std::string* guid);
  // The group's kind, id, name, set and rules document into the bag; false for no such
  // group or one without a name.
  bool groupDetails(const std::string& groupId);
  void expungeReferences();
  void expungeOne(const OZWebSync::Call& call, const std::string& guid);
  void onReferenceStored(const std::string& guid, const std::string& usn,
                         const std::string& recordId, bool made);

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncGroups& m_groups;
  SyncGroupRules& m_rules;
  SyncFiles& m_files;
  SyncComments& m_comments;
  SyncInFlight& m_inFlight;
  // The new references of the step, as sendNewReferences walks them.
  SyncLibrary::CursorPtr m_newReferences;
  std::uint32_t m_newAt = 0;
  // New references go out a batch ahead of the library: while one batch's call is under way
  // the answers of the one before are written and the next batch is read. The next batch,
  // read (from m_aheadFrom of the list) and not sent; the answers of the last call, whole
  // and not written yet; whether writing such answers failed.
  CGetRecordDataMap m_ahead;
  std::uint32_t m_aheadFrom = 0;
  CGetRecordDataMap m_answered;
  bool m_answersFailed = false;
};
