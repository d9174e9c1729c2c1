#include "app/library/SyncStripData.h"

#include <string>

#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseSync.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/CPHelpers2.0/CPath.h"

HVServices::HVResult SyncStripData(const wchar_t* libraryPath) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!libraryPath || !service) return HVServices::kErrGeneric;
  std::string utf8;
  if (Ovalith::CP::v20::CPath(libraryPath)
              .copy_ansi_item_checked(Ovalith::CP::v20::CPath::item_path, utf8,
                                      Ovalith::CP::enc_utf8) !=
          Ovalith::CP::conversion_status::ok ||
      utf8.empty())
    return HVServices::kErrGeneric;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  HVServices::HVResult rc = service->OpenDatabase(utf8.c_str(), 0, database.Out());
  if (rc != 0) return rc;
  // The engine keeps no sync tracking in a library yet (its sync interface
  // answers "not implemented"), so an opened library has nothing to strip.
  Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
  if (Refloom::IDatabaseExtension* extension = GetDatabaseExtension()) {
    rc = extension->GetDatabaseSync(database.get(), sync.Out());
    if (rc == HVServices::kErrNotImplemented) rc = HVServices::kNoError;
  }
  (void)database->Close();
  return rc;
}
