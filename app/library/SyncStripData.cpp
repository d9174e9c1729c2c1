/*
 * Cuts a library file loose from its online counterpart. SyncStripData converts the path, opens
 * the library, has strip do the removal and closes it again, turning exceptions into kErrGeneric.
 * The removal has two steps, first the sync properties and then the tracking of single items. A
 * library that can't be written counts as success and is left as it is.
 */
#include "app/library/SyncStripData.h"

#include <cstdint>
#include <exception>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseSync.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/CaughtFailure.h"

namespace {

namespace P = Controller::DatabaseProperty;

// The one place that says which properties make up a library's sync state.
constexpr std::int32_t dbPropertiesUsedBySync[] = {
    P::kSyncUser,     P::kSyncState40,  P::kLastSyncTime,       P::kReferencesUSN,
    P::kGroupSetsUSN, P::kGroupsUSN,    P::kSyncState49,        P::kSharedLibraryId,
    P::kLibraryOwner, P::kSharedGroups, P::kSyncCreatesInFlight};

HVServices::HVResult strip(Refloom::IDatabaseExtension* extension,
                           HVServices::IDatabase* database) {
  bool readOnly = false;
  // A nonzero code from the query itself ends the work, since readOnly would then say nothing
  // reliable.
  if (HVServices::HVResult rc = extension->IsReadOnly(database, &readOnly)) return rc;
  if (readOnly) return HVServices::kNoError;
  HVServices::HVResult rc = extension->RemoveDatabaseProperties(database, dbPropertiesUsedBySync,
                                                                std::size(dbPropertiesUsedBySync));
  // The engine may refuse the write even though the query above said the library is writable; this
  // gets the same answer as a read-only library.
  if (rc == HVServices::kErrDatabaseReadOnly) return HVServices::kNoError;
  if (rc) return rc;
  // The copy's tracking names the original's items on the server: its first sync
  // must send its references as new ones, never change the original's.
  Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
  rc = extension->GetDatabaseSync(database, sync.Out());
  // Without a sync object there is no tracking to purge, and the result stays kNoError.
  if (rc == HVServices::kNoError && sync) rc = sync->PurgeTracking();
  return rc == HVServices::kErrDatabaseReadOnly ? HVServices::kNoError : rc;
}

}  // namespace

HVServices::HVResult SyncStripData(const wchar_t* libraryPath) {
  if (!libraryPath) return HVServices::kErrGeneric;
  HVServices::IDatabaseService* service = GetDatabaseService();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!service || !extension) return HVServices::kErrGeneric;
  try {
    std::string utf8;
    // The engine is given the path as UTF-8. A failed conversion or an empty result ends here,
    // before anything is opened.
    if (Ovalith::CP::v20::CPath(libraryPath)
                .copy_ansi_item_checked(Ovalith::CP::v20::CPath::item_path, utf8,
                                        Ovalith::CP::enc_utf8) !=
            Ovalith::CP::conversion_status::ok ||
        utf8.empty())
      return HVServices::kErrGeneric;
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    HVServices::HVResult rc = service->OpenDatabase(utf8.c_str(), 0, database.Out());
    if (rc != 0) return rc;
    // An open that reports success but yields no database leaves nothing to strip and is no error.
    if (!database) return HVServices::kNoError;
    // This inner try lets Close run after a throw from strip as well; the outer handler alone
    // would pass it by. The result returned is that of strip, not that of Close.
    try {
      rc = strip(extension, database.get());
    } catch (...) {
      Common::LogCaught();
      rc = HVServices::kErrGeneric;
    }
    (void)database->Close();
    return rc;
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}
