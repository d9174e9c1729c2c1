#pragma once

#include <cstdint>

#include "Ovalith/CBasePtr.h"

namespace Controller {
struct ImportSpec;
}
namespace HVServices {
class IRecordList;
}

// What the document controller and the engine's UI services ask of a library window beyond
// opening it: imports, showing and editing references, its selection. The library window
// implements it; a library document that does not imports nothing, shows nothing and has
// no selection.
class LibraryDocumentRequests {
 public:
  virtual ~LibraryDocumentRequests() = default;
  // Hands the request to the window's import controller; its answer (0: nothing imported).
  virtual std::int64_t DoImport(Controller::ImportSpec* spec) = 0;
  // Opens the references of the list for editing in the window.
  virtual void editReferences(HVServices::IRecordList* records) = 0;
  // Opens the references the word-processor add-in asked for.
  virtual void editPenwiseReferences(HVServices::IRecordList* records) = 0;
  // Shows the records in the reference list with that selection.
  virtual void displayRecordList_selectedRecordList(HVServices::IRecordList* records,
                                                    HVServices::IRecordList* selection) = 0;
  // The selected references; null when the window has no reference list.
  virtual Ovalith::CBasePtr<HVServices::IRecordList> GetSelectedRecordList() = 0;
};
