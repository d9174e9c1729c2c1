#pragma once

#include <cstdint>
#include <string>

#include "HVServices/IRecordAttachments.h"
#include "pf/Object.h"

namespace pf {
class Pasteboard;
class Responder;
}  // namespace pf

// What a library document asks of a reference window open on one of its records: which
// record it shows, and to refresh, save, drop its edits or close. The reference editor's
// window controller answers it.
class LibraryReferenceWindow : public pf::Object {
 public:
  // The record id; empty for a new, unsaved reference.
  virtual std::string myRefID() const = 0;
  // The record's position in the list the window was opened from; -1 for a new reference.
  virtual std::int64_t myRecordIndex() const = 0;
  virtual bool isSaving() const = 0;
  // Reloads the record from the library, keeping what the user has typed.
  virtual void refreshWithUserEdits() = 0;
  // false when the user cancelled.
  virtual bool saveIfChanged_withCancel(bool saveWithoutAsking, bool withCancel) = 0;
  virtual void revertReference() = 0;
  // false when the window stayed open.
  virtual bool close_RefWindow() = 0;
  // The view that edits the record (the window's field table); null when there is none.
  virtual pf::Object* editorView() const { return nullptr; }
  // The window comes to the front and takes the keyboard.
  virtual void bringToFront() {}
  // Files dropped on the record's row in the list: the window attaches them to what it
  // edits; false when it took none.
  virtual bool doDropPdf(pf::Pasteboard& pasteboard) {
    (void)pasteboard;
    return false;
  }
  // A file attached from the list or by the library's request: the window attaches it to
  // what it edits, unsaved with the user's other edits; false when it took none.
  virtual bool doAttachFile(const std::wstring& path, bool relative) {
    (void)path;
    (void)relative;
    return false;
  }
  // A file Find Full Text found (bytes under a proposed name) and the address it came from:
  // the window attaches it, named by the options, to what it edits, unsaved.
  virtual bool doAttachFile_url_linkData_linkDataLength_renameOptions(
      const std::wstring& fileName, const std::wstring& url, const void* data, long length,
      const HVServices::IRecordAttachments::RenameOptions* options) {
    (void)fileName;
    (void)url;
    (void)data;
    (void)length;
    (void)options;
    return false;
  }
  // The window's field rows, which carry out the list's attachment and figure commands for
  // the reference the window edits; none when it has none.
  virtual pf::Responder* itemView() const { return nullptr; }
  // The window's own figure command.
  virtual void openFigure(pf::Object* sender) { (void)sender; }
  // The list's batches over the files of selected references hand a reference open here
  // to the window, which changes what it edits and leaves the change unsaved with the
  // user's other edits. Each answers whether the reference changed; the counts are the
  // window's. A window without the operation changes nothing.
  virtual bool doConvertPDFLinks_unconverted(std::int64_t& converted, std::int64_t& unconverted) {
    converted = unconverted = 0;
    return false;
  }
  virtual bool doConvertFigures_unconverted(std::int64_t& converted, std::int64_t& unconverted) {
    converted = unconverted = 0;
    return false;
  }
  // Renaming names files after the stored fields, so the window stores the user's edits
  // first (cancelled when the user declines) and then shows the new names.
  virtual bool doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
      const std::wstring& fieldSpec, std::int64_t& renamed, std::int64_t& empty,
      std::int64_t& failed, bool& cancelled, bool useSelection) {
    (void)fieldSpec;
    (void)useSelection;
    renamed = empty = failed = 0;
    cancelled = false;
    return false;
  }
  // A URL Find Full Text found for the record joins the window's URLs, stored with its next
  // save; false when the window took nothing.
  virtual bool doAttachUrl_skipIfAlreadyAttached(const std::wstring& url, bool skip) {
    (void)url;
    (void)skip;
    return false;
  }
};
