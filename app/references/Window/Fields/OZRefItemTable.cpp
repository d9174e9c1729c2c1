/*
 * Shows a reference record as a column of field rows and writes the rows back to it.
 * createRecordViews builds rows from m_record and commitRecordViews copies them back; commands
 * whose field has no row commit first, change the record, then rebuild. The positions of the URL,
 * attachments and figure rows are set by the build and are -1 without such a row, and many methods
 * branch on that. Rows taken out wait in a cache by kind and are handed out again by
 * createCellViewWithFrame. A change is remembered in its row's flag, or in the table when no row
 * can hold it.
 */
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/ITermLists.h"
#include "app/core/Application/MessageWords.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/references/RatingFieldText.h"
#include "app/references/RenameAttachmentChecks.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Fields/LinkToPdfAccViewCtrlr.h"
#include "app/references/Window/Fields/OZInsertObjectController.h"
#include "app/references/Window/Fields/OZRefImageCell.h"
#include "app/references/Window/Fields/OZRefItemTableController.h"
#include "app/references/Window/Fields/OZRefLinksCell.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/references/Window/Fields/OZRefRatingCell.h"
#include "app/references/Window/Fields/RenameAttachmentController.h"
#include "app/references/Window/List/OZRecordListCells.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileOps.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/TextCase.h"
#include "pf/UserAgent.h"
#include "pf/Workspace.h"
#include "pf/spell/SpellChecker.h"
#include "pf/ui/Image.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace {

using HVServices::Fields;
using RefTypeEntry = Ovalith::CBasePtr<HVServices::IReferenceTypeInfo>;

// A null pointer and bytes that are not valid UTF-8 both give an empty string.
pf::String tableUtf8(const char* text) {
  return text ? pf::String::fromUtf8(text).value_or(pf::String()) : pf::String();
}

// The label a type gives a field; nothing when the type lacks it.
std::optional<pf::String> tableLabelIn(HVServices::IReferenceTypeInfo* type,
                                       HVServices::FieldID field) {
  // An empty label still counts as a label: only a failed call or a missing string says that the
  // type lacks the field, and createRecordViews chooses the rows to show by that difference.
  Ovalith::CBasePtr<HVServices::IString> label;
  if (!type || type->GetFieldLabel(field, label.Out()) != 0 || !label) return std::nullopt;
  return tableUtf8(label->c_str());
}

// Compares the exact class, so a class derived from one of these four counts as plain rather than
// as its base. The answer is the key of the cache and has to agree with the classes
// createCellViewWithFrame makes for each kind; otherwise a reused row would have the wrong class.
std::int32_t kindOfCell(const OZRefItemCell& cell) {
  if (pf::isExactly<OZRefPdfLinksCell>(cell)) return OZRefItemTable::kPdfLinks;
  if (pf::isExactly<OZRefImageCell>(cell)) return OZRefItemTable::kImage;
  if (pf::isExactly<OZRefLinksCell>(cell)) return OZRefItemTable::kLinks;
  if (pf::isExactly<OZRefRatingCell>(cell)) return OZRefItemTable::kRating;
  return OZRefItemTable::kPlain;
}

}  // namespace

OZRefItemTable::OZRefItemTable(pf::Rect frame) : TiledMultiviewColumn(frame) {}

// Row and scroll observers capture this, so they must not outlive the table.
OZRefItemTable::~OZRefItemTable() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

// Null when no controller is set or it is of another class; the callers test for that.
OZRefItemTableController* OZRefItemTable::controller() const {
  return dynamic_cast<OZRefItemTableController*>(m_controller.get());
}

void OZRefItemTable::setReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  for (std::int32_t i = 0; i < countRows(); ++i) {
    // The dates are the library's to set, in every mode.
    const OZRefItemCell* cell = cellAt(i);
    // A row that is no field cell gives no date here, and setReadOnly_forRow then ignores it.
    const bool date =
        cell && (cell->fieldID() == Fields::kAdded || cell->fieldID() == Fields::kModified);
    setReadOnly_forRow(readOnly || date, i);
  }
}

// --- building and writing back

void OZRefItemTable::createRecordViews() {
  // Cleared before the build, because a field that gets no row this time must not keep the
  // position it had in the last one.
  m_imageFieldIsAt = m_pdfFieldIsAt = m_urlFieldIsAt = -1;
  HVServices::HVResult why = 0;
  auto types = GetReferenceTypeTable(&why);
  HVServices::FailOnError(why);
  const HVServices::ReferenceTypeID typeId = getReferenceTypeId(m_record);
  RefTypeEntry generic, own;
  HVServices::FailOnError(types->GetTypeByID(HVServices::RefTypes::kGeneric, generic.Out()));
  // A call that succeeds without handing out a type is treated as a failure too: the walk below
  // takes its fields from the generic type.
  if (!generic) HVServices::FailOnError(HVServices::kErrGeneric);
  // A type the engine does not know labels its fields as the generic type does.
  if (types->GetTypeByID(typeId, own.Out()) != 0 || !own) own = generic;

  // The old rows go to the cache here, and the adding below takes them out again. Their text is
  // cleared on the way, so edits that must survive a rebuild have to be committed before it.
  deleteAllRows();
  const pf::Ref<pf::Font> font = referenceTextFont();
  auto contentsOf = [&](HVServices::FieldID field) {
    pf::Ref<pf::AttributedString> text =
        attributedStringFromStyledString(m_record.GetField(field), font);
    return text ? text : pf::make<pf::AttributedString>();
  };
  // The two dates are the record's own, not text of a field: shown as the list shows them,
  // never typed in.
  std::int64_t added = 0, modified = 0;
  m_record.GetTimestamps(added, modified);
  // Zero stands for a missing date, and is also the answer for a field that is no date.
  auto dateOf = [&](HVServices::FieldID field) -> std::int64_t {
    if (field == Fields::kAdded) return added;
    return field == Fields::kModified ? modified : 0;
  };

  // The rating row comes ahead of the field walk and depends on its preference alone, so it is
  // shown even when the record has no rating.
  if (Common::Preferences::bShowRatingInReferenceViews) {
    const std::int64_t row = addRatingWithTitle_attributedContents(Common::localized("Rating"),
                                                                   contentsOf(Fields::kRating));
    setFieldID_forRow(Fields::kRating, row);
  }

  const bool showEmpty = Common::Preferences::bShowEmptyFields;
  HVServices::FieldID field = 0;
  HVServices::FailOnError(generic->GetFirstField(&field));
  // The generic type gives both the set of fields and their order; the record's own type only
  // labels them. Field 0 ends the walk, and a failed step to the next field is turned into 0 so
  // that it ends there too.
  while (field != 0) {
    HVServices::FieldID next = 0;
    if (generic->GetNextField(field, &next) != 0) next = 0;
    std::optional<pf::String> label = tableLabelIn(own.get(), field);
    const bool foreign = !label;
    if (foreign) label = tableLabelIn(generic.get(), field).value_or(pf::String());
    const bool isDate = field == Fields::kAdded || field == Fields::kModified;
    const bool empty = isDate ? dateOf(field) == 0 : m_record.GetField(field).text.empty();
    // A field the own type lacks is shown only when it holds something, so that its value is not
    // out of sight. For example, with empty fields switched off, an empty field of the own type
    // appears on a new record but not on an old one, while an empty foreign field appears on
    // neither.
    const bool shown = foreign ? !empty : (showEmpty || m_isNewRecord || !empty);
    if (shown) {
      // Rows are added at the end, so the count before adding is the position the new row gets.
      const std::int64_t r = countRows();
      std::int64_t row = -1;
      if (field == Fields::kUrl) {
        m_urlFieldIsAt = r;
        row = addLinksWithTitle_attributedContents(*label, contentsOf(field));
      } else if (field == Fields::kFileAttachments) {
        // Without a helper the field gets no row: row stays -1, the set-up below is skipped, and
        // the position stays -1 as well.
        if (m_pdfFieldHelper) {
          m_pdfFieldIsAt = r;
          row = addPdfLinksWithTitle_attributedContents(*label, contentsOf(field));
          setFieldHelper_forRow(m_pdfFieldHelper, row);
        }
      } else if (field == Fields::kFigure) {
        if (m_imageFieldHelper) {
          m_imageFieldIsAt = r;
          row = addImageWithTitle_attributedContents(*label, contentsOf(field));
          setFieldHelper_forRow(m_imageFieldHelper, row);
        }
      } else if (isDate) {
        const std::int64_t when = dateOf(field);
        // A missing date shows as empty text, not as the date that zero would stand for.
        const std::wstring text = when == 0 ? std::wstring() : OZRecordListCells::shortDate(when);
        pf::Ref<pf::AttributedString> date =
            attributedStringFromStyledString(CStyledString(text.c_str()), font);
        row = addLinksWithTitle_attributedContents(*label,
                                                   date ? date : pf::make<pf::AttributedString>());
      } else {
        row = addLinksWithTitle_attributedContents(*label, contentsOf(field));
      }
      if (row >= 0) {
        // A reused row keeps the state of its last field: each row takes its own.
        setReadOnly_forRow(m_readOnly || isDate, row);
        setFieldID_forRow(field, row);
        // The list is looked up with the record's own type id, even when the label came from the
        // generic type. A null list is passed on too, so a reused row does not keep the list of
        // its last field.
        Ovalith::CBasePtr<Refloom::ITermList> list =
            autoCompleteListForField_refTypeID(field, typeId);
        setAutoCompleteList_forRow(list.get(), row);
      }
    }
    field = next;
  }
  resizeWithOldSuperviewSize(pf::Size{});
}

// Copies the rows into m_record and leaves the change flags alone. Fields without a row are not
// touched, so a hidden value survives. Rows with field id 0 are skipped because they belong to no
// field, and the date rows because they show formatted text that must not be stored.
void OZRefItemTable::commitRecordViews() {
  const pf::Ref<pf::Font> font = referenceTextFont();
  for (std::int32_t i = 0; i < countRows(); ++i) {
    OZRefItemCell* cell = cellAt(i);
    const pf::AttributedString* contents = getAttributedContentsForRow(i);
    if (!cell || cell->fieldID() == 0 || !contents) continue;
    if (cell->fieldID() == Fields::kAdded || cell->fieldID() == Fields::kModified) continue;
    // changeNtoR works on a copy, so what the row shows is not altered by a commit.
    pf::AttributedString text(*contents);
    changeNtoR(text);
    m_record.SetField(cell->fieldID(), styledStringFromAttributedString(&text, font));
  }
}

Ovalith::CBasePtr<Refloom::ITermList> OZRefItemTable::autoCompleteListForField_refTypeID(
    HVServices::FieldID field, HVServices::ReferenceTypeID type) const {
  pf::Document* document = parentDocument();
  if (!document) return {};
  // Engine failures arrive here as thrown 16-bit codes. Completion is only a help, so a failure
  // gives no list instead of stopping the build of the rows.
  try {
    Ovalith::CBasePtr<Refloom::ITermLists> lists = GetTermLists(document);
    Ovalith::CBasePtr<Refloom::ITermList> list;
    if (!lists || lists->GetLinkedTermList(field, list.Out()) != 0 || !list) return {};
    // A list linked to the field is still refused when it is not linked for this reference type.
    if (!list->IsLinkedForType(type)) return {};
    return list;
  } catch (std::int16_t) {
    return {};
  }
}

// --- change tracking

bool OZRefItemTable::recordChanged() const {
  // Covers changes to a field that has no row after a rebuild, such as a removed figure whose
  // empty row is now hidden.
  if (m_rememberRecordChanged) return true;
  for (std::int32_t i = 0; i < countRows(); ++i)
    if (OZRefItemCell* cell = cellAt(i); cell && cell->changed()) return true;
  return false;
}

bool OZRefItemTable::isRowChanged(std::int64_t row) const {
  OZRefItemCell* cell = cellAt(row);
  return cell && cell->changed();
}

void OZRefItemTable::setRowChanged(std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setChanged(true);
}

// Lowers the flag only; search marks lost while editing come back through clearChangedFlags, not
// here.
void OZRefItemTable::setRowUnChanged(std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setChanged(false);
}

// Ends the current run of typing in each text row, so that what is typed next becomes an undo step
// of its own.
void OZRefItemTable::breakUndoCoalescingForTextViews() {
  for (std::int32_t i = 0; i < countRows(); ++i)
    if (OZRefItemCell* cell = cellAt(i))
      if (pf::TextView* tv = cell->textContents()) tv->breakUndoCoalescing();
}

void OZRefItemTable::removeAllUndoActionsForAttachmentViews() {
  // The figure view and the attachment grid answer it; text rows keep their steps.
  static const pf::Selector removeAll("removeAllUndoActions");
  // Contents views are asked whether they answer the selector, so this needs no knowledge of their
  // classes.
  for (std::int32_t i = 0; i < countRows(); ++i)
    if (OZRefItemCell* cell = cellAt(i))
      if (pf::View* contents = cell->contentsView(); contents && contents->respondsTo(removeAll))
        (void)contents->performAction(removeAll, pf::Value());
}

// Works on the rows alone and does not touch m_rememberRecordChanged. Unchanged rows are skipped
// because they did not lose their search marks to an edit. The flag is lowered first, then the
// marks are drawn again.
void OZRefItemTable::clearChangedFlags() {
  for (std::int32_t i = 0; i < countRows(); ++i) {
    OZRefItemCell* cell = cellAt(i);
    if (!cell || !cell->changed()) continue;
    cell->setChanged(false);
    cell->refreshHighlightedSearchTerms();
  }
}

bool OZRefItemTable::prepareRatingForSave(OZRecord& record, const OZRecord& stored,
                                          OZRefItemTable* rows) {
  // Kept from before the normalizing, both to see whether the shown text has to change and to
  // quote it in the alert.
  const std::wstring typed = record.GetField(Fields::kRating).text;
  const bool refused = !Refloom::NormalizeRatingField(record, stored);
  // A refused rating is replaced by the stored one, so the record can still be saved with its
  // other changes. The false answered at the end tells of the refusal, not that the record is
  // unfit to save.
  if (refused) record.SetField(Fields::kRating, stored.GetField(Fields::kRating));
  std::int32_t textRow = -1;
  // Finds the first rating row that has a text view. Without rows the loop does not run, and the
  // record is still put right.
  for (std::int32_t i = 0; rows && i < rows->countRows() && textRow < 0; ++i)
    if (rows->FIDforRow(i) == Fields::kRating && rows->getTextViewForRow(i)) textRow = i;
  // The row shows what is stored: stars typed read as their number.
  if (textRow >= 0 && record.GetField(Fields::kRating).text != typed)
    if (pf::Ref<pf::AttributedString> shown =
            attributedStringFromStyledString(record.GetField(Fields::kRating), referenceTextFont()))
      rows->setAttributedContents_forRow(*shown, textRow);
  // Both outcomes have updated the record and the row by now; only a refusal goes on to select the
  // row and tell the user.
  if (!refused) return true;
  if (textRow >= 0) rows->selectRow_highlight(textRow, true);
  (void)OZBasicAlert(
      Common::localized("The rating is not a number from 0 to 100 or one to five stars."),
      pf::String::format(
          Common::localized("\u201C%@\u201D cannot be a rating: type a number from 0 to 100 (20 "
                            "for each star) or one to five stars (\u2605 or *). The rating "
                            "stays as it was; your other changes are saved."),
          pf::String::fromWide(typed).value_or(pf::String())),
      std::nullopt, std::nullopt, std::nullopt);
  return false;
}

// --- rows and fields

OZRefItemCell* OZRefItemTable::cellAt(std::int64_t row) const {
  // Null both for a position outside the table and for a row of another class. Callers rely on
  // this and pass positions such as m_imageFieldIsAt even when they are -1.
  if (!inTable(row)) return nullptr;
  return dynamic_cast<OZRefItemCell*>(rowAt(static_cast<std::int32_t>(row)));
}

// 0 for a missing row, the same id as a row that belongs to no field.
HVServices::FieldID OZRefItemTable::FIDforRow(std::int64_t row) const {
  OZRefItemCell* cell = cellAt(row);
  return cell ? cell->fieldID() : 0;
}

// The first row with the field wins; -1 when the field is not shown.
std::int64_t OZRefItemTable::RowIDforFieldID(HVServices::FieldID field) const {
  for (std::int32_t i = 0; i < countRows(); ++i)
    if (FIDforRow(i) == field) return i;
  return -1;
}

void OZRefItemTable::setFieldID_forRow(HVServices::FieldID field, std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setFieldID(field);
}

bool OZRefItemTable::selectRowUsingFieldID_range(HVServices::FieldID field, pf::Range range) {
  const std::int64_t row = RowIDforFieldID(field);
  if (row < 0) return false;
  // The row is selected before the range is set, so the range given here is the one that remains.
  selectRow(static_cast<std::int32_t>(row));
  setSelectionRange_forRow(range, row);
  return true;
}

pf::Range OZRefItemTable::getRowSelectionRange(std::int64_t row) const {
  OZRefItemCell* cell = cellAt(row);
  // The attachments row answers its selected file as a caret on that file's line.
  if (!cell || (!cell->textContents() && !dynamic_cast<OZRefPdfLinksCell*>(cell)))
    return pf::Range{pf::Range::NotFound, 0};
  return cell->selectionRange();
}

void OZRefItemTable::setSelectionRange_forRow(pf::Range range, std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setSelectionRange(range);
}

void OZRefItemTable::setHighlight(std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setHighlight();
}

void OZRefItemTable::setReadOnly_forRow(bool readOnly, std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setReadOnly(readOnly);
}

// The row's class decides: a row that is no attachments row ignores the helper. The overload for
// figures works the same way.
void OZRefItemTable::setFieldHelper_forRow(CPdfFieldHelper* helper, std::int64_t row) {
  if (auto* files = dynamic_cast<OZRefPdfLinksCell*>(cellAt(row))) files->setFieldHelper(helper);
}

void OZRefItemTable::setFieldHelper_forRow(CImageFieldHelper* helper, std::int64_t row) {
  if (auto* figure = dynamic_cast<OZRefImageCell*>(cellAt(row))) figure->setFieldHelper(helper);
}

void OZRefItemTable::setAutoCompleteList_forRow(Refloom::ITermList* list, std::int64_t row) {
  if (OZRefItemCell* cell = cellAt(row)) cell->setAutoCompleteList(list);
}

// --- adding rows and cells

std::int64_t OZRefItemTable::addRowOfKind(CellKind kind, const pf::String& title,
                                          const pf::Ref<pf::AttributedString>& contents) {
  // createCellViewWithFrame takes only a frame, so the kind travels to it in this member while the
  // base class adds the row. It goes back to plain at once, so that a row added by another way
  // does not inherit it.
  rowTypeToMake = kind;
  const pf::AttributedString empty;
  TiledMultiviewColumn::addRowWithTitle_attributedContents(title,
                                                           contents ? contents.get() : &empty);
  rowTypeToMake = kPlain;
  // The row was added at the end: with three rows there before, it is row 3.
  return countRows() - 1;
}

std::int64_t OZRefItemTable::addRowWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRowOfKind(kPlain, title, contents);
}
std::int64_t OZRefItemTable::addLinksWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRowOfKind(kLinks, title, contents);
}
std::int64_t OZRefItemTable::addImageWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRowOfKind(kImage, title, contents);
}
std::int64_t OZRefItemTable::addPdfLinksWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRowOfKind(kPdfLinks, title, contents);
}
std::int64_t OZRefItemTable::addRatingWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRowOfKind(kRating, title, contents);
}

pf::Ref<TitledTextView> OZRefItemTable::createCellViewWithFrame(pf::Rect frame) {
  // A value outside the known kinds makes a plain row, and the same corrected value is used for
  // the cache, so both agree.
  const std::int32_t kind =
      (rowTypeToMake >= kPlain && rowTypeToMake <= kRating) ? rowTypeToMake : kPlain;
  // A cached row is preferred to a new one. It comes back without text, flags and marks, but with
  // its old title, field id and completion list, which the caller sets anew.
  pf::Ref<OZRefItemCell> cell = getCachedItemByType(kind);
  if (cell) {
    cell->setFrame(frame);
  } else {
    switch (kind) {
      case kLinks:
        cell = TitledTextView::create<OZRefLinksCell>(frame);
        break;
      case kImage:
        cell = TitledTextView::create<OZRefImageCell>(frame);
        break;
      case kPdfLinks:
        cell = TitledTextView::create<OZRefPdfLinksCell>(frame);
        break;
      case kRating:
        cell = TitledTextView::create<OZRefRatingCell>(frame);
        break;
      default:
        cell = TitledTextView::create<OZRefItemCell>(frame);
    }
  }
  // Taking a row out drops every observation of it, so a reused cell is observed again;
  // never twice, so that one key moves one row.
  auto& nc = pf::NotificationCenter::defaultCenter();
  // The observations are bound to this one cell, so a jump from a row of another table does not
  // arrive here.
  const pf::Value from(pf::Ref<pf::Object>(cell.get()));
  for (const char* jump :
       {OZRefAutoCompleteText::kJumpToNextRow, OZRefAutoCompleteText::kJumpToPreviousRow,
        OZRefAutoCompleteText::kJumpToFirstRow, OZRefAutoCompleteText::kJumpToLastRow})
    nc.removeObserver(this, jump, from);
  nc.addObserver(this, OZRefAutoCompleteText::kJumpToNextRow, from,
                 [this](const pf::Notification& n) { nextRow(n); });
  nc.addObserver(this, OZRefAutoCompleteText::kJumpToPreviousRow, from,
                 [this](const pf::Notification& n) { previousRow(n); });
  nc.addObserver(this, OZRefAutoCompleteText::kJumpToFirstRow, from,
                 [this](const pf::Notification& n) { firstRow(n); });
  nc.addObserver(this, OZRefAutoCompleteText::kJumpToLastRow, from,
                 [this](const pf::Notification& n) { lastRow(n); });
  // Rows made as links have the table as delegate of their text view; this is set again on reuse.
  if (kind == kLinks)
    if (pf::TextView* tv = cell->textContents()) tv->setDelegate(this);
  return cell;
}

void OZRefItemTable::cacheItem(const pf::Ref<OZRefItemCell>& cell) {
  if (!cell) return;
  // The cell must have been through prepareToBeCached by now, as deleteRow and deleteAllRows see
  // to, because getCachedItemByType hands it out as it is.
  itemCache[kindOfCell(*cell)].push_back(cell);
}

// Takes the row cached last and removes it from the cache, so a row is never handed out twice.
// Empty when there is none of the kind.
pf::Ref<OZRefItemCell> OZRefItemTable::getCachedItemByType(std::int32_t kind) {
  auto it = itemCache.find(kind);
  if (it == itemCache.end() || it->second.empty()) return {};
  pf::Ref<OZRefItemCell> cell = it->second.back();
  it->second.pop_back();
  return cell;
}

std::size_t OZRefItemTable::cachedCount(std::int32_t kind) const {
  auto it = itemCache.find(kind);
  return it == itemCache.end() ? 0 : it->second.size();
}

void OZRefItemTable::forgetUndoOfRow(OZRefItemCell& cell) {
  // A cached row is shown again for another field or reference: what undo would do to its
  // contents must not reach it there.
  pf::View* contents = cell.contentsView();
  pf::Window* w = window();
  // Undo steps are found by their target, the contents view, so this has to be done for the view
  // the cell has now. Steps of other rows stay.
  if (contents && w) w->undoManager()->removeAllActionsWithTarget(contents);
  if (pf::TextView* tv = cell.textContents()) tv->breakUndoCoalescing();
}

void OZRefItemTable::deleteRow(std::int32_t row) {
  // The reference keeps the cell alive while it leaves its superview and the table. The order
  // matters: undo steps are dropped first, then the text is cleared, then the cell is cached, and
  // the base class forgets the row last.
  pf::Ref<OZRefItemCell> cell(cellAt(row));
  if (!cell) return;
  forgetUndoOfRow(*cell);
  cell->prepareToBeCached();
  cacheItem(cell);
  TiledMultiviewColumn::deleteRow(row);
}

void OZRefItemTable::deleteAllRows() {
  for (std::int32_t i = 0; i < countRows(); ++i) {
    pf::Ref<OZRefItemCell> cell(cellAt(i));
    if (!cell) continue;
    forgetUndoOfRow(*cell);
    cell->prepareToBeCached();
    cacheItem(cell);
  }
  // The base class drops its rows only after the loop, so the positions counted there stay valid
  // while the cells are cached.
  TiledMultiviewColumn::deleteAllRows();
}

// --- row jumps

std::int64_t OZRefItemTable::rowOfCell(const pf::Notification& n) const {
  pf::Ref<pf::Object> object = n.object().objectValue();
  for (std::int32_t i = 0; i < countRows(); ++i)
    if (rowAt(i) == object.get()) return i;
  return -1;
}

void OZRefItemTable::nextRow(const pf::Notification& n) {
  const std::int64_t row = rowOfCell(n);
  if (row < 0) {
    // A cell of another build: let it through once, then it moves nothing.
    if (!shouldAcceptNotification) return;
    // The flag is down only while the notice is posted again. If that post comes back to this
    // method, it returns at the test above, so the two cannot call each other without end.
    shouldAcceptNotification = false;
    pf::NotificationCenter::defaultCenter().post(n.name(), n.object(), n.userInfo());
  }
  shouldAcceptNotification = true;
  const std::int64_t selected = selectedRow();
  // A jump counts only when it comes from the selected row. A sender that was not found has row
  // -1, which ends here as well.
  if (selected < 0 || selected != row || countRows() == 0) return;
  // Wraps round: with three rows, row 1 leads to row 2 and row 2 leads to row 0.
  selectRow_highlight(static_cast<std::int32_t>(row + 1 < countRows() ? row + 1 : 0), true);
}

void OZRefItemTable::previousRow(const pf::Notification& n) {
  const std::int64_t row = rowOfCell(n);
  const std::int64_t selected = selectedRow();
  if (row < 0 || selected < 0 || selected != row) return;
  // Wraps the other way: with three rows, row 0 leads to row 2.
  selectRow_highlight(static_cast<std::int32_t>(row > 0 ? row - 1 : countRows() - 1), true);
}

// The sender is not looked at, because the target is the same whichever row asked.
void OZRefItemTable::firstRow(const pf::Notification&) {
  if (countRows() > 0) selectRow_highlight(0, true);
}

void OZRefItemTable::lastRow(const pf::Notification&) {
  if (countRows() > 0) selectRow_highlight(countRows() - 1, true);
}

// --- the two-reference dialogs

std::vector<OZRefItemTable::Row> OZRefItemTable::rows() const {
  std::vector<Row> out;
  for (std::int32_t i = 0; i < countRows(); ++i) {
    OZRefItemCell* cell = cellAt(i);
    if (!cell) continue;
    Row row;
    row.title = cell->getTitle();
    const pf::AttributedString* contents = cell->getAttributedContents();
    row.contents =
        contents ? pf::make<pf::AttributedString>(*contents) : pf::make<pf::AttributedString>();
    switch (kindOfCell(*cell)) {
      case kPdfLinks:
        row.kind = RowKind::kFileAttachments;
        break;
      case kImage:
        row.kind = RowKind::kFigure;
        break;
      case kRating:
        row.kind = RowKind::kRating;
        break;
      // Links rows and plain rows are both text to the dialogs.
      default:
        row.kind = RowKind::kText;
    }
    row.field = cell->fieldID();
    row.highlighted = cell->isHighlighted();
    out.push_back(std::move(row));
  }
  return out;
}

void OZRefItemTable::setRowText(std::int64_t row, const pf::String& text) {
  OZRefItemCell* cell = cellAt(row);
  if (!cell) return;
  // With an editor the whole text is selected and replaced by insertion, the way typing does it.
  if (OZRefAutoCompleteText* editor = cell->editor()) {
    editor->setSelectedRange(pf::Range{0, editor->string().length()});
    editor->insertText(text);
    return;
  }
  cell->setAttributedContents(pf::AttributedString(text));
  // Setting the contents counts as loading, not as an edit, so the change flag is raised by hand.
  cell->setChanged(true);
}

namespace {
// Set while a table scrolls to follow the other of its pair, whose notice of that scroll is
// then not followed back: a longer side may scroll past the shorter side's end.
bool refItemTableFollowingScroll = false;
}  // namespace

void OZRefItemTable::setSynchronizedScrollView(OZRefItemTable* other) {
  // A table follows one other at a time: the old observation is dropped before the new one is
  // made, and null only stops. This sets up one direction; for a pair that follows each other,
  // each table has to be given the other.
  stopSynchronizing();
  if (!other) return;
  m_syncWithRefItemTable = other;
  auto* scroll = other->enclosing<pf::ScrollView>();
  if (!scroll) return;
  pf::ClipView* clip = scroll->contentView();
  // The clip view has to be told to post its bounds changes, or there is nothing to observe.
  clip->setPostsBoundsChangedNotifications(true);
  // Held weakly, so that following the other table does not keep its view alive.
  m_syncedClipView = pf::Weak<pf::View>(clip);
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::View::BoundsDidChangeNotification, pf::Value(pf::Ref<pf::Object>(clip)),
      [this](const pf::Notification& n) { synchronizedViewContentBoundsDidChange(n); });
}

void OZRefItemTable::stopSynchronizing() {
  if (!m_syncWithRefItemTable.get() && !m_syncedClipView.get()) return;
  // The clip view may be gone already; then there is no object left to remove the observation for.
  if (pf::Ref<pf::View> clip = m_syncedClipView.lock())
    pf::NotificationCenter::defaultCenter().removeObserver(
        this, pf::View::BoundsDidChangeNotification, pf::Value(pf::Ref<pf::Object>(clip.get())));
  m_syncedClipView = nullptr;
  m_syncWithRefItemTable = nullptr;
}

void OZRefItemTable::synchronizedViewContentBoundsDidChange(const pf::Notification& n) {
  if (refItemTableFollowingScroll) return;
  pf::Ref<pf::Object> object = n.object().objectValue();
  auto* changed = dynamic_cast<pf::ClipView*>(object.get());
  auto* scroll = enclosing<pf::ScrollView>();
  if (!changed || !scroll) return;
  pf::ClipView* own = scroll->contentView();
  const pf::Point theirs = changed->documentVisibleRect().origin;
  const pf::Point mine = own->documentVisibleRect().origin;
  // Equal heights need no scroll, which spares the redraw below.
  if (theirs.y == mine.y) return;
  refItemTableFollowingScroll = true;
  // Only the height is followed. With the other table at y 120 and this one at x 5, y 80, this one
  // is sent to x 5, y 120.
  own->scrollToPoint(pf::Point{own->bounds().origin.x, theirs.y});
  refItemTableFollowingScroll = false;
  setNeedsDisplay(true);
  scroll->reflectScrolledClipView(own);
}

bool OZRefItemTable::saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel) {
  OZRefItemTableController* c = controller();
  // Without a controller there is nothing to save, and true lets the caller go on.
  return c ? c->saveIfChanged_withCancel(saveWithoutAsking, offerCancel) : true;
}

// --- file attachments

bool OZRefItemTable::doAppendPdfLink_useRelative_suppressErrorMsg(const std::wstring& path,
                                                                  bool relative, bool quiet) {
  // A relative link copies the file into the data folder at once: never while read-only.
  if (!m_pdfFieldHelper || m_readOnly) return false;
  // The copy is named from the fields as they stand in the rows.
  commitRecordViews();
  // A shown row edits its own text and the record is brought up to date after it. Without a row
  // the record is changed directly and the rows are built again, which may give the field a row
  // now that it is not empty.
  if (m_pdfFieldIsAt >= 0) {
    if (!appendPdfLink_useRelative_forRow(path, relative, m_pdfFieldIsAt, quiet)) return false;
    // The record follows the row, for the host that reads it at once.
    commitRecordViews();
  } else {
    CStyledString value = m_record.GetField(Fields::kFileAttachments);
    // A relative link is a copy kept in the library's data folder, named after the fields.
    if (!m_pdfFieldHelper->AppendLink(value, &m_record, path, relative ? 1 : 0, false, quiet))
      return false;
    m_record.SetField(Fields::kFileAttachments, value);
    createRecordViews();
    // The rebuild has lowered the flags of the old rows, so the change can only be noted after it:
    // on the attachments row, or in the table when there is none.
    if (m_pdfFieldIsAt >= 0)
      setRowChanged(m_pdfFieldIsAt);
    else
      m_rememberRecordChanged = true;
  }
  // Posted only once the link is in the record; the failures above return without it.
  pf::NotificationCenter::defaultCenter().post(kAppendedPdfLink,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  return true;
}

bool OZRefItemTable::appendPdfLink_useRelative_forRow(const std::wstring& path, bool relative,
                                                      std::int64_t row, bool quiet) {
  // A row of another kind, or none, answers false and nothing is changed.
  auto* files = dynamic_cast<OZRefPdfLinksCell*>(cellAt(row));
  return files &&
         files->appendPdfLink_linkPath_useRelative(m_record, path, relative ? 1 : 0, quiet);
}

bool OZRefItemTable::appendPdfLink_linkData_linkDataLength_renameOptions_forRow(
    const std::wstring& name, const void* data, std::int64_t length,
    const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t row) {
  auto* files = dynamic_cast<OZRefPdfLinksCell*>(cellAt(row));
  return files && files->appendPdfLink_linkName_linkData_linkDataLength_renameOptions(
                      m_record, name, data, length, options);
}

bool OZRefItemTable::canRenameRelativePdfs_useSelection_indexList(
    std::int64_t row, bool useSelection, std::vector<std::int64_t>* indexes) const {
  // Emptied first, so the caller finds no indexes of an earlier call when the row cannot answer.
  if (indexes) indexes->clear();
  auto* files = dynamic_cast<OZRefPdfLinksCell*>(cellAt(row));
  return files && files->canRenameRelativePdfs_indexList(useSelection, indexes);
}

bool OZRefItemTable::convertPdfLinks_unconverted_forRow(std::int64_t* converted,
                                                        std::int64_t* unconverted,
                                                        std::int64_t row) {
  auto* files = dynamic_cast<OZRefPdfLinksCell*>(cellAt(row));
  return files && files->convertPdfLinks_converted_unconverted(m_record, converted, unconverted);
}

namespace {

// The window of the rows when it takes drops itself.
pf::DraggingDestination* refItemTableDropHost(const OZRefItemTable& table) {
  // Null without a window, or when the window takes no drops.
  return dynamic_cast<pf::DraggingDestination*>(table.window());
}

}  // namespace

pf::DragOperation OZRefItemTable::draggingEntered(const pf::DraggingInfo& info) {
  pf::DraggingDestination* host = refItemTableDropHost(*this);
  // Drops without files are refused here, before the window is asked. The table decides nothing
  // else about a drop and passes it to its window.
  if (!host || !CPdfFieldHelper::ContainsFiles(info.pasteboard.get()))
    return pf::DragOperation::None;
  return host->draggingEntered(info);
}

bool OZRefItemTable::performDragOperation(const pf::DraggingInfo& info) {
  pf::DraggingDestination* host = refItemTableDropHost(*this);
  if (!host || !CPdfFieldHelper::ContainsFiles(info.pasteboard.get())) return false;
  // Holds the window until both calls have returned, whatever the drop does to it in between.
  const pf::Ref<pf::Window> keep(window());
  // The window is prepared first, and the drop is carried out only if it agrees.
  return host->prepareForDragOperation(info) && host->performDragOperation(info);
}

bool OZRefItemTable::removePdfLink(std::int64_t index) {
  if (!m_pdfFieldHelper || m_readOnly || countRows() == 0 || m_pdfFieldIsAt < 0 || index < 0)
    return false;
  // The attachments row edits its own text.
  auto* cell = dynamic_cast<OZRefPdfLinksCell*>(cellAt(m_pdfFieldIsAt));
  // The index is known not to be negative here, so the conversion to an unsigned number keeps its
  // value.
  return cell && cell->removePdfLink(static_cast<std::size_t>(index));
}

void OZRefItemTable::OnLinkToPDF(pf::Object*) {
  if (!m_pdfFieldHelper || m_readOnly) return;
  CPdfFieldHelper::RunLinkToPdfDlg(window(), this);
}

void OZRefItemTable::linkToPDFDidEnd_returnCode_contextInfo(pf::OpenPanel& panel, long code,
                                                            LinkToPdfAccViewCtrlr* accessory) {
  // Only the confirming code 1 goes on; cancelling leaves the record as it was. The first file
  // chosen is the one that is attached.
  if (code != 1 || panel.URLs().empty()) return;
  const std::optional<std::string> path = panel.URLs().front().filePath();
  if (!path) return;
  // Without the accessory view there is no choice to read, and the file is copied into the data
  // folder.
  const bool relative = accessory ? accessory->copiesIntoDataFolder() : true;
  (void)doAppendPdfLink_useRelative_suppressErrorMsg(Common::WidePath(*path), relative, false);
}

// The row's text goes before the record's, because it may hold edits that are not committed yet.
// Without a row the record is the only source.
std::wstring OZRefItemTable::attachmentsText() const {
  if (m_pdfFieldIsAt >= 0) {
    const pf::AttributedString* text =
        getAttributedContentsForRow(static_cast<std::int32_t>(m_pdfFieldIsAt));
    return text ? Common::WideText(text->string()) : std::wstring();
  }
  return m_record.GetField(Fields::kFileAttachments).text;
}

std::optional<std::size_t> OZRefItemTable::selectedAttachment(
    std::vector<IAttachmentFieldHelper::LinkInfoRec>& links) const {
  links.clear();
  auto* cell =
      m_pdfFieldIsAt >= 0 ? dynamic_cast<OZRefPdfLinksCell*>(cellAt(m_pdfFieldIsAt)) : nullptr;
  std::int32_t index = -1;
  if (!cell || !cell->getPdfToSave(index)) return std::nullopt;
  links = cell->grid()->items();
  // The conversion to unsigned lets one test cover both ends: an index of -1 becomes a huge number
  // and is refused like one past the last link.
  if (static_cast<std::size_t>(index) >= links.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// The folder lies beside the library file and has its name with another ending: "/docs/Refs.lib"
// gives "/docs/Refs.Data". Empty when there is no controller, database or path.
std::filesystem::path OZRefItemTable::dataFolder() const {
  std::filesystem::path data;
  if (OZRefItemTableController* c = controller())
    if (Ovalith::CBasePtr<HVServices::IDatabase> db = c->myDatabase()) {
      Ovalith::CBasePtr<HVServices::IString> path;
      if (db->GetPath(path.Out()) == 0 && path && path->c_str()) {
        data = path->c_str();
        data.replace_extension(".Data");
      }
    }
  return data;
}

void OZRefItemTable::OnOpenLinkPDF(pf::Object*) {
  // The attachments row opens its selected file.
  if (auto* cell = dynamic_cast<OZRefPdfLinksCell*>(cellAt(m_pdfFieldIsAt)))
    (void)cell->openPdfLink();
}

// --- the figure

std::wstring OZRefItemTable::figureKey() const {
  // As with the attachments, a shown row is read before the record, so that the key includes edits
  // not yet committed.
  if (m_imageFieldIsAt >= 0) {
    const pf::AttributedString* text =
        getAttributedContentsForRow(static_cast<std::int32_t>(m_imageFieldIsAt));
    return text ? Common::WideText(text->string()) : std::wstring();
  }
  return m_record.GetField(Fields::kFigure).text;
}

// The path stays empty without a helper; OnReferencesOpenFigure takes an empty path as nothing to
// open.
std::wstring OZRefItemTable::figurePath() const {
  std::wstring path;
  if (m_imageFieldHelper) (void)m_imageFieldHelper->KeyToPath(figureKey(), path);
  return path;
}

void OZRefItemTable::OnReferencesAttachFigure(pf::Object*) {
  if (!m_imageFieldHelper || m_readOnly) return;
  // A shown figure row asks for the file itself and keeps the change undoable.
  if (auto* figure = dynamic_cast<OZRefImageCell*>(cellAt(m_imageFieldIsAt));
      figure && figure->imageView()) {
    // False means that no figure was put in, so the row is not marked as changed.
    if (!figure->imageView()->insertImage()) return;
    figure->setChanged(true);
    selectRow(static_cast<std::int32_t>(m_imageFieldIsAt));
    return;
  }
  if (const std::optional<std::wstring> path = OZInsertObjectController::chooseFile())
    (void)insertFigure(*path);
}

bool OZRefItemTable::insertFigure(const std::wstring& path) {
  using Common::localized;
  // The checks go from cheap to final: state, a readable image, the user's consent to replace, and
  // only then the storing. Each one that fails leaves the figure as it was.
  if (!m_imageFieldHelper || m_readOnly || path.empty()) return false;
  // Only a file that reads as an image with a height becomes a figure.
  const pf::Ref<pf::Image> image = pf::Image::byReferencingFile(
      pf::String::fromWide(path).value_or(pf::String()).utf8().value_or(""));
  if (!image || !image->isValid() || image->size().height <= 0) {
    (void)OZBasicAlert(localized("IDS_FIGURE_NOT_AN_IMAGE_TITLE"),
                       localized("IDS_FIGURE_NOT_AN_IMAGE_MSG"), std::nullopt, std::nullopt,
                       std::nullopt);
    return false;
  }
  // The question is put only when there is a figure to lose, and only the first button, Yes, lets
  // the new one replace it.
  if (!figureKey().empty() && OZBasicAlert(localized("IDS_FIGURE_OK_TO_OVERWRITE_TITLE"),
                                           localized("IDS_FIGURE_OK_TO_OVERWRITE_MSG"),
                                           localized("Yes"), localized("No"), std::nullopt) != 1)
    return false;
  // InsertImage gets the present key and leaves the new one in the same variable; the record and
  // the row are changed only after it has succeeded.
  std::wstring value = figureKey();
  if (!m_imageFieldHelper->InsertImage(value, path)) {
    (void)OZBasicAlert(localized("IDS_FIGURE_NOT_AN_IMAGE_TITLE"),
                       localized("IDS_FIGURE_CAPTURE_FAILED_MSG"), std::nullopt, std::nullopt,
                       std::nullopt);
    return false;
  }
  // A shown figure row takes the new key as an edit that can be undone.
  if (auto* figure = dynamic_cast<OZRefImageCell*>(cellAt(m_imageFieldIsAt));
      figure && figure->imageView()) {
    figure->imageView()->setImageKey_isUndoable(value, true);
    figure->setChanged(true);
    selectRow(static_cast<std::int32_t>(m_imageFieldIsAt));
    return true;
  }
  // Without a figure row the other rows are committed first, since the rebuild fills them from the
  // record and would otherwise lose what was typed.
  commitRecordViews();
  m_record.SetField(Fields::kFigure, CStyledString(value.c_str()));
  createRecordViews();
  setRowChanged(m_imageFieldIsAt);
  // The position is read again after the rebuild, which is what sets it.
  if (m_imageFieldIsAt >= 0) selectRow(static_cast<std::int32_t>(m_imageFieldIsAt));
  return true;
}

void OZRefItemTable::removeFigure() {
  if (!m_imageFieldHelper || m_readOnly || figureKey().empty()) return;
  // The same order as for every change made through the record: commit the rows, change the field,
  // build the rows again. The helper is told of the deletion before the key is emptied.
  commitRecordViews();
  m_imageFieldHelper->KeyDeleted();
  m_record.SetField(Fields::kFigure, CStyledString(L""));
  createRecordViews();
  // An empty figure row may be hidden now: the table itself keeps the change.
  if (m_imageFieldIsAt >= 0)
    setRowChanged(m_imageFieldIsAt);
  else
    m_rememberRecordChanged = true;
}

void OZRefItemTable::OnReferencesOpenFigure(pf::Object*) {
  // An empty path covers both no figure and a key that leads to no file path.
  const std::wstring path = figurePath();
  if (path.empty()) return;
  (void)OZLinkOpener::openLink(pf::Workspace::fileURL(std::filesystem::path(path)), dataFolder());
}

bool OZRefItemTable::canSaveAttachmentAs() const {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  const std::optional<std::size_t> index = selectedAttachment(links);
  if (!index) return false;
  // Only a file of this computer can be copied; a web link has none.
  std::error_code error;
  // The form with an error code does not throw: a path that cannot be examined counts as no
  // regular file.
  return std::filesystem::is_regular_file(std::filesystem::path(links[*index].path), error);
}

void OZRefItemTable::OnSaveAttachmentAs(pf::Object*) {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  const std::optional<std::size_t> index = selectedAttachment(links);
  if (!index || !canSaveAttachmentAs()) return;
  // Remembered for saveAttachmentAsDidEnd, which is told the panel and its code but not the
  // attachment.
  m_attachmentToSave = *index;
  m_pdfFieldHelper->RunSavePdfAsDlg(attachmentsText(), static_cast<int>(*index), window(), this);
}

void OZRefItemTable::saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel, long code,
                                                                   void*) {
  // Emptied on every ending, cancelling included, so the index serves one panel only.
  const std::optional<std::size_t> index = std::exchange(m_attachmentToSave, std::nullopt);
  if (code != 1 || !index) return;
  const std::optional<pf::Url> url = panel.URL();
  const std::optional<std::string> path = url ? url->filePath() : std::nullopt;
  if (path) (void)saveAttachmentAs(*index, *path);
}

bool OZRefItemTable::saveAttachmentAs(std::size_t index, const std::string& path) {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  // The links are read again from the present text, and the index is checked against them, since
  // they may have changed while the panel was open.
  if (m_pdfFieldHelper) m_pdfFieldHelper->GetInfo(attachmentsText(), links);
  const std::filesystem::path source =
      index < links.size() ? std::filesystem::path(links[index].path) : std::filesystem::path();
  std::error_code error;
  // The failure reported when there is no source file: an index out of range gives an empty path,
  // which skips the copy and keeps this value.
  int failure = ENOENT;
  if (!source.empty() && std::filesystem::is_regular_file(source, error)) {
    // The save panel asked before a file there is replaced; the copy replaces it whole or
    // leaves it as it was.
    if (std::filesystem::equivalent(source, path, error)) return true;
    failure = pf::FileOps::current().copyFileReplacing(source.string(), path);
  }
  if (failure == 0) return true;
  (void)OZBasicAlert(
      Common::localized("IDS_SAVEATTACHMENT_TITLE"),
      pf::String::format(Common::localized("IDS_SAVEATTACHMENT_FAILURE"), pf::String::literal(path),
                         pf::String::literal(std::strerror(failure))),
      std::nullopt, std::nullopt, std::nullopt);
  return false;
}

bool OZRefItemTable::canConvertPDFLinks() const {
  return m_pdfFieldHelper && !m_readOnly && m_pdfFieldHelper->CanMakeRelative(attachmentsText());
}

bool OZRefItemTable::doConvertPDFLinks(std::int64_t& converted, std::int64_t& unconverted) {
  // Set before the first return, so the caller can build its message from them even after a
  // refusal.
  converted = unconverted = 0;
  if (!m_pdfFieldHelper || m_readOnly) return false;
  commitRecordViews();
  if (m_pdfFieldIsAt >= 0) {
    // No converted link counts as no change, but the number of those left over is still handed
    // back for the summary.
    if (!convertPdfLinks_unconverted_forRow(&converted, &unconverted, m_pdfFieldIsAt) ||
        converted == 0)
      return false;
    commitRecordViews();
    return true;
  }
  // The engine stores the copies and names them; the edit's revert frame takes them back.
  const OZRecord copy = m_record;
  // The links are changed in a local value, and the record takes it only when at least one was
  // converted.
  CStyledString value = copy.GetField(Fields::kFileAttachments);
  long done = 0, left = 0;
  if (!m_pdfFieldHelper->MakeRelative(value, &copy, done, left, false)) return false;
  converted = done;
  unconverted = left;
  if (done == 0) return false;
  m_record.SetField(Fields::kFileAttachments, value);
  createRecordViews();
  // Noted after the rebuild, which lowers the flags of the rows it replaces.
  if (m_pdfFieldIsAt >= 0)
    setRowChanged(m_pdfFieldIsAt);
  else
    m_rememberRecordChanged = true;
  return true;
}

bool OZRefItemTable::canRenameAttachment(std::int64_t& index, std::wstring& name) const {
  index = -1;
  name.clear();
  OZRefItemTableController* c = controller();
  Ovalith::CBasePtr<HVServices::IString> id = c ? c->myRefID() : nullptr;
  // Renaming works on the record stored in the library, so a reference without an id cannot have
  // it.
  if (m_readOnly || !id || !id->c_str() || !*id->c_str()) return false;
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  const std::optional<std::size_t> at = selectedAttachment(links);
  std::error_code error;
  // Only a file the library stores in its data folder can be renamed.
  if (!at || !links[*at].flag || !std::filesystem::is_regular_file(links[*at].path, error))
    return false;
  index = static_cast<std::int64_t>(*at);
  name = std::filesystem::path(links[*at].path).filename().wstring();
  return true;
}

bool OZRefItemTable::isDuplicateAttachmentName(const std::wstring& name) const {
  if (!m_pdfFieldHelper || name.empty()) return false;
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  m_pdfFieldHelper->GetInfo(attachmentsText(), links);
  // Only the file name is compared, without regard to case: "Paper.PDF" and "paper.pdf" count as
  // the same. The file being renamed is among the links too, so its own name is also a duplicate.
  const std::wstring wanted = pf::lowercased(name);
  return std::any_of(links.begin(), links.end(), [&wanted](const auto& link) {
    return pf::lowercased(std::filesystem::path(link.path).filename().wstring()) == wanted;
  });
}

// Answers a reference to one function shared by all tables; assigning to it replaces the way each
// of them renames.
OZRefItemTable::AttachmentRenamer& OZRefItemTable::attachmentRenamer() {
  // The library renames the stored file in its folder and stores the record's link with it.
  static AttachmentRenamer renamer = [](HVServices::IDatabase* db, const char* key,
                                        std::int32_t index, const wchar_t* name) -> std::int16_t {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    if (!ext) return HVServices::kErrNotImplemented;
    return ext->RenameAttachment(db, key, index, name);
  };
  return renamer;
}

namespace {
// The rename sheet's questions, answered by the field table that opened it.
class RefItemRenameQuestions final : public RenameAttachmentFieldTable {
 public:
  // Keeps a reference to the table, so it must not outlive it; OnRenameAttachment holds it as a
  // local for the length of the sheet.
  explicit RefItemRenameQuestions(OZRefItemTable& table) : m_table(table) {}
  bool isDuplicateAttachmentName(const std::wstring& name) override {
    return m_table.isDuplicateAttachmentName(name);
  }
  std::size_t maxNewAttachmentNameLength() override { return RenameAttachmentChecks::kNameBytes; }

 private:
  OZRefItemTable& m_table;
};
}  // namespace

void OZRefItemTable::OnRenameAttachment(pf::Object*) {
  std::int64_t index = -1;
  std::wstring name;
  if (!canRenameAttachment(index, name)) return;
  RefItemRenameQuestions questions(*this);
  auto dialog = pf::make<RenameAttachmentController>();
  if (!dialog->initWithFilename_linkIndex_refItemTable(name, static_cast<long>(index), &questions))
    return;
  // The handler writes into this local, and it is read straight after the call, so the sheet has
  // to be over when beginSheetModalForWindow returns. A code left at 0 renames nothing.
  long code = 0;
  dialog->beginSheetModalForWindow(window(), [&code](long c) { code = c; });
  if (code != 1) return;
  std::wstring chosen;
  long linkIndex = 0;
  dialog->getNewFilename_linkIndex(chosen, linkIndex);
  if (!chosen.empty()) (void)renameAttachment(linkIndex, chosen);
}

bool OZRefItemTable::renameAttachment(std::int64_t index, const std::wstring& name) {
  OZRefItemTableController* c = controller();
  if (!c) return false;
  try {
    // The library renames by the stored record and an index into its links, so unsaved edits have
    // to be stored first for the index to mean the same file there.
    if (!c->saveIfChanged(false)) return false;
  } catch (std::int16_t) {
    // The store failed and said why: the library's record is not the one shown.
    return false;
  }
  Ovalith::CBasePtr<HVServices::IString> id = c->myRefID();
  Ovalith::CBasePtr<HVServices::IDatabase> db = c->myDatabase();
  // The id and the database are fetched after the save and tested here; without either the renamer
  // is not called, and the user gets the same alert as for a failed rename.
  const bool stored = id && id->c_str() && *id->c_str() && db;
  if (!stored || attachmentRenamer()(db.get(), id->c_str(), static_cast<std::int32_t>(index),
                                     name.c_str()) != 0) {
    (void)OZBasicAlert(Common::localized("IDS_RENAMEATTACHMENT_TITLE"),
                       Common::localized("IDS_RENAMEATTACHMENT_FAILURE"), std::nullopt,
                       std::nullopt, std::nullopt);
    return false;
  }
  // The library renamed the file and stored the record: the rows, the helper's frame and
  // the host take its text, or a later save would write the old name back.
  OZRecord record;
  LoadXML(db.get(), id->c_str(), record);
  // Only the attachments are taken from the loaded record. The other fields come from the rows,
  // committed next, and the links are set after that commit because it writes the row's old text
  // into the record.
  const CStyledString links = record.GetField(Fields::kFileAttachments);
  commitRecordViews();
  m_record.SetField(Fields::kFileAttachments, links);
  createRecordViews();
  if (m_pdfFieldHelper) m_pdfFieldHelper->SetRevertFrame(links.text);
  c->attachmentsReloaded(links.text);
  c->updateLibrary();
  return true;
}

void OZRefItemTable::OnConvertPDFLinks(pf::Object*) {
  std::int64_t converted = 0, unconverted = 0;
  (void)doConvertPDFLinks(converted, unconverted);
  using Common::localized;
  // The message has two parts. With 3 converted and 1 not, it is the summary for 3 followed by the
  // failure note for 1; with 0 and 2, it is the note that nothing was converted followed by the
  // failure note for 2.
  pf::String message =
      converted > 0
          ? pf::String::format(localized("IDS_CONVERTPDFLINKS_REF_SUMMARY"),
                               static_cast<long long>(converted), getPluralStr(converted, false),
                               getWasWereStr(converted), getIndefiniteArticleStr(converted),
                               getPluralStr(converted, false))
          : localized("IDS_CONVERTPDFLINKS_NOLINKSCONVERTED");
  if (unconverted > 0)
    message = message + pf::String::format(localized("IDS_CONVERTPDFLINKS_FAILED"),
                                           static_cast<long long>(unconverted),
                                           getPluralStr(unconverted, false));
  (void)OZBasicAlert(localized("IDS_CONVERTPDFLINKS_TITLE"), message, localized("OK"), std::nullopt,
                     std::nullopt);
}

// Tells which commands are enabled, by the name of their action. It uses the same tests as the
// commands where these exist, so an enabled item does not end in a command that refuses. Actions
// not named here are enabled.
bool OZRefItemTable::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  if (action == "OnLinkToPDF:") return m_pdfFieldHelper && !m_readOnly;
  if (action == "OnOpenLinkPDF:") {
    // Asks whether the attachments row holds text, not whether a file is selected in it.
    const pf::AttributedString* text =
        m_pdfFieldIsAt >= 0 ? getAttributedContentsForRow(static_cast<std::int32_t>(m_pdfFieldIsAt))
                            : nullptr;
    return text && text->length() > 0;
  }
  if (action == "OnSaveAttachmentAs:") return canSaveAttachmentAs();
  if (action == "OnReferencesOpenFigure:") return !figureKey().empty();
  if (action == "OnConvertPDFLinks:") return canConvertPDFLinks();
  if (action == "OnRenameAttachment:") {
    std::int64_t index = -1;
    std::wstring name;
    return canRenameAttachment(index, name);
  }
  return true;
}

// Ties the action names used in the menus to the methods, once for the class. A command that is
// missing here is not answered by the table, as "OnRenamePDFs:" of the row menu is not; a new
// command needs its entry in this list.
const pf::MethodTable& OZRefItemTable::methods() const {
  static const auto t =
      pf::MethodTable::of<OZRefItemTable>(pf::Object::classMethods())
          .action("OnLinkToPDF:", &OZRefItemTable::OnLinkToPDF)
          .action("OnOpenLinkPDF:", &OZRefItemTable::OnOpenLinkPDF)
          .action("OnSaveAttachmentAs:", &OZRefItemTable::OnSaveAttachmentAs)
          .action("OnConvertPDFLinks:", &OZRefItemTable::OnConvertPDFLinks)
          .action("OnRenameAttachment:", &OZRefItemTable::OnRenameAttachment)
          .action("OnReferencesAttachFigure:", &OZRefItemTable::OnReferencesAttachFigure)
          .action("OnReferencesOpenFigure:", &OZRefItemTable::OnReferencesOpenFigure)
          .method("validateMenuItem:", &OZRefItemTable::validateMenuItem);
  return t;
}

// --- spelling

std::int64_t OZRefItemTable::spellCheckerDocumentTag() {
  // The library keeps the spelling document its fields share; a table of no library has its own.
  if (auto* library = dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(parentDocument()))
    if (const std::int64_t tag = library->spellCheckerDocumentTag()) return tag;
  // Made when it is first needed and then kept, so the table stays one spelling document. 0 means
  // that there is none yet; a library that answers 0 also leads here.
  if (m_ownSpellTag == 0) m_ownSpellTag = pf::spell::SpellChecker::uniqueSpellDocumentTag();
  return m_ownSpellTag;
}

HVServices::FieldID OZRefItemTable::fieldIDForTextView(pf::TextView& textView) {
  auto* editor = dynamic_cast<OZRefAutoCompleteText*>(&textView);
  // 0 for a text view that is no field editor.
  return editor ? editor->fieldID() : 0;
}

OZRefAutoCompleteText* OZRefItemTable::nextKeyTextView(pf::TextView& textView) const {
  auto* editor = dynamic_cast<OZRefAutoCompleteText*>(&textView);
  if (!editor) return nullptr;
  // The row is found by the editor's field id rather than by the view, so the id in the editor has
  // to match the one in its row.
  const std::int64_t row = RowIDforFieldID(editor->fieldID());
  const std::int64_t count = countRows();
  if (row < 0 || count == 0) return nullptr;
  // Starts with the row after this one and wraps: of 4 rows, from row 2 it tries 3, 0, 1 and at
  // last 2 itself. Rows without an editor are passed over, and a sole editor is its own next.
  for (std::int64_t i = 1; i <= count; ++i)
    if (OZRefItemCell* cell = cellAt((row + i) % count))
      if (OZRefAutoCompleteText* next = cell->editor()) return next;
  return nullptr;
}

void OZRefItemTable::getNextReferenceField_nextReferenceField(pf::TextView& after,
                                                              const FieldVisitor& visit) {
  // A host, when there is one, takes over the whole walk, and the rows of this table are not
  // visited from here.
  if (m_spellCheckHost) {
    m_spellCheckHost->getNextReferenceField_nextReferenceField(after, visit);
    return;
  }
  // Each row once at most: the walk ends where it began even if no visit stops it.
  OZRefAutoCompleteText* next = nextKeyTextView(after);
  for (std::int64_t steps = 0; next && steps <= countRows(); ++steps) {
    // The visitor answers true to stop the walk, and gets the field id together with the editor.
    if (visit(*next, next->fieldID())) return;
    next = nextKeyTextView(*next);
  }
}
