#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/sync/Sync/CGetRecordData.h"

class SyncCreatesInFlight;
class SyncLibrary;
class SyncSession;

// Creates whose answers were lost: the service kept the reference or group, the library never
// learnt its GUID. Each create is written down (a library property) before it goes out; the
// next run recognises the service's copy by what was sent and takes it for the local item
// instead of fetching it and sending the item again. A copy whose local item was since
// deleted for good is expunged on the service instead. The sender writes creates down and
// sends those expunges; the receiver asks about server items the library does not track.
class SyncInFlight {
 public:
  // The wire version of a local reference (SyncSender::WireReference), to tell what became of
  // a reference since its create went out.
  using Describe = std::function<bool(const std::string& recordId, CGetRecordData& entry)>;

  SyncInFlight(SyncLibrary& library, SyncSession& session, Describe describe);
  ~SyncInFlight();

  // A run begins: the list is read again at its first use.
  void BeginRun() { m_list = nullptr; }
  // Another account's creates are nothing of this one's: the list is emptied.
  void Clear();
  // The list as the library keeps it.
  SyncCreatesInFlight& List();

  // The creates about to go out (the batch of references, or one group), before the call;
  // with the batch before it whose answers are not written yet.
  bool RecordReferences(const CGetRecordDataMap& batch,
                        const CGetRecordDataMap* unwritten = nullptr);
  bool RecordGroup(const std::string& groupId);
  // Takes a service item the library does not track for the local item whose create it is,
  // when the answer of that create was lost; true when it did: the item is then tracked,
  // with the local changes made since it was sent marked, and is not applied. A copy whose
  // local item was deleted for good is listed to be expunged (true as well).
  bool AdoptReference(const CGetRecordData& item);
  bool AdoptGroup(const CGetRecordData& item);
  // Takes a service reference the library does not track for the local reference its
  // foreign keys name (this library's id and a record number), when that reference is still
  // here without a GUID: a create whose answer was lost and whose copy was edited elsewhere
  // before this run, so that it no longer looks like what was sent. True when it did: the
  // item is then tracked with no USN of the service's, so that it is applied as any newer
  // version, or weighed against what the reference became here since it was sent.
  bool AdoptByOrigin(const CGetRecordData& item);
  // Takes a GUID off the expunge list once the service has it no more; true when listed.
  bool ForgetExpunged(std::uint32_t kind, const std::string& guid);

 private:
  bool forsake(const CGetRecordData& item, std::uint32_t kind);
  // The record number an item's foreign keys give when they name this library; 0 otherwise.
  std::uint64_t originHere(const CGetRecordData& item);
  bool store();

  SyncLibrary& m_library;
  SyncSession& m_session;
  Describe m_describe;
  std::shared_ptr<SyncCreatesInFlight> m_list;
};
