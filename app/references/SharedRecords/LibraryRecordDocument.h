#pragma once

#include <string>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"

class OZRecord;

// What the shared editable records need of their library document (the library
// window's document implements it): its engine library and the reading and
// writing of one record by id. Engine failures are reported and thrown as their
// code (HVServices::FailOnError).
class LibraryRecordDocument {
 public:
  virtual ~LibraryRecordDocument() = default;

  // The window's engine library; empty when the library is not open.
  virtual Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() = 0;
  // Loads the record of an id into the value through the engine's record text.
  virtual void readRecord_record(const char* recordID, OZRecord* record);
  // Stores the value under the id (a new record for an empty id) and answers
  // the id that the store gives back.
  virtual std::string writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
      const char* recordID, OZRecord* record, bool updateTerms, bool permitPdfIndexProgressDlg);
};
