#pragma once

#include <cstdint>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/library/controllers/sync/SyncLibrary.h"

class CGetRecordData;
class SyncAccountState;
class SyncGroups;
class SyncReferences;
class SyncSession;

namespace Refloom {
class IParsedRecord;
}

// References changed both here and on the server since the last run. Read status, rating,
// trash and group membership are settled field by field, the more recent change winning;
// differing content waits in conflict for the user's choice in the conflict dialog, which
// asks this part for the web versions (fetched by GUID, with their content) and hands back
// the version the user kept. The references in conflict are shown as an automatic group.
class SyncConflicts {
 public:
  SyncConflicts(SyncLibrary& library, SyncSession& session, SyncReferences& references,
                SyncGroups& groups, SyncAccountState& account)
      : m_library(library),
        m_session(session),
        m_references(references),
        m_groups(groups),
        m_account(account) {}

  // A server reference whose tracked reference has local changes: content changed on both
  // sides puts it in conflict, anything else is settled; the item is not applied as it came.
  void Weigh(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked);
  // The server version's read status, rating, trash state and groups where its change is
  // the more recent one; saves the record.
  bool Settle(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked,
              Refloom::IParsedRecord* record);

  // The references in conflict into a new list; their count, -1 when no list can be made.
  long Find(SyncLibrary::RecordListPtr& list);
  // The same count for the account's library, 0 for any other library.
  long Count();
  // Shows the references in conflict as the automatic group (selecting it with `show`).
  void PostGroup(bool show);

  // The web versions of the listed references, for the conflict dialog; shows the error and
  // answers false when they could not be fetched.
  bool FetchWebVersions(HVServices::IRecordList* records);
  // The conflict dialog's requests (BusMsg::kRequestConflictRecord, kPostConflictRecord,
  // kUpdateConflictRecord); 1 when done.
  std::int64_t RequestRecord(Controller::ParameterVector* params);
  std::int64_t PostRecord(Controller::ParameterVector* params);
  std::int64_t UpdateRecord(Controller::ParameterVector* params);

  // The local-wins rule: ages in milliseconds.
  static bool LocalChangeWins(std::int64_t localAge, std::int64_t serverAge);
  // A local change time (seconds) and a server change time (milliseconds) into ages.
  static std::int64_t LocalChangeAge(std::int64_t syncStart, std::int64_t changed);
  static std::int64_t ServerChangeAge(std::int64_t serverNow, std::int64_t changed);

 private:
  using ParsedPtr = Ovalith::CBasePtr<Refloom::IParsedRecord>;

  // One field of the record takes the server's value unless the local change is the more
  // recent one.
  bool settleField(std::int64_t localChanged, std::int64_t serverChanged, std::int32_t field,
                   bool hasServerValue, const std::wstring& server, Refloom::IParsedRecord* record);
  bool settleTrash(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked);
  bool settleGroups(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked);
  bool localWins(std::int64_t localChanged, std::int64_t serverChanged) const;
  bool webVersion(const std::string& guid, ParsedPtr& record);
  bool keep(Refloom::IDatabaseSync* sync, const std::string& guid, Refloom::IParsedRecord* kept);

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncReferences& m_references;
  SyncGroups& m_groups;
  SyncAccountState& m_account;
};
