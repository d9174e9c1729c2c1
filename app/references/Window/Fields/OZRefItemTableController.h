#pragma once

#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"

// What a reference's field table asks of the window that hosts it.
class OZRefItemTableController {
 public:
  virtual ~OZRefItemTableController() = default;
  virtual Ovalith::CBasePtr<HVServices::IDatabase> myDatabase() const = 0;
  // The record's id; empty (or null) until the record is stored.
  virtual Ovalith::CBasePtr<HVServices::IString> myRefID() const = 0;
  // Stores pending edits, asking first unless told not to; true when the caller may go on.
  virtual bool saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel) = 0;
  bool saveIfChanged(bool saveWithoutAsking) {
    return saveIfChanged_withCancel(saveWithoutAsking, true);
  }
  // Refreshes the library window after the record changed in the library.
  virtual void updateLibrary() = 0;
  // The library changed the record's file attachments itself (a rename): the text it holds
  // now, which the host's own copies of the record take.
  virtual void attachmentsReloaded(const std::wstring& /*text*/) {}
  // The attachments row's text changed (a deletion, an undo): a PDF pane lists them afresh.
  virtual void attachmentsRowEdited() {}
};
