#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "HVServices/Types.h"

#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZNotifyingWindow.h"
#include "app/references/SharedRecords/LibraryRecordDelegateProtocol.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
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
namespace Refloom {
class PDFWindowContainerController;
}
namespace pf {
class Button;
class MenuItem;
class PopUpButton;
class ScrollView;
class SegmentedControl;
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
                                   public OZFirstResponderChangedObserver {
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
  pf::TextView* firstTextView() const;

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
  bool doConvertPDFLinks_unconverted(std::int64_t* converted, std::int64_t* unconverted);

  // --- the Summary tab: the summary of the reference, the style pop-up and the preview of
  // the stored reference in that style
  ReferenceSummaryView* referenceSummaryView() const { return m_summaryView.get(); }
  OZPreviewView* previewView() const { return m_previewView.get(); }
  pf::PopUpButton* styleMenu() const { return m_styleMenu.get(); }
  // Another view (the library window's preview pane) that shows the same preview.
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
  void refreshCurrentReference();
  void updateSaveButton();
  bool canChangeAttachments() const;
  // The attachment a command acts on; -1 with none.
  std::int64_t attachmentOfSender(pf::Object* sender) const;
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
  void observeStyleNotifications();
  void showPreviewText(const pf::String& text);
  pf::Ref<ReferenceSummaryView> m_summaryView;
  pf::Ref<OZPreviewView> m_previewView;
  pf::Weak<OZPreviewView> m_mirrorPreviewView;
  pf::Ref<pf::PopUpButton> m_styleMenu;
  std::array<pf::Ref<RetractionWatchWarningSplitViewController>, kTabCount> m_retractionSplits;
  // Character formatting.
  void loadStyleButtons(pf::View& root);
  std::array<pf::Ref<pf::Button>, kStyleButtonCount> m_styleButtons;
};
