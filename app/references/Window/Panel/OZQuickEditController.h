#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/references/Window/Fields/OZRefItemTableController.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Range.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"

class LibraryRecordProxy;
class OZQuickEditController;
class OZQuickEditLibrary;
namespace pf {
struct DraggingInfo;
class MenuItem;
class SegmentedControl;
class TextField;
class TextView;
}  // namespace pf

// The quick-edit panel's root view: Save and the menu state reach its controller along the
// responder chain from a field being edited.
class OZQuickEditContainer : public pf::View {
 public:
  using pf::View::View;
  void setController(OZQuickEditController* controller);
  OZQuickEditController* controller() const { return m_controller.get(); }

  void save(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);
  // The Term Lists commands go to the controller's term-list helper.
  void OnTermsSubmenuUpdate(pf::Object*) {}
  void OnToolsTermslistsSubmenuAction(pf::Object* sender);
  void OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender);
  void OnToolsDefineTermlists(pf::Object* sender);
  void OnToolsLinkTermLists(pf::Object* sender);
  void OnGroupSelectTerm(pf::Object*) {}
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Weak<OZQuickEditController> m_controller;
};

// The panel under a tab's reference list that edits the one selected reference in place:
// a title line, the reference panel with its tabs, and a message when no single reference
// is selected. It decides whether the reference may be edited (not while the library is
// read-only, the reference is in the trash or open in its own window), saves it when the
// selection moves on (asking, per the user's choice), and reverts it.
class OZQuickEditController : public pf::ViewController,
                              public OZRefItemTableController,
                              public OZReferenceSaveDelegate,
                              public TermSRC {
 public:
  // Posted by a reference window when it opens a record and when it closes.
  static constexpr const char* kRecPermissionsNotification = "REFLOOM_QUICKEDIT_REC_PERMISSIONS";
  static constexpr const char* kNewRecordID = "-1";

  // The library is shared with the list that owns the panel; none shows nothing.
  explicit OZQuickEditController(std::shared_ptr<OZQuickEditLibrary> library);
  ~OZQuickEditController() override;

  void loadView() override;

  // --- what the list and the library window ask
  // Shows the reference of the id (empty: none); the one shown already is refreshed.
  void setRecordInfo(const std::string& recordID);
  const std::string& recordID() const { return m_recordID; }
  bool hasValidRecordID() const { return isValidRecordID(m_recordID); }
  static bool isValidRecordID(const std::string& recordID) { return !recordID.empty(); }
  bool isDisplayingRecordID(const std::string& recordID) const {
    return hasValidRecordID() && recordID == m_recordID;
  }
  LibraryRecordProxy* libraryRecordProxy() const;
  AltReferenceViewController* altReferenceViewController() const {
    return m_ReferenceViewController.get();
  }
  bool recordEdited() const;
  void setRecordEdited(bool edited);
  // True means read-only: no record, open in a reference window, in the trash, or a
  // read-only library.
  bool determineReadOnly();
  void OnPermissionsChange();
  // Saves the shown reference when it was edited. Without noAsk the user is asked per the
  // "ShowSaveDialog" default: Yes saves, No reverts, Cancel (offered withCancel) keeps the
  // edits and answers false. Every other outcome answers true.
  bool saveIfChanged_withCancel(bool noAsk, bool withCancel) override;
  // The Save command: saves without asking.
  void save(pf::Object* sender) override;
  // Whether the panel can take a file or a figure for the reference it shows: one is shown,
  // it may be edited here and its rows have an attachment helper.
  bool canAttachFile();
  // Attaches the file to the shown reference as an edit of the panel: it is stored with the
  // panel's next save, and the user's other edits stay unsaved with it.
  bool attachFile(const std::wstring& path, bool relative);
  // Files dragged onto the panel from outside the program are attached, while it may
  // attach; a drag from the program itself is not taken.
  bool isValidDropTarget(const pf::DraggingInfo& info);
  bool handleDragOperation(const pf::DraggingInfo& info);
  // The list's attach commands, carried out by the panel's rows.
  void attachPDF(pf::Object* sender);
  void attachFigure(pf::Object* sender);
  // Asks, then discards the edits.
  void revertReference(pf::Object* sender);
  void changeTab(long index);
  void OnTabChanged(pf::Object* sender);
  long tab() const;
  // The keyboard focus goes into the reference panel.
  void makeFirstResponder();
  bool validateMenuItem(pf::MenuItem& item);
  TermListFieldHelper& termListFieldHelper() { return m_termListFieldHelper; }
  // --- the term lists' source: the panel's selected row, while its reference tab shows
  std::int32_t termListFieldID() const override;
  pf::TextView* selectedTextView() const;
  bool isEditableTermListField() const override { return selectedTextView() != nullptr; }
  std::optional<pf::String> termListFieldString() const override;
  pf::Range termListFieldSelectedRange() const override;
  std::size_t termListFieldLength() const override;
  void insertTerms_selectedRange(const pf::String& text, pf::Range range) override;
  // Search terms to mark in the fields (none clears the marks); kept for the references
  // shown next.
  void enableSearchHighlight_withTerms_withFieldID(bool on, const std::vector<pf::String>& terms,
                                                   HVServices::FieldID field);
  bool highlightSearchTerms() const { return m_highlightSearchTerms; }

  // --- the views
  pf::TextField* referenceTitle() const { return m_ReferenceTitle.get(); }
  pf::TextField* noRecordsMessage() const { return m_NoRecordsMessage.get(); }
  pf::SegmentedControl* referenceSegmentedCtrl() const { return m_referenceSegmentedCtrl.get(); }
  pf::View* recordViewContainer() const { return m_RecordViewContainer.get(); }

  // --- what the field table asks of it
  Ovalith::CBasePtr<HVServices::IDatabase> myDatabase() const override;
  Ovalith::CBasePtr<HVServices::IString> myRefID() const override;
  void updateLibrary() override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void setNoRecords(bool none);
  void displayRecordInfo(const std::string& recordID);
  void makeWindowTitle();
  void recordWasSaved();

  std::shared_ptr<OZQuickEditLibrary> m_library;
  TermListFieldHelper m_termListFieldHelper;
  std::string m_recordID;
  pf::Ref<pf::TextField> m_NoRecordsMessage;
  pf::Ref<pf::TextField> m_ReferenceTitle;
  pf::Ref<pf::View> m_RecordViewContainer;
  pf::Ref<pf::SegmentedControl> m_referenceSegmentedCtrl;
  pf::Ref<AltReferenceViewController> m_ReferenceViewController;
  bool m_highlightSearchTerms = false;
  HVServices::FieldID m_highlightFieldID = 0;
  std::vector<pf::String> m_cachedTerms;
  // The panel's selected field, carried from one shown reference to the next.
  AltReferenceViewController::SelectedFieldState m_selectedFieldState;
};
