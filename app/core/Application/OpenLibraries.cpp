/*
 * Asks the engine's database service for its list of open libraries and, through that list, for
 * the record list a text-cache refresh needs. GetOpenDatabases passes engine errors to
 * FailOnError, while UpdatePDFTextCache gives up silently at the first step that fails.
 */
#include "app/core/Application/OpenLibraries.h"

#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"

Ovalith::CBasePtr<HVServices::IDatabaseList> GetOpenDatabases() {
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) return list;
  HVServices::FailOnError(service->GetDatabaseList(list.Out()));
  return list;
}

void UpdatePDFTextCache(HVServices::IDatabase* database, const char* recordId,
                        bool permitProgress) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!service || !extension || !recordId || !database) return;
  Ovalith::CBasePtr<HVServices::IDatabaseList> open;
  if (service->GetDatabaseList(open.Out()) != 0 || !open) return;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  // The cache calls take a list of records, so one is made that holds just recordId.
  if (open->CreateRecordList(records.Out()) != 0 || !records) return;
  if (records->AddRecordKey(recordId) != 0) return;
  // The update runs only after PrepareTextCache has succeeded over the same list.
  if (extension->PrepareTextCache(database, records.get()) != 0) return;
  (void)extension->UpdatePDFTextCache(database, records.get(), permitProgress);
}
