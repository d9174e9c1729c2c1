#pragma once

#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/library/controllers/sync/SyncLibrary.h"

class CGetRecordData;
class SyncGroups;
class SyncInFlight;
class SyncSession;

namespace Refloom {
class IParsedRecord;
}

// The server's references in the library: written (content or metadata), put into and taken
// out of the trash, their GUIDs and USNs recorded, their files, figure and comments queued
// to be fetched, and references the server deleted deleted here. Used by the receiver and
// the conflict handling.
class SyncReferences {
 public:
  using ParsedPtr = Ovalith::CBasePtr<Refloom::IParsedRecord>;

  SyncReferences(SyncLibrary& library, SyncSession& session, SyncGroups& groups,
                 SyncInFlight& inFlight)
      : m_library(library), m_session(session), m_groups(groups), m_inFlight(inFlight) {}

  // Writes the server's version of a reference: with its content, or its metadata only
  // (read status, rating, groups); false when the library refused it.
  bool Write(const CGetRecordData& item, bool content);
  // The tracked reference out of the trash, unless the server has it deleted.
  bool Restore(const CGetRecordData& item);
  // The tracked reference into the trash (its USN recorded).
  bool Delete(const CGetRecordData& item);
  // The local reference of a server item's tracked item, else a new empty record.
  bool ParsedRecord(const CGetRecordData& item, ParsedPtr& record);
  // A written reference: when the server item has files, figures or comments they are
  // fetched next (the item goes back to the front of the queue with a fetch step before
  // it); otherwise the reference is done and its items get the server's USN.
  bool ResourcesPending(const CGetRecordData& item, const std::string& recordId);
  // The server item's USN on a tracked item.
  static bool SetUsn(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked);

  // References the server deleted (an item listing their GUIDs): deleted here too, with
  // their tracking.
  bool ExpungeDeleted(const CGetRecordData& item);
  // Deletes the references of the list from the library (or its trash), tracking first.
  bool ExpungeList(HVServices::IRecordList* records);

 private:
  bool setGuid(const CGetRecordData& item, const std::string& recordId);
  bool removeTracking(HVServices::IRecordList* records);

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncGroups& m_groups;
  SyncInFlight& m_inFlight;
};
