#pragma once

#include <cstdint>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/library/Window/Dialogs/DualRefItemViewsDialogBase.h"

namespace Controller {
class CBaseController;
}
namespace Refloom {
class IParsedRecord;
}
namespace pf {
class NibRegistry;
}

// The references changed both in the library and on the web since the last sync, one at a
// time: the desktop version on the left, the web version on the right, the differing
// fields marked. The user keeps either version, for this reference or for it and every
// remaining one, or skips it. The dialog decides nothing itself: it asks the sync
// controller for each web version and hands each choice back to it as a message.
class ResolveSyncConflictsDlg : public DualRefItemViewsDialogBase {
 public:
  static constexpr const char* kNibName = "ResolveSyncConflictsDlg";
  using ParsedPtr = Ovalith::CBasePtr<Refloom::IParsedRecord>;

  ResolveSyncConflictsDlg();
  ~ResolveSyncConflictsDlg() override;

  // The sync controller, the library's document and the references in conflict.
  void init_document_recordList(Controller::CBaseController* controller, LibraryDocument* document,
                                HVServices::IRecordList* records);
  // Loads the window and runs it modally; the modal result. When the window cannot be
  // loaded, "Unable to load ResolveSyncConflictsDlg.xib" is logged and the answer is 0.
  std::int64_t doModal();
  // What the library window does for the sync controller's request.
  static std::int64_t resolve(LibraryDocument* document, Controller::CBaseController* controller,
                              HVServices::IRecordList* records);
  pf::String secretIdentity() const { return u"HIDD_SYNC_RESOLVE_CONFLICTS"; }

  void awakeFromNib() override;
  // Shows the conflict at the current index; a failure keeps what was shown.
  void display_conflict();
  // The generic type's fields (but file attachments and figure) whose texts differ.
  static void calc_record_field_differences_webRecord_diffList(
      Refloom::IParsedRecord* desktop, Refloom::IParsedRecord* web,
      std::vector<HVServices::FieldID>& differing);
  void display_reference_recordID_parsedRecord(bool left, std::int64_t recordNumber,
                                               Refloom::IParsedRecord* record);
  bool keep_displayed_desktop_reference();
  bool keep_displayed_web_reference();

  void OnKeepDesktopReference(pf::Object* sender);
  void OnKeepWebReference(pf::Object* sender);
  void OnKeepAllDesktopReferences(pf::Object* sender);
  void OnKeepAllWebReferences(pf::Object* sender);
  void OnSkipReference(pf::Object* sender);
  void closeWindow();

  int currentConflict() const { return m_nthConflict; }

  // Outlets.
  pf::Weak<pf::Button> keepDesktopReferenceButton, keepWebReferenceButton, keepAllReferencesButton,
      keepAllWebReferencesButton, skipReferenceButton;
  pf::Weak<pf::TextField> desktopReferenceLabel, desktopReferenceTimestamp, webReferenceTimestamp,
      desktopReferenceType, webReferenceType;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // The record id and record number of the list's record at an index.
  bool recordAt(long index, std::string& recordId, std::int64_t& recordNumber);
  ParsedPtr desktopVersion(const std::string& recordId);
  ParsedPtr webVersion(std::int64_t recordNumber);
  std::int64_t tell(std::int64_t code, std::vector<std::int64_t> values);
  void next();

  Controller::CBaseController* m_pController = nullptr;
  ParsedPtr m_pParsedDesktopRecord;
  ParsedPtr m_pParsedWebRecord;
  int m_nthConflict = 0;
  std::int64_t m_recordNumber = 0;
  pf::String m_strTitleBarFormat;
  pf::String m_strDesktopReferenceLabelFormat;
};
