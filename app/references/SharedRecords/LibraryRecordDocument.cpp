#include "app/references/SharedRecords/LibraryRecordDocument.h"

#include "HVServices/ResultCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/FailOnError.h"

void LibraryRecordDocument::readRecord_record(const char* recordID, OZRecord* record) {
  auto database = getDatabase();
  if (!database || !record) HVServices::FailOnError(HVServices::kErrGeneric);
  LoadXML(database.get(), recordID, *record);
}

std::string LibraryRecordDocument::writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
    const char* recordID, OZRecord* record, bool updateTerms, bool permitPdfIndexProgressDlg) {
  // Indexing the record's PDF files comes with the PDF subsystem; until then
  // there is nothing to index and no progress to permit.
  (void)permitPdfIndexProgressDlg;
  auto database = getDatabase();
  if (!database || !record) HVServices::FailOnError(HVServices::kErrGeneric);
  return StoreXML(database.get(), recordID, *record, updateTerms);
}
