#pragma once

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"

class LibraryRecordManager;
namespace pf {
class Document;
class Window;
}  // namespace pf

// What the reference panel under a library window's list asks of its library. The library
// window answers it; a panel without one shows nothing.
class OZQuickEditLibrary {
 public:
  virtual ~OZQuickEditLibrary() = default;
  // The registry of the library's shared editable records; none when the library is gone.
  virtual LibraryRecordManager* libraryRecordManager() const = 0;
  // The engine's list of the library's databases; new record lists are made from it.
  virtual HVServices::IDatabaseList* dbList() const = 0;
  virtual Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() const = 0;
  // The library's document (term lists and spelling are kept per document).
  virtual pf::Document* document() const = 0;
  // The window questions are asked over.
  virtual pf::Window* window() const = 0;
  virtual bool IsReadOnly() const = 0;
  virtual bool recordInTrash(const char* recordID) = 0;
  // A reference window of the library has the record open.
  virtual bool hasOpenReferenceWindow(const char* recordID) = 0;
  // A new reference was stored: the library announces it to its controllers.
  virtual void notifyRecordsAdded(HVServices::IRecordList* records) = 0;
  // The record changed in the library: the list reloads and the panel follows it again.
  virtual void updateLibrary() = 0;
};
