#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "HVServices/Types.h"

#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZNotifyingWindow.h"
#include "app/references/SharedRecords/LibraryRecordDelegateProtocol.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Document/OZReferenceEditor.h"
#include "app/references/Window/Document/OZReferenceSpellChecker.h"
#include "pf/KeyObservable.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/ViewController.h"

class LibraryRecord;
class OZPreviewView;
class OZQuickEditLibrary;
class ReferenceSummaryView;
class RetractionWatchWarningSplitViewController;
class OZRefItemTable;
class RenameAttachmentController;
class ReferenceSummaryCell;
class ReferenceSummaryTable;
class SummaryPDFLinksCell;
namespace Refloom {
class PDFWindowContainerController;
}
namespace pf {
class Button;
class MenuItem;
class Notification;
class PopUpButton;
class SavePanel;
class ScrollView;
class SegmentedControl;
class StackView;
class TextView;
class View;
}  // namespace pf

// The object that stores what the reference panel edits: the panel's Save passes to it.
class OZReferenceSaveDelegate {
 public:
  virtual ~OZReferenceSaveDelegate() = default;
  virtual void save(pf::Object* sender) = 0;
};

// The reference panel of a library window: one reference of the library in three tabs
// (Summary, Reference, PDF), its fields edited as the rows of a field table. Edits go into
// the library's shared working copy of the reference, which every view of that reference
// shares; the save delegate writes the copy into the library.
class AltReferenceViewController : public pf::ViewController,
                                   public LibraryRecordDelegateProtocol,
                                   public OZFirstResponderChangedObserver,
                                   public OZFirstResponderResignedObserver,
                                   public OZWindowEventFilter,
                                   public OZReferenceSpellChecker,
                                   public OZReferenceEditor {
 public:
  enum Tab : long { kSummaryTab = 0, kReferenceTab = 1, kPdfTab = 2, kTabCount = 3 };
  AltReferenceViewController();
  ~AltReferenceViewController() override;

  void loadView() override;

  // --- binding: the record of the id in that library (none: the panel shows nothing);
  // the record already bound is refreshed instead, keeping the rows and their undo.
  void setRecordId_library(const std::string& recordID, OZQuickEditLibrary* library);
  bool hasRecord() const;
  // Lets go of the library and the record without touching the views (the owner goes).
  void forgetLibrary();
  bool isInTrash() const;
  std::string recordID() const;
  bool recordEdited() const;
  void setRecordEdited(bool edited);
  OZRecord* ozRecord() const;
  LibraryRecordProxy* libraryRecordProxy() const { return m_libraryRecordProxy.get(); }
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool readOnly);
  bool newRecord() const { return m_newRecord; }
  void setNewRecord(bool isNew) { m_newRecord = isNew; }
  // The save delegate is a pf::Object that implements OZReferenceSaveDelegate; held weakly.
  void setSaveSync(pf::Object* saver) { m_saveSync = pf::Weak<pf::Object>(saver); }
  pf::Object* saveSync() const { return m_saveSync.get(); }

  // --- editing
  // Writes the field editors into the shared record; a field that differs is set and the
  // record's other views are told.
  void commitRecordViews();
  // The reference-type pop-up's action: the record takes the chosen type, edited, and the
  // rows follow it.
  void referenceTypeChanged(pf::Object* sender);
  // Save: the save delegate decides; nothing without one.
  void save(pf::Object* sender);
  void resetUndoManager();
  bool validateMenuItem(pf::MenuItem& item);

  // --- search terms marked in the field rows: the terms alone decide, none clears
  void enableSearchHighlight_withTerms(const std::vector<pf::String>& terms);

  // --- tabs: the segmented control mirrors the selected tab
  void setTabsSegmentedControl(pf::SegmentedControl* control);
  void changeTab(long index);
  void OnTabChanged(pf::Object* sender);
  long selectedTab() const { return m_selectedTab; }
  bool referenceTabIsActive() const { return m_selectedTab == kReferenceTab; }

  // --- the field rows by field
  // The fields of the rows, in row order.
  std::vector<HVServices::FieldID> fieldList() const;
  std::int64_t numberOfRowsInReferenceView() const;
  // 0 for a row that does not exist; -1 for a field without a row.
  HVServices::FieldID fidForRow(std::int64_t row) const;
  std::int64_t rowForFID(HVServices::FieldID fid) const;
  // The text view of a field's row; none for a field without one.
  pf::TextView* referenceFieldViewForFieldID(HVServices::FieldID fid) const;
  // A field's name in a reference type; empty when the engine does not name it.
  static pf::String nameOfFieldID_forType(HVServices::FieldID fid,
                                          HVServices::ReferenceTypeID type);
  // The name in the record's type, else in the generic type, else "?".
  pf::String displayName(HVServices::FieldID fid) const;
  // The width of a label in the field-label font.
  static double fieldLabelWidth(const pf::String& text);
  // The widest label of the rows, the reference type's included.
  double calculateFieldLabelWidth() const;

  // --- the views
  OZRefItemTable* refsDetail() const { return m_refsDetail.get(); }
  pf::Button* saveButton() const { return m_saveButton.get(); }
  pf::PopUpButton* refTypePopup() const { return m_refTypePopup.get(); }
  pf::View* tabView(long index) const;
  // The first editable text view of the reference; none when read-only or empty.
  pf::TextView* firstTextView() const override;

  // --- the keyboard: Tab and Shift-Tab walk the controls of the shown tab's rows round a
  // loop, Home and End go to the first and the last row that takes the focus. The Reference
  // tab's rows are the field table's; its type pop-up heads the loop.
  using KeyViewHandler = std::function<bool(pf::View& view)>;
  // The table whose rows the keyboard walks in a tab; none for the PDF tab.
  pf::View* keyViewTable(long tab) const;
  // Puts the focus into the panel: the selected row's control (the first row's without one).
  void makeFirstResponder();
  // Only when the focus is not already inside the shown tab.
  void ensureFirstResponder();
  bool filterWindowEvent(const pf::Event& event) override;
  // Links the controls of every row into one loop, through the split view when one is given.
  void recalculateKeyViewLoop_splitView(pf::View* table, pf::View* splitView);
  // The row's cell view, then its controls; the handler answers false to stop.
  void keyViewsForRow_row_viewHandler(pf::View* table, std::int64_t row,
                                      const KeyViewHandler& handler) const;
  // The first and the last row with a control that takes the focus; -1 when none has one.
  std::int64_t firstKeyViewRow(pf::View* table) const;
  std::int64_t lastKeyViewRow(pf::View* table) const;
  // Scrolls the selected row into view (the top rows together) and selects its text.
  void scrollToKeyboardSelectedRow();
  // The focus is inside the shown tab's table.
  bool isValidKeyView() const;
  // The row of the table that holds the view; -1 when none does.
  std::int64_t rowForView(pf::View* table, const pf::View* view) const;
  // The selected row of a tab's table; -1 with none.
  std::int64_t keyboardSelectedRow(pf::View* table) const;
  void firstResponderResigned(pf::Responder* responder) override;
  // Marks the selected field row while the focus is inside it.
  void refreshSelectedFieldIndicator();
  // The selected field kept across a reload or a switch of references: its field (0: none),
  // its row's top less the top of what shows, and whether the keyboard was in the table.
  struct SelectedFieldState {
    HVServices::FieldID fid = 0;
    double rowOffset = 0;
    bool focusInTable = false;
  };
  // Without a selected (or last selected) row the state stays as it is.
  void saveSelectedField(SelectedFieldState* state) const;
  // The kept field's row selected at the same height, the keyboard back in it when it was
  // there; without a field the first row after the type. A field without a row changes
  // neither the selection nor the scroll.
  void restoreSelectedField(const SelectedFieldState* state);

  // --- spelling: the fields of the shown reference are checked as one document of the
  // library; in list mode the check goes on down the library's list, reference after
  // reference, until it finds a misspelling or the list ends.
  std::int64_t spellCheckerDocumentTag() override;
  HVServices::FieldID fieldIDForTextView(pf::TextView& textView) override;
  void getNextReferenceField_nextReferenceField(pf::TextView& after,
                                                const FieldVisitor& visit) override;
  // In list mode: the next text row's editor, else the first one of the next reference of
  // the list that has text rows; none at the end of the list, which ends the check.
  pf::TextView* nextTextView(pf::TextView& view);
  bool spellCheckListMode() const override { return m_spellCheckListMode; }
  void setSpellCheckListMode(bool listMode) override { m_spellCheckListMode = listMode; }
  // The spelling panel's window closing ends list mode.
  void windowWillCloseNotification(const pf::Notification& n);

  // --- the PDF tab: one attached PDF in an embedded viewer, and a selector of the
  // reference's PDFs (its first entry attaches another file)
  void loadPDFController();
  Refloom::PDFWindowContainerController* pdfController() const { return m_pdfController.get(); }
  pf::PopUpButton* pdfSelector() const { return m_pdfSelector.get(); }
  pf::Button* pdfAttacher() const { return m_pdfAttacher.get(); }
  // Closes the shown PDF (asking about unsaved notes).
  void resetPDFView();
  // Shows the selected PDF of the bound record (none: the viewer says there is none).
  void updatePDFView();
  // The same record again: the shown PDF stays while it is still attached.
  void refreshPDFView();
  void updatePDFMenu();
  // The attachment position of the shown PDF; -1 when none is shown or it is gone.
  std::int64_t attachmentIndex() const;
  std::int64_t selectedPDFViewAttachment() const { return m_selectedPDFViewAttachment; }
  void selectPDF(pf::Object* sender);
  // Attaching is the panel's attach-file command.
  void attachPDF(pf::Object* sender);

  // --- the attachment commands, carried out by the Reference tab's attachments row. A
  // change goes into the shared record, marked edited, and the PDF tab follows it. Nothing
  // changes while the panel is read-only or the reference is in the trash.
  // The attachment selected in the attachments row while the Reference tab shows; -1 with
  // none.
  std::int64_t selectedPDFIndex() const;
  // Attach File...: the file the user chooses; a PDF is then shown in the PDF tab.
  void attachFile(pf::Object* sender);
  // The attachment a menu item names (its represented object), else the selected one.
  void deleteAttachment(pf::Object* sender);
  bool removePDF(std::int64_t index);
  // Opens the attachment: a PDF in the program's PDF window, another file with the desktop.
  void openAttachment(pf::Object* sender);
  // Opens the attachment with the desktop's application.
  void openInPreview(pf::Object* sender);
  void OnOpenLinkPDF(pf::Object* sender);
  // Files linked where they lie are copied into the library's data folder.
  void convertToRelative(pf::Object* sender);
  // The batch conversion's request to an open editor; false when nothing could be converted
  // here (read-only, in the trash, no attachments row).
  bool doConvertPDFLinks_unconverted(std::int64_t* converted, std::int64_t* unconverted) override;
  // Attaches one file as an edit of the shown reference; false, changing nothing, while
  // read-only or in the trash.
  bool doAppendPdfLink_useRelative_suppressErrorMsg(const std::wstring& path, bool relative,
                                                    bool quiet) override;
  bool appendPdfLink_useRelative(const std::wstring& path, bool relative);
  // Stores pending edits through the save delegate; false when they stay unsaved.
  bool saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel) override;
  // Save a Copy: the attachment a menu item names (else the last one named), where the user
  // chooses.
  void saveAttachmentAs(pf::Object* sender);
  void saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel, long code,
                                                     void* context);

  // --- renaming stored attachments: one under a name the user types, or all after a
  // pattern of fields; the reference is saved first, the library renames the stored files
  // and the panel shows the stored record again.
  // A stored file of a stored, writable reference; otherwise the index becomes -1 and the
  // name empty.
  bool canRenameAttachment_linkName(std::int64_t* index, std::wstring& name) const;
  // The attachment's name, and whether it is a file the library stores.
  bool canRenameRelativeAttachment_linkName(std::int64_t index, std::wstring& name) const;
  void renameAttachment(pf::Object* sender);
  void renameAttachmentDidEnd_returnCode(RenameAttachmentController& dialog, std::int64_t response);
  // The pattern comes from the library's rename sheet, which keeps the last one used.
  void renamePDFs(pf::Object* sender);
  void renamePDFsDidEnd_returnCode(const std::wstring& pattern, std::int64_t response);
  bool doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
      const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t* renamed,
      std::int64_t* empty, std::int64_t* errors, bool* cancelled, bool useSelection) override;
  static pf::String buildRenamePdfsResultMsg_emptyCount_errorCount(std::int64_t renamed,
                                                                   std::int64_t empty,
                                                                   std::int64_t errors);

  // --- the Summary tab: a table of the reference's attachments, its summary and the links
  // to its source and related records; under it the style pop-up and the preview of the
  // stored reference in that style
  ReferenceSummaryTable* summaryView() const { return m_summaryTable.get(); }
  // No record: no rows. Otherwise the attachments and the summary, and one link row for
  // each of the two library commands the library window enables.
  std::int64_t numberOfRowsInSummaryView() const;
  // A fresh cell of the row; none past the rows.
  pf::Ref<ReferenceSummaryCell> summaryView_viewForTableColumn_row(ReferenceSummaryTable& table,
                                                                   long column, std::int64_t row);
  // Nothing to reset: every reload makes the table afresh.
  void resetSummaryView() {}
  SummaryPDFLinksCell* summaryPDFLinksCell() const;
  // The summary text; it sits in the table's text row while the panel shows a record.
  ReferenceSummaryView* referenceSummaryView() const { return m_summaryView.get(); }
  // The link rows' commands, carried out by the library window.
  void viewSourceRecord(pf::Object* sender);
  void viewRelatedRecords(pf::Object* sender);
  // Fills an attachments strip: one entry per attachment, whose pop-up carries that
  // attachment's commands, then the attach button (left out without an attachment helper).
  void configureAttachments_attachFile(pf::StackView* strip, pf::Button* attachFile);
  OZPreviewView* previewView() const { return m_previewView.get(); }
  pf::PopUpButton* styleMenu() const { return m_styleMenu.get(); }
  // Another view (the library window's preview pane) that shows the same preview; while
  // there is one the Summary tab leaves its own preview out.
  void setMirrorPreviewView(OZPreviewView* view);
  // Formats the stored reference again in the style the pop-up shows; a new record, or a
  // panel without a library, leaves the preview as it is.
  void updateRecordPreview();
  // The summary: the reference's main fields as the panel holds them, unsaved edits
  // included.
  void updateSummaryView();
  void updateRecordSummary(OZPreviewView& view);
  // The style notifications: a style chosen anywhere is selected here (added first when
  // missing) and formats the preview; favourites added, removed or replaced.
  void doStyleChangedNotification(const pf::Value& style);
  void doSelectedStyleNotification(const pf::String& style);
  void doAddFavorite(const pf::String& style) { doSelectedStyleNotification(style); }
  void doRemoveFavorite(const pf::String& style);
  void doEditStyleNotification();
  // The pop-up's own choice: the style manager is told, which comes back as a style change.
  void doStyleMenu(pf::Object* sender);
  // The pop-up's first item: the library's style picker, whose choice comes back as a style
  // change. The item is enabled only while the library can show the picker.
  void stylePicker(pf::Object* sender);
  void updateStylePickerItem();

  // --- character formatting of the selected text row: five style buttons that follow the
  // text at the insertion point, and three font families
  enum StyleButton {
    kBoldButton,
    kItalicButton,
    kUnderlineButton,
    kSuperscriptButton,
    kSubscriptButton,
    kStyleButtonCount
  };
  pf::Button* styleButton(StyleButton which) const {
    return m_styleButtons[std::size_t(which)].get();
  }
  // The text view of the selected row when it is a text row; none otherwise.
  pf::TextView* editingView() const;
  void bold(pf::Object* sender);
  void italic(pf::Object* sender);
  void underline(pf::Object* sender);
  void superscript(pf::Object* sender);
  void subscript(pf::Object* sender);
  void setArialFont(pf::Object* sender);
  void setCourierNewFont(pf::Object* sender);
  void setTimesNewRomanFont(pf::Object* sender);
  void setButtonStatesWithView(pf::TextView* view);
  void setButtonStatesWithAttributes(const pf::AttributedString::Attributes& attributes);
  void clearButtonStates();
  // The buttons follow the field the keyboard moves into.
  void firstResponderChanged(pf::Responder* responder) override;
  // The tabs in turn, round again at either end.
  void selectNextTab(pf::Object* sender);
  void selectPreviousTab(pf::Object* sender);
  // Highlights the sender's text as the one search term everywhere in the panel.
  void find(pf::Object* sender);

  // --- retraction: each tab shows the warning while the reference is retracted
  void updateRetractions();
  RetractionWatchWarningSplitViewController* retractionSplit(long tab) const;

  // --- the shared record's events
  void notifyLibraryRecordChanged(pf::Object* sender) override;
  void notifyLibraryRecordCommitChanges(pf::Object* sender) override;
  void notifyLibraryRecordReverted(pf::Object* sender) override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void clearRecord();
  void displayNewReference();
  void loadRecordRows();
  // The attachment commands work through the rows: rows left for the Reference tab are
  // made for the shown record first, so that no command acts on an earlier record's rows.
  void bindRowsIfStale();
  void refreshCurrentReference();
  void updateSaveButton();
  bool canChangeAttachments() const;
  // The attachment a command acts on; -1 with none.
  std::int64_t attachmentOfSender(pf::Object* sender) const;
  // A menu item's represented object is the attachment its command names.
  void rememberSenderAttachment(pf::Object* sender);
  void rebindRenamedRecord();
  std::int64_t m_selectedAttachment = -1;
  // After the attachments row changed: the shared record takes it, and the tabs follow.
  void attachmentsChanged();
  void textDidChange(const pf::Object* sender);

  OZQuickEditLibrary* m_library = nullptr;
  pf::Ref<LibraryRecordProxy> m_libraryRecordProxy;
  pf::Ref<pf::KeyObservation> m_editedObservation;
  bool m_readOnly = false;
  bool m_newRecord = false;
  long m_selectedTab = kReferenceTab;
  std::vector<pf::String> m_searchTerms;
  // The shown record's rows wait for the Reference tab.
  bool m_rowsStale = false;
  pf::Weak<pf::Object> m_saveSync;
  pf::Weak<pf::SegmentedControl> m_tabsSegmentedControl;
  pf::Ref<OZRefItemTable> m_refsDetail;
  pf::Ref<pf::ScrollView> m_refsDetailScroll;
  pf::Ref<pf::Button> m_saveButton;
  pf::Ref<pf::PopUpButton> m_refTypePopup;
  std::array<pf::Ref<pf::View>, kTabCount> m_tabViews;
  pf::Ref<Refloom::PDFWindowContainerController> m_pdfController;
  pf::Weak<pf::PopUpButton> m_pdfSelector;
  pf::Weak<pf::Button> m_pdfAttacher;
  std::int64_t m_selectedPDFViewAttachment = 0;
  // The bound record's PDF waits for the PDF tab.
  bool m_pdfStale = true;
  // The Summary tab.
  void loadSummaryTab();
  void layOutSummaryTab();
  void observeStyleNotifications();
  void showPreviewText(const pf::String& text);
  pf::Ref<ReferenceSummaryView> m_summaryView;
  pf::Ref<ReferenceSummaryTable> m_summaryTable;
  pf::Ref<pf::ScrollView> m_summaryScroll;
  pf::Ref<OZPreviewView> m_previewView;
  pf::Weak<OZPreviewView> m_mirrorPreviewView;
  pf::Ref<pf::PopUpButton> m_styleMenu;
  std::array<pf::Ref<RetractionWatchWarningSplitViewController>, kTabCount> m_retractionSplits;
  // The keyboard and spelling.
  bool m_spellCheckListMode = false;
  // Character formatting.
  void loadStyleButtons(pf::View& root);
  std::array<pf::Ref<pf::Button>, kStyleButtonCount> m_styleButtons;
};
