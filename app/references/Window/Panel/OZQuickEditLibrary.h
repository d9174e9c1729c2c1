#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "pf/Ref.h"
#include "pf/String.h"

class LibraryRecordManager;
namespace pf {
class AttributedString;
class Document;
class Object;
class PopUpButton;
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

  // --- the preview, the style pop-up and the retraction warning; a library that cannot
  // format leaves the preview as it is and knows of no retraction.
  enum class PreviewOutcome { kUnchanged, kFormatted, kEmpty, kFailed };
  // The stored record formatted in the style (empty: the current output style). kFailed
  // when no style could format it; the failure alerts that attempt queued are withdrawn,
  // earlier ones stay.
  virtual PreviewOutcome formatReferencePreview(const std::string& /*recordID*/,
                                                const pf::String& /*style*/,
                                                pf::Ref<pf::AttributedString>& /*text*/) {
    return PreviewOutcome::kUnchanged;
  }
  // The stored record's summary (the summary layout, in the current output style's order),
  // as the same outcomes; its own failure alerts withdrawn likewise.
  virtual PreviewOutcome formatReferenceSummary(const std::string& /*recordID*/,
                                                pf::Ref<pf::AttributedString>& /*text*/) {
    return PreviewOutcome::kUnchanged;
  }
  // Keeps the pop-up's first `leaving` items, then the favourite styles, the current one
  // selected.
  virtual void populateStylePopup(pf::PopUpButton& /*popup*/, long /*leaving*/) {}
  // The output style formatting uses now.
  virtual pf::String currentStyle() const { return {}; }
  // Whether the output-style picker can be shown; its choice comes back as
  // "StyleSelectionChanged" with the chosen style's name (none when cancelled).
  virtual bool canShowStylePicker() const { return false; }
  virtual void showStylePicker(pf::Object* /*client*/) {}
  // A record's stored retraction data: reasons separated by carriage returns, and the
  // address of the notice (either may be empty).
  struct RetractionData {
    bool retracted = false;
    pf::String reasons;
    pf::String link;
  };
  virtual RetractionData retractionData(const std::string& /*recordID*/) { return {}; }
  // Whether the library window enables a command of the selected reference (View Source
  // Record, View Related Records).
  virtual bool validatesLibraryCommand(const char* /*action*/) const { return false; }
  // Carries out such a command when the library window enables it.
  virtual bool performLibraryCommand(const char* /*action*/) { return false; }
  // The fields that name attached files, chosen on the library's rename sheet over parent
  // (it starts from the last ones used and keeps them); nullopt when cancelled or none.
  virtual std::optional<std::wstring> chooseRenameFields(pf::Window* /*parent*/) {
    return std::nullopt;
  }
  // Renames the stored files of the reference's attachments after those fields: those at
  // the indexes of the field's links, every one without indexes; the engine's code. Counts:
  // files renamed, attachments whose fields gave no name, failures.
  virtual HVServices::HVResult renameAttachedFiles(const char* /*recordID*/,
                                                   const std::wstring& /*fields*/,
                                                   std::int64_t& /*renamed*/,
                                                   std::int64_t& /*empty*/,
                                                   std::int64_t& /*failed*/,
                                                   const std::vector<std::int32_t>* /*indexes*/) {
    return HVServices::kErrGeneric;
  }
  // The spelling walk down the list: selects the reference after the selected one, alone,
  // which the panel then shows; false at the end of the list.
  virtual bool selectNextReferenceInList() { return false; }
};
