#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"

class ReferenceWindowController;
namespace pf {
class Window;
}

// What the reference window asks of the library window it was opened from. The library's
// document implements it (as a second base of a pf::Document); a window whose document
// does not answers as a library that nobody watches: writable, nothing in the trash, and
// no list to refresh.
class OZReferenceWindowLibrary {
 public:
  virtual ~OZReferenceWindowLibrary() = default;
  // The engine's list of the library's databases; new record lists are made from it.
  virtual HVServices::IDatabaseList* dbList() const = 0;
  virtual bool IsReadOnly() const = 0;
  virtual bool recordInTrash(const char* recordID) = 0;
  // The list the library window shows now.
  virtual Ovalith::CBasePtr<HVServices::IRecordList> currentRecordList() = 0;
  virtual void reloadData() = 0;
  virtual void selectRefID_byExtendingSelection(const char* recordID, bool extend) = 0;
  // A new reference was stored: the library announces it to its controllers.
  virtual void notifyRecordsAdded(HVServices::IRecordList* records) = 0;
  // Writes a field of the records straight into the library, as the list's grid does.
  virtual void recordsChangedInGrid_field_value(HVServices::IRecordList* records,
                                                std::int32_t field, const char* value) = 0;
  virtual void UpdateQuickEdit(bool force) = 0;
  // Sends the stored reference by e-mail; false when the library has no way to.
  virtual bool emailReference(const char* /*recordID*/) { return false; }
  // The fields that name attached files, chosen on the library's rename sheet over parent
  // (it starts from the last ones used); nullopt when the user cancelled or chose none.
  virtual std::optional<std::wstring> chooseRenameFields(pf::Window* /*parent*/) {
    return std::nullopt;
  }
  // Renames the stored files of the reference's attachments after those fields (those at
  // the indexes of the field's links, every one without indexes) and shows the names in the
  // library's list; the engine's code. Counts: files renamed, attachments whose fields gave
  // no name, files that failed.
  virtual HVServices::HVResult renameAttachedFiles(const char* /*recordID*/,
                                                   const std::wstring& /*fields*/,
                                                   std::int64_t& /*renamed*/,
                                                   std::int64_t& /*empty*/,
                                                   std::int64_t& /*failed*/,
                                                   const std::vector<std::int32_t>* /*indexes*/) {
    return HVServices::kErrGeneric;
  }
  // Queues the references for Find Full Text; false when the library searches nothing.
  virtual bool findFullText(HVServices::IRecordList* /*records*/) { return false; }
  // The window closed: the library lets go of it.
  virtual void removeReferenceWindow(ReferenceWindowController& /*controller*/) {}
};
