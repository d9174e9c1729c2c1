#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/references/Window/Fields/OZRefItemTableController.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/XdgMailer.h"
#include "pf/ui/Document.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Range.h"
#include "pf/ui/WindowController.h"

class CImageFieldHelper;
class CPdfFieldHelper;
class OZRefItemTable;
namespace Refloom {
class PDFContainerController;
class PDFViewerHost;
struct PDFAttachmentLink;
}  // namespace Refloom
class OZReferenceWindow;
class ReferenceWindowLayout;
class OZReferenceWindowLibrary;
namespace pf {
class TextView;
class Button;
class NibContext;
class NibRegistry;
class Toolbar;
class PopUpButton;
class SegmentedControl;
class ScrollView;
class TextField;
class View;
}  // namespace pf

// The window in which one reference of a library is created and edited: its fields as the
// rows of a field table, a reference-type popup, next and previous buttons that walk the
// list the library window showed when the window was opened, a read-status button and a
// line with the reference's dates. The controller owns the record being edited and every
// decision on loading, saving, reverting and closing.
class ReferenceWindowController : public pf::WindowController,
                                  public OZRefItemTableController,
                                  public TermSRC {
 public:
  static constexpr const char* kNibName = "ReferenceWindow";

  static void registerNibs(pf::NibRegistry& nibs);

  ReferenceWindowController();
  ~ReferenceWindowController() override;

  // --- set-up by the library window
  void setParentLibraryDocument_recordCount_database_recList(
      pf::Document* document, std::int64_t count, Ovalith::CBasePtr<HVServices::IDatabase> db,
      Ovalith::CBasePtr<HVServices::IRecordList> list);
  // Shows the reference at index of the walked list with that id (-1 and none: a new
  // reference), after storing the shown one's edits; false when the user cancelled or the
  // store failed, and the window keeps its reference and edits.
  bool setRecordInfo_itsID(std::int64_t index, Ovalith::CBasePtr<HVServices::IString> id);

  // The window's frame as the library last kept it (nothing when it kept none, or a frame
  // that cannot be a window's); the field table takes the focus.
  void setWindowFrame(Ovalith::CBasePtr<HVServices::IDatabase> db);
  // Keeps the window's frame and layout in the library, for the next window.
  void saveWindowFrame();
  // The library's per-library properties of the window.
  static constexpr std::int32_t kFrameProperty = 11;
  static constexpr std::int32_t kLayoutProperty = 31;
  // "x y width height"; nullopt for text that is no frame a window may take.
  static std::string frameString(const pf::Rect& frame);
  static std::optional<pf::Rect> frameFromString(const std::string& text);
  static constexpr std::int32_t kLayoutSizesProperty = 33;
  // The active layout (ReferenceWindowLayout's configurations); 0 without a layout.
  std::int64_t layoutConfiguration() const;
  // The split's sizes as the layout keeps them; null without a layout.
  pf::Value layoutSizes() const;

  // The window closed: the library window lets go of this controller.
  void referenceWindowClosed();

  // The library window's side, when the document does not answer it itself.
  void setLibrary(std::shared_ptr<OZReferenceWindowLibrary> library) {
    m_library = std::move(library);
  }
  // The library the window writes to at once (the rating row's clicks); null for none.
  OZReferenceWindowLibrary* windowLibrary() const { return library(); }

  // --- what the field table and the rest of the program ask
  Ovalith::CBasePtr<HVServices::IDatabase> myDatabase() const override { return m_myDatabase; }
  Ovalith::CBasePtr<HVServices::IString> myRefID() const override { return m_myRefID; }
  Ovalith::CBasePtr<HVServices::IRecordList> recordList() const { return m_myRecList; }
  std::int64_t myRecordIndex() const { return m_myRecordIndex; }
  std::string recordID() const;
  bool IsNewRecord() const { return m_bNewRecord; }
  bool IsRead() const { return m_bIsRead; }
  bool isSaving() const { return m_isSaving; }
  OZRecord* currentRecord() { return &m_currentRecord; }
  const OZRecord& recordRevertFrame() const { return m_recordRevertFrame; }
  bool showEmptyFields() const;
  bool isInTrash();
  bool isLibraryReadOnly() const;
  bool determineReadOnly();
  pf::Document* libraryDocument() const { return m_myParentDocument.get(); }

  OZReferenceWindow* referenceWindow() const { return m_referenceWindow.get(); }
  OZRefItemTable* masterView() const { return m_masterView.get(); }
  pf::PopUpButton* refTypePopup() const { return m_refTypePopup.get(); }
  pf::Button* nextRecordButton() const { return m_nextRecordButton.get(); }
  pf::Button* prevRecordButton() const { return m_prevRecordButton.get(); }
  pf::Button* readStatusButton() const { return m_readStatusButton.get(); }
  pf::TextField* timestampText() const { return m_timestampText.get(); }

  // --- showing
  void renderRecordViewsWith(const OZRecord& record);
  // The rows' texts, the popup's type and the read status, as a record.
  void loadNewRecordFromRIVs(OZRecord& record);
  void makeWindowTitle();
  void setStatusBarTimestamps();
  void loadReferenceTypesPopup();
  void updateReadStatusButton();
  bool selectRowUsingFieldID_range(HVServices::FieldID field, pf::Range range);

  // --- saving and reverting
  bool recordChanged() const;
  void setRecordChanged(bool changed) { m_rememberRecordChanged = changed; }
  bool saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel) override;
  void recordWasSaved(const OZRecord& saved);
  void updateLibrary() override;
  void attachmentsReloaded(const std::wstring& text) override;
  void revertReference();
  // The library's new version of the shown reference (a sync changed it) with the user's
  // unsaved edits kept and still marked; false without a stored reference.
  bool refreshWithUserEdits();
  // The selected field kept across a rebuild of the rows: its field id, and whether no row
  // was selected and the row that had the focus last was taken instead.
  struct SelectedField {
    bool inactive = false;
    HVServices::FieldID fieldID = 0;
  };
  void saveSelectedField(SelectedField* field) const;
  // Selects the first row of the kept field (inactive when it was), nothing when none shows it.
  void restoreSelectedField(const SelectedField* field);

  // --- attachments: files go into the rows, and into the library with the next save
  CPdfFieldHelper* pdfFieldHelper() const { return m_pdfFieldHelper.get(); }
  CImageFieldHelper* imageFieldHelper() const { return m_imageFieldHelper.get(); }
  // Attaches a file, copied into the library's data folder.
  bool doAttachFile(const std::wstring& path);
  // A file found for the reference (bytes under a proposed name, or without bytes the file
  // at that path) joins the attachments, stored in the data folder and named by the
  // options; the address it came from joins the URLs. Unsaved, with the user's other edits.
  bool doAttachFile_url_linkData_linkDataLength_renameOptions(
      const std::wstring& fileName, const std::wstring& url, const void* data, long length,
      const HVServices::IRecordAttachments::RenameOptions* options);
  // Shows the current record again after its attachments changed: nothing for a new one.
  void doReloadFields();
  bool removePDF(std::int64_t index);
  // Helpers bound to the shown record; the old ones drop what was never saved.
  void reinitFileFieldHelpers();
  void resetFileFieldHelpers();

  // --- field display
  static constexpr const char* kShowFieldsChange = "REFLOOM_SHOWFIELDSCHANGE";
  static constexpr const char* kShowFieldsChangeQuickEdit = "REFLOOM_SHOWFIELDSCHANGE_QUICKEDIT";
  pf::PopUpButton* showHideFields() const { return m_showHideFields.get(); }
  void updateShowHideFields();
  // Item 1 switches the display of empty fields, item 2 the rating row, for every window.
  void OnShowHideFieldsChanged(pf::Object* sender);
  // Rebuilds the rows after a change of what they show, keeping the edits.
  void rebuildKeepingEdits(bool reloadTypes);

  // --- where the term-list helper inserts terms: the selected row's editor
  pf::TextView* selectedTextView() const;
  bool isEditableTermListField() const override { return selectedTextView() != nullptr; }
  HVServices::FieldID termListFieldID() const override;
  std::optional<pf::String> termListFieldString() const override;
  pf::Range termListFieldSelectedRange() const override;
  std::size_t termListFieldLength() const override;
  // Puts the text in place of the selection, then selects the range; nothing without a field.
  void insertTerms_selectedRange(const pf::String& text, pf::Range range) override;

  // --- the toolbar: the reference type, the read status and the walk through the list
  static constexpr const char* kToolbarReferenceType = "ReferenceType";
  static constexpr const char* kToolbarMarkAsRead = "Mark as Read";
  static constexpr const char* kToolbarNavigation = "Navigation";
  // The items follow the shown reference: its type, its read status, where it stands.
  void updateToolbar(HVServices::ReferenceTypeID type);
  pf::PopUpButton* toolbarTypePopup() const { return m_toolbarTypePopup.get(); }
  pf::SegmentedControl* navigationSegments() const { return m_navigationSegments.get(); }
  // A click on the navigation item: segment 0 the previous reference, 1 the next.
  void OnNavigationSegment(pf::Object* sender);

  // --- layouts and the PDF tab: the tab shows the PDF selected in the attachments row,
  // else the first of the field that opens
  ReferenceWindowLayout* layout() const { return m_layout.get(); }
  Refloom::PDFContainerController* pdfController() const;
  void attachmentsRowEdited() override;
  // The library's side of PDF viewing (null outside a library window's document).
  Refloom::PDFViewerHost* pdfViewerHost() const;
  // The attachments as the row shows them (unsaved edits included), else as stored.
  std::vector<Refloom::PDFAttachmentLink> pdfAttachmentLinks() const;
  pf::SegmentedControl* layoutConfigurationSegments() const;
  void OnActivateReference(pf::Object* sender);
  void OnActivatePDF(pf::Object* sender);
  // The PDF pane's Close: the window closes as its close button closes it.
  void OnPDFCloseRef(pf::Object* sender);
  // The segments' action: the layout of the selected segment.
  void OnLayoutSegment(pf::Object* sender);
  void refreshPdfPane();
  void clearRecord();
  // What the PDF tab asks of the reference: it has one; Attach File... of the rows; the
  // attachments row's text (nullopt when the row is not shown).
  bool hasRecord() const { return true; }
  void attachPDF(pf::Object* sender) { onAttachPDF(sender); }
  void onAttachPDF(pf::Object* sender);
  std::optional<std::wstring> currentPDFField() const;

  // --- commands
  // --- what reaches the library (ReferenceWindowLibraryCommands.cpp)
  // E-mail: the shown reference, stored first without Cancel, goes to the library to send;
  // without a library that sends it, the desktop's mailer gets the reference's fields.
  void OnReferencesEmail(pf::Object* sender);
  // The message of the shown reference, from the rows as they are.
  pf::MailMessage mailForReference() const;
  // Rename Attached Files: the library's rename sheet chooses the fields; the reference is
  // stored, the library renames its stored files after them and the rows take the names.
  void OnRenamePDFs(pf::Object* sender);
  // A writable library, a stored reference and a stored file among its attachments.
  bool canRenamePdfs() const;
  // false when nothing was renamed; cancelled when the user kept the edits unsaved.
  // With useSelection only the files selected in the attachments row are renamed (all of
  // them without a selection).
  bool doRenamePDFs(const std::wstring& fields, std::int64_t& renamed, std::int64_t& empty,
                    std::int64_t& failed, bool& cancelled, bool useSelection);
  static pf::String buildRenamePdfsResultMsg(std::int64_t renamed, std::int64_t empty,
                                             std::int64_t failed);
  // Find Full Text for the shown, stored reference: the library queues it.
  void OnFindFullText(pf::Object* sender);
  bool canFindFullText() const;
  void doFindFullText();
  void OnFindFullTextAuthenticate(pf::Object* sender);
  // A URL found for the shown reference joins its URLs (a line of its own; not again when
  // skip is set and it is there); it is stored with the next save. false for no URL.
  bool doAttachUrl_skipIfAlreadyAttached(const std::wstring& url, bool skip);
  void OnRefTypeSelectionChanged(pf::Object* sender);
  void doNextPrevRecord(pf::Object* sender);
  void OnChangeReadStatus();
  void notifyReadStatusChanged(bool read);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  OZReferenceWindowLibrary* library() const;
  Ovalith::CBasePtr<HVServices::IRecordList> listOfThisRecord() const;
  HVServices::ReferenceTypeID defaultRefType() const;
  void showRefType(HVServices::ReferenceTypeID type);
  HVServices::ReferenceTypeID popupRefType() const;
  void updateNavigationButtons();
  void setNavigationEnabled(bool previous, bool next);
  static void installLayout(pf::NibContext& nib, ReferenceWindowController& owner, pf::View& fields,
                            pf::Toolbar& toolbar);
  void restoreLayout(HVServices::IDatabase* db);
  void saveLayout();
  // The preview of the attachment selected in the row, else of the first (last: the last)
  // PDF file of the field.
  void showPdfAttachment(bool last);

  pf::Weak<OZReferenceWindow> m_referenceWindow;
  pf::Weak<pf::ScrollView> m_scroller;
  pf::Weak<OZRefItemTable> m_masterView;
  pf::Weak<pf::TextField> m_timestampText;
  pf::Weak<pf::PopUpButton> m_refTypePopup;
  pf::Weak<pf::Button> m_nextRecordButton;
  pf::Weak<pf::Button> m_prevRecordButton;
  pf::Weak<pf::Button> m_readStatusButton;
  pf::Weak<pf::PopUpButton> m_showHideFields;
  pf::Weak<pf::PopUpButton> m_toolbarTypePopup;
  pf::Weak<pf::SegmentedControl> m_navigationSegments;
  pf::Weak<pf::Document> m_myParentDocument;
  Ovalith::CBasePtr<HVServices::IRecordList> m_myRecList;
  Ovalith::CBasePtr<HVServices::IDatabase> m_myDatabase;
  std::int64_t m_myRecordIndex = -1;
  std::int64_t m_myRecordCount = -1;
  Ovalith::CBasePtr<HVServices::IString> m_myRefID;
  bool m_rememberRecordChanged = false;
  OZRecord m_currentRecord;
  bool m_bNewRecord = false;
  bool m_bIsRead = false;
  bool m_isSaving = false;
  OZRecord m_recordRevertFrame;
  std::unique_ptr<CImageFieldHelper> m_imageFieldHelper;
  std::unique_ptr<CPdfFieldHelper> m_pdfFieldHelper;
  std::shared_ptr<OZReferenceWindowLibrary> m_library;
  pf::Ref<ReferenceWindowLayout> m_layout;
};
