#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordAttachments.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/TiledMultiviewColumn.h"
#include "app/references/IAttachmentFieldHelper.h"
#include "app/references/Window/Document/OZReferenceSpellChecker.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/PdfFieldHelperDelegate.h"
#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Document.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/MenuItem.h"

class CImageFieldHelper;
class CPdfFieldHelper;
class OZRefItemTableController;

// The editable form of one reference: a column of rows, one a field, each its label above
// its value, in the generic type's field order (with the rating row first when the user
// shows it). The table decides which fields get rows, which kind of cell each gets and
// which term list completes it; it writes the rows back into its record and tells which
// rows changed. Two-reference dialogs fill two tables with the add operations themselves
// and keep them scrolled together. Cells taken out are kept per kind for the next build.
// Files dragged over the rows go where their window takes them: a reference window attaches
// them, a library window gives them to the reference its panel shows.
class OZRefItemTable : public TiledMultiviewColumn,
                       public OZReferenceSpellChecker,
                       public PdfFieldHelperDelegate,
                       public pf::DraggingDestination {
 public:
  // The kinds of cell; the same numbers key the cache.
  // Posted with the table as object after a file was attached through it.
  static constexpr const char* kAppendedPdfLink = "Appended PDF Link";
  enum CellKind : std::int32_t { kPlain = 0, kLinks = 1, kImage = 2, kPdfLinks = 3, kRating = 4 };
  enum class RowKind { kText, kFileAttachments, kFigure, kRating };
  // A row as the two-reference dialogs read it.
  struct Row {
    pf::String title;
    pf::Ref<pf::AttributedString> contents;
    RowKind kind = RowKind::kText;
    HVServices::FieldID field = 0;
    bool highlighted = false;
  };

  explicit OZRefItemTable(pf::Rect frame = {});
  ~OZRefItemTable() override;

  // --- record and set-up
  void setRecord(const OZRecord& record) { m_record = record; }
  // The record as set, with what commitRecordViews wrote into it.
  const OZRecord& getRecord() const { return m_record; }
  OZRecord& getRecord() { return m_record; }
  // The helpers stay their owner's; the table only hands them to its rows.
  void setImageFieldHelper(CImageFieldHelper* helper) { m_imageFieldHelper = helper; }
  void setPdfFieldHelper(CPdfFieldHelper* helper) { m_pdfFieldHelper = helper; }
  CImageFieldHelper* imageFieldHelper() const { return m_imageFieldHelper; }
  CPdfFieldHelper* pdfFieldHelper() const { return m_pdfFieldHelper; }
  void setParentDocument(pf::Document* document) {
    m_parentDocument = pf::Weak<pf::Document>(document);
  }
  pf::Document* parentDocument() const { return m_parentDocument.get(); }
  // The controller is a pf::Object that implements OZRefItemTableController; held weakly.
  void setController(pf::Object* controller) { m_controller = pf::Weak<pf::Object>(controller); }
  OZRefItemTableController* controller() const;
  void setReadOnly(bool readOnly);
  bool readOnly() const { return m_readOnly; }
  void setNewRecord(bool isNew) { m_isNewRecord = isNew; }

  // Rebuilds every row from the record; engine failures throw their code.
  void createRecordViews();
  // Writes every row's text back into the record.
  void commitRecordViews();

  // --- change tracking
  bool recordChanged() const;
  void setRecordChanged(bool changed) { m_rememberRecordChanged = changed; }
  bool isRowChanged(std::int64_t row) const;
  void setRowChanged(std::int64_t row);
  void setRowUnChanged(std::int64_t row);
  void clearChangedFlags();
  // Before a save: a rating typed into its row goes into the record in its stored form. A
  // rating changed to text that is no rating is refused with a message that says what the
  // row takes and quotes what was typed: the record keeps the stored rating, which its row
  // (of `rows`, when there are rows) shows again, selected, and the rest of the record is
  // saved as typed. False when the rating was refused.
  static bool prepareRatingForSave(OZRecord& record, const OZRecord& stored, OZRefItemTable* rows);

  // --- undo: when the host saves, the next typing in a row starts a new step, and what undo
  // would do to the figure is dropped with the image it named
  void breakUndoCoalescingForTextViews();
  void removeAllUndoActionsForAttachmentViews();

  // --- rows and fields
  // The row whose editor has the focus, else the row that had it last (shown as the
  // inactive selection): two tables side by side each keep a selected row.
  std::int64_t selectedRow() const {
    const std::int64_t focused = TiledMultiviewColumn::selectedRow();
    return focused >= 0 ? focused : lastSelectedRow();
  }
  OZRefItemCell* cellAt(std::int64_t row) const;
  HVServices::FieldID FIDforRow(std::int64_t row) const;
  std::int64_t RowIDforFieldID(HVServices::FieldID field) const;
  void setFieldID_forRow(HVServices::FieldID field, std::int64_t row);
  std::int64_t imageFieldIsAt() const { return m_imageFieldIsAt; }
  std::int64_t pdfFieldIsAt() const { return m_pdfFieldIsAt; }
  std::int64_t urlFieldIsAt() const { return m_urlFieldIsAt; }
  bool selectRowUsingFieldID_range(HVServices::FieldID field, pf::Range range);
  pf::Range getRowSelectionRange(std::int64_t row) const;
  void setSelectionRange_forRow(pf::Range range, std::int64_t row);
  void setHighlight(std::int64_t row);
  void setReadOnly_forRow(bool readOnly, std::int64_t row);
  // The attachments row lists its files through the one helper, the figure row shows its
  // image through the other; any other row takes neither.
  void setFieldHelper_forRow(CPdfFieldHelper* helper, std::int64_t row);
  void setFieldHelper_forRow(CImageFieldHelper* helper, std::int64_t row);
  void setAutoCompleteList_forRow(Refloom::ITermList* list, std::int64_t row);
  // The list that completes a field for a reference type: the one linked to the field, when
  // it serves the type; empty otherwise, and always without a library document.
  Ovalith::CBasePtr<Refloom::ITermList> autoCompleteListForField_refTypeID(
      HVServices::FieldID field, HVServices::ReferenceTypeID type) const;

  // --- adding rows; each answers the new row's index
  using TiledMultiviewColumn::addRowWithTitle_attributedContents;
  std::int64_t addRowWithTitle_attributedContents(const pf::String& title,
                                                  const pf::Ref<pf::AttributedString>& contents);
  std::int64_t addLinksWithTitle_attributedContents(const pf::String& title,
                                                    const pf::Ref<pf::AttributedString>& contents);
  std::int64_t addImageWithTitle_attributedContents(const pf::String& title,
                                                    const pf::Ref<pf::AttributedString>& contents);
  std::int64_t addPdfLinksWithTitle_attributedContents(
      const pf::String& title, const pf::Ref<pf::AttributedString>& contents);
  std::int64_t addRatingWithTitle_attributedContents(const pf::String& title,
                                                     const pf::Ref<pf::AttributedString>& contents);

  pf::Ref<TitledTextView> createCellViewWithFrame(pf::Rect frame) override;
  void deleteRow(std::int32_t row) override;
  void deleteAllRows() override;
  // Cells waiting in the cache, by kind.
  std::size_t cachedCount(std::int32_t kind) const;

  // --- row jumps (the notifications' object is a cell)
  void nextRow(const pf::Notification& n);
  void previousRow(const pf::Notification& n);
  void firstRow(const pf::Notification& n);
  void lastRow(const pf::Notification& n);

  // --- what the two-reference dialogs read and do
  std::vector<Row> rows() const;
  // Replaces a row's text as the user would, marking it changed.
  void setRowText(std::int64_t row, const pf::String& text);
  // Scrolling in step: the table follows the other table's scroll view up and down, however
  // it was scrolled; each table of a pair is given the other, so that either side leads.
  void setSynchronizedScrollView(OZRefItemTable* other);
  OZRefItemTable* synchronizedScrollView() const { return m_syncWithRefItemTable.get(); }
  void stopSynchronizing();
  void synchronizedViewContentBoundsDidChange(const pf::Notification& n);

  // --- file attachments: a change goes into the record and the rebuilt rows, marked
  // changed; it reaches the library with the next save. Each answers whether it changed.
  // While the attachments row is shown the change is that row's own edit, one step that
  // undo takes back.
  bool doAppendPdfLink_useRelative_suppressErrorMsg(const std::wstring& path, bool relative,
                                                    bool quiet);
  // The attachments row's own edits, with the record for naming stored copies; false for a
  // row out of range or of another kind, as when nothing changed.
  bool appendPdfLink_useRelative_forRow(const std::wstring& path, bool relative, std::int64_t row,
                                        bool quiet = false);
  bool appendPdfLink_linkData_linkDataLength_renameOptions_forRow(
      const std::wstring& name, const void* data, std::int64_t length,
      const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t row);
  bool convertPdfLinks_unconverted_forRow(std::int64_t* converted, std::int64_t* unconverted,
                                          std::int64_t row);
  // Whether the attachments row's stored files may be renamed: those selected in its grid
  // (their indexes in the list) when the selection is to be used and there is one, all of
  // them (an empty list) otherwise.
  bool canRenameRelativePdfs_useSelection_indexList(std::int64_t row, bool useSelection,
                                                    std::vector<std::int64_t>* indexes) const;
  bool removePdfLink(std::int64_t index);
  // The library's data folder, where the link opener may open files without asking.
  std::filesystem::path dataFolder() const;
  // Attach File...: the file the user chooses, copied into the data folder unless the user
  // turns the panel's check box off.
  void OnLinkToPDF(pf::Object* sender);
  void linkToPDFDidEnd_returnCode_contextInfo(pf::OpenPanel& panel, long code,
                                              LinkToPdfAccViewCtrlr* accessory) override;
  // Opens the attachment at the caret of the attachments row (the first without one).
  void OnOpenLinkPDF(pf::Object* sender);
  // Save As...: a copy of the attachment at the caret, written where the user chooses.
  bool canSaveAttachmentAs() const;
  void OnSaveAttachmentAs(pf::Object* sender);
  void saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel, long code,
                                                     void* context) override;
  // Copies the file of the attachment at that index of the row to the path, replacing a
  // file there; false, with the reason shown, when it cannot.
  bool saveAttachmentAs(std::size_t index, const std::string& path);
  // Convert to Relative Links: files linked where they lie are copied into the library's
  // data folder, each link replaced in its place by a link to the copy; web links stay.
  bool canConvertPDFLinks() const;
  void OnConvertPDFLinks(pf::Object* sender);
  bool doConvertPDFLinks(std::int64_t& converted, std::int64_t& unconverted);
  // Rename Attachment...: the stored file of the attachment at the caret takes the name the
  // user gives. Pending edits are stored first; afterwards the row shows the library's text,
  // so that a later save keeps the new name.
  bool canRenameAttachment(std::int64_t& index, std::wstring& name) const;
  bool isDuplicateAttachmentName(const std::wstring& name) const;
  void OnRenameAttachment(pf::Object* sender);
  bool renameAttachment(std::int64_t index, const std::wstring& name);
  // The library's rename of one stored attachment of a stored record (database, record id,
  // link index, new name → the engine's code); until the engine offers it, it refuses.
  using AttachmentRenamer = std::function<std::int16_t(HVServices::IDatabase*, const char*,
                                                       std::int32_t, const wchar_t*)>;
  static AttachmentRenamer& attachmentRenamer();

  // --- the figure: a change goes into the record and the rebuilt rows, marked changed;
  // the captured image reaches the library with the next save, or goes at a revert.
  // Attach Figure...: an image file the user chooses.
  void OnReferencesAttachFigure(pf::Object* sender);
  // Makes the image file the figure; a figure already there is replaced when the user
  // agrees. False, with the reason shown, when nothing changed.
  bool insertFigure(const std::wstring& path);
  // Opens the figure's stored file.
  void OnReferencesOpenFigure(pf::Object* sender);
  // The figure's key: the figure row's text, or the record's when the row is not shown.
  std::wstring figureKey() const;
  // The figure's stored file; empty when the key names none.
  std::wstring figurePath() const;
  // Empties the figure, whose image goes at the next save.
  void removeFigure();

  bool validateMenuItem(pf::MenuItem& item);
  const pf::MethodTable& methods() const override;

  // --- drops: only a drag that carries files, and only where the window takes it
  pf::DragOperation draggingEntered(const pf::DraggingInfo& info) override;
  bool performDragOperation(const pf::DraggingInfo& info) override;

  // --- spelling: the fields are checked as one document of the library. The table checks
  // one reference and has no list mode; a host (the reference panel) that walks a list of
  // references answers the walk and list mode for it.
  void setSpellCheckHost(OZReferenceSpellChecker* host) { m_spellCheckHost = host; }
  std::int64_t spellCheckerDocumentTag() override;
  HVServices::FieldID fieldIDForTextView(pf::TextView& textView) override;
  void getNextReferenceField_nextReferenceField(pf::TextView& after,
                                                const FieldVisitor& visit) override;
  pf::TextView* firstTextView() const override {
    return m_spellCheckHost ? m_spellCheckHost->firstTextView() : nullptr;
  }
  bool spellCheckListMode() const override {
    return m_spellCheckHost && m_spellCheckHost->spellCheckListMode();
  }
  void setSpellCheckListMode(bool listMode) override {
    if (m_spellCheckHost) m_spellCheckHost->setSpellCheckListMode(listMode);
  }
  // The editor of the next text row after the editor's own, round the rows.
  OZRefAutoCompleteText* nextKeyTextView(pf::TextView& textView) const;

  // Asks the controller; true without one.
  bool saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel);

 private:
  std::int64_t addRowOfKind(CellKind kind, const pf::String& title,
                            const pf::Ref<pf::AttributedString>& contents);
  void forgetUndoOfRow(OZRefItemCell& cell);
  void cacheItem(const pf::Ref<OZRefItemCell>& cell);
  pf::Ref<OZRefItemCell> getCachedItemByType(std::int32_t kind);
  std::int64_t rowOfCell(const pf::Notification& n) const;
  bool inTable(std::int64_t row) const { return row >= 0 && row < countRows(); }
  // The attachments row's links, and the index of the one file selected in its grid;
  // nullopt with none or several selected.
  std::optional<std::size_t> selectedAttachment(
      std::vector<IAttachmentFieldHelper::LinkInfoRec>& links) const;
  // The attachments row's text, or the record's when the row is not shown.
  std::wstring attachmentsText() const;

  std::int32_t rowTypeToMake = kPlain;
  bool m_readOnly = false;
  bool m_isNewRecord = false;
  bool m_rememberRecordChanged = false;
  std::int64_t m_imageFieldIsAt = -1;
  std::int64_t m_pdfFieldIsAt = -1;
  std::int64_t m_urlFieldIsAt = -1;
  bool shouldAcceptNotification = false;
  pf::Weak<OZRefItemTable> m_syncWithRefItemTable;
  CImageFieldHelper* m_imageFieldHelper = nullptr;
  CPdfFieldHelper* m_pdfFieldHelper = nullptr;
  // The attachment the save panel is open for.
  std::optional<std::size_t> m_attachmentToSave;
  OZRecord m_record;
  pf::Weak<pf::Document> m_parentDocument;
  pf::Weak<pf::Object> m_controller;
  std::map<std::int32_t, std::vector<pf::Ref<OZRefItemCell>>> itemCache;
  // The clip view whose scrolling the table follows.
  pf::Weak<pf::View> m_syncedClipView;
  std::int64_t m_ownSpellTag = 0;
  OZReferenceSpellChecker* m_spellCheckHost = nullptr;
};
