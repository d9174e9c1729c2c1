/*
 * Copies the numbered settings of a filter document into the controls of the editor pages and
 * back. Each page builds its controls once, fills them in LoadData() and writes them in
 * StoreData(); the ids in Id tie the two directions together. Settings that repeat take a second
 * number, the modifier, which holds a row, a reference type, a field id or a row and type packed
 * together. Pages with a grid keep its rows in vectors and end an open edit before storing them.
 * The template and field pages show one type or field at a time, so they also store when their
 * pop-up moves on.
 */
#include "app/content/Window/Editors/FilterEditorPages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "HVServices/Types.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileInfo.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Weak.h"
#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextFieldCell.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

// The settings of these pages (see engine/src/import/FilterParamTable.h).
namespace Id {
constexpr std::int32_t kFullName = 1;
constexpr std::int32_t kCategory = 2;
constexpr std::int32_t kSourceLabel = 4;  // 0 vendor tag, 1 database tag, 2 vendor text, 3 database
constexpr std::int32_t kBasedOn = 5;
constexpr std::int32_t kComments = 6;
// The modifier is the reference type, so each type has its own count.
constexpr std::int32_t kTemplateCount = 8;
// The modifier is typedIndex(row, type), as it is for kTemplateFields, so rows of different types
// do not collide.
constexpr std::int32_t kTemplateTag = 9;
constexpr std::int32_t kTemplateFields = 10;
// Read by the template page and the reference type page, but written by the latter alone. The
// template page takes 0 or less as no default.
constexpr std::int32_t kDefaultType = 13;
constexpr std::int32_t kContinuation = 14;
// A number of spaces, or kSmartIndent. It is stored even when kContinuation says that indentation
// does not count.
constexpr std::int32_t kIndent = 15;
constexpr std::int32_t kExceptionCount = 16;
// The modifier is the plain row number, as it is for kExceptionIndent, because exceptions belong
// to no reference type.
constexpr std::int32_t kExceptionTag = 17;
constexpr std::int32_t kExceptionIndent = 18;
constexpr std::int32_t kSourceTag = 19;
// 1 parses the source into the field kSourceField names; other values are shown as importing it
// unchanged.
constexpr std::int32_t kSourceParse = 20;
constexpr std::int32_t kSourceField = 21;
// Holds a code from kLayoutCodeOfRow, not the row of the choice on the page.
constexpr std::int32_t kLayout = 38;
constexpr std::int32_t kFirstTag = 39;
constexpr std::int32_t kLastTag = 40;
constexpr std::int32_t kTerminatingText = 41;
constexpr std::int32_t kLeadingText = 42;
// Doubles as the switch for MARC reading: an empty delimiter means off.
constexpr std::int32_t kMarcDelimiter = 43;
constexpr std::int32_t kMarcStartColumn = 44;
// Stored as the text "true" or "false", unlike the switches that are stored as numbers.
constexpr std::int32_t kMarcAccession = 45;
constexpr std::int32_t kMarcFirstField = 46;
// The modifier is the field id, and the value is one of the letters in kCaseCodes.
constexpr std::int32_t kFieldCase = 50;
// The modifier is the field id. One string holds the whole list, with a carriage return after each
// entry.
constexpr std::int32_t kFieldOmit = 51;
}  // namespace Id

// The reference type whose tags the source page offers (a journal article is read with
// its own templates and those of the generic type).
constexpr std::int32_t kTagListType = 17;
constexpr std::int32_t kGenericType = 13;
// Continuation: 1 lines are not continued by indentation, 4 they are; 255 spaces is smart.
constexpr std::int32_t kNoIndentation = 1;
constexpr std::int32_t kByIndentation = 4;
constexpr std::int32_t kSmartIndent = 255;
// Text movement of Return, and the fields whose case cannot change (positions of the
// generic type's field list).
constexpr int kReturnMovement = pf::TextField::ReturnTextMovement;
// These are compared with positions in the pop-up, not with field ids, so the list depends on the
// order in which LoadSpecialFieldsIntoPopup() adds the fields.
constexpr long kNoCaseFields[] = {0, 3, 12, 17, 43};

constexpr double kPageMargin = 16;
constexpr double kCaption = 190;
constexpr double kRow = 30;

pf::String L(const char* key) {
  return localized(key);
}

// Packs a row and a reference type into one modifier, the row in the high 16 bits and the type in
// the low 16. Row 2 of type 17 gives 2 * 65536 + 17 = 131089. The type must lie between 0 and
// 65535, or its bits would run into the row.
std::int32_t typedIndex(long row, std::int32_t type) {
  return (static_cast<std::int32_t>(row) << 16) | type;
}

// The text of a date as the About page shows it: "2025-03-14 09:26:53 +0000".
pf::String DateText(const timespec& t) {
  // A time of zero counts as no date and gives empty text instead of a day in 1970.
  if (t.tv_sec == 0 && t.tv_nsec == 0) return pf::String();
  std::tm tm{};
  const std::time_t seconds = t.tv_sec;
  // gmtime_r breaks the time down in UTC, which is what makes the fixed "+0000" in the format
  // below correct. It returns null when the year cannot be represented, and the page then shows no
  // date.
  if (!gmtime_r(&seconds, &tm)) return pf::String();
  // A date with a four-digit year takes 25 characters and the closing zero.
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return pf::String::fromUtf8(text).value_or(pf::String());
}

// The field id a pop-up of the generic type's fields shows for its selected title; the
// id passed in when the title names no field.
std::int32_t GenericFieldOf(const pf::PopUpButton& popup, std::int32_t unchanged) {
  if (popup.indexOfSelectedItem() < 0) return unchanged;
  HVServices::FieldID id = 0;
  // A nonzero result and a field id of 0 both count as not found, and the caller's id comes back
  // unchanged.
  if (GenericFieldIDFromName(popup.titleOfSelectedItem(), id) != 0 || id == 0) return unchanged;
  return static_cast<std::int32_t>(id);
}

// Fills the pop-up again on each call and then selects by title, so the id is first turned into
// its name. Both results are ignored: the name and source pages keep the id in a member, so an id
// the list lacks is still stored as it was.
void SelectGenericField(pf::PopUpButton& popup, std::int32_t id) {
  (void)LoadSpecialFieldsIntoPopup(popup, "Generic", false, 0);
  (void)popup.selectItemWithTitle(GetFieldName(id, "Generic"));
}

// A pop-up position from a stored code 1…count (other codes: the first position).
long PositionOfCode(std::int32_t code, std::int32_t count) {
  // With a count of 3, code 2 gives position 1, while codes 0 and 4 both give position 0.
  return code >= 1 && code <= count ? code - 1 : 0;
}

// Inserts into all columns at once, so they stay equally long and one row index fits each of them.
// The position is clamped: with 3 rows, 7 appends and -1 inserts at the top.
void InsertEmptyRow(std::vector<std::vector<pf::String>>& columns, long at) {
  for (auto& column : columns)
    column.insert(column.begin() + std::clamp<long>(at, 0, static_cast<long>(column.size())),
                  pf::String());
}

// The document type of a filter, its case ignored.
bool IsFilterType(const std::string& type) {
  std::string lower = type;
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "filter";
}

// A row outside the column gives an empty string, so a table that asks for a row that is gone gets
// a blank cell rather than a read past the end.
pf::String Cell(const std::vector<pf::String>& column, long row) {
  return row >= 0 && row < static_cast<long>(column.size()) ? column[static_cast<std::size_t>(row)]
                                                            : pf::String();
}

}  // namespace

// --- About

void ConnectionAboutPage::buildView() {
  double y = 14;
  // Adds a caption and a field on one line, hands the field out through out and moves y to the
  // next line. The caption is returned because that of the full name must be hidden together with
  // its field.
  auto row = [&](const char* caption, pf::Ref<pf::TextField>& out, bool editable) {
    auto captionField = label(L(caption), kPageMargin, y, kCaption);
    // The field starts at 16 + 190 = 206 and is 600 - 190 - 32 = 378 wide, which leaves the same
    // margin on the right.
    out = field(kPageMargin + kCaption, y, kWidth - kCaption - 2 * kPageMargin);
    out->setEditable(editable);
    y += kRow;
    return captionField;
  };
  (void)row("Name:", m_strName, false);
  m_fullNameLabel = row("Full Name:", m_strFullName, true);
  (void)row("Based On:", m_strBasedOn, true);
  (void)row("Category:", m_strCategory, true);
  (void)row("Created:", m_strCreated, false);
  (void)row("Modified:", m_strModified, false);
  (void)label(L("Comments:"), kPageMargin, y, kCaption);
  y += kRow - 6;
  // Six rows from y = 14 end at 194, and the caption takes 24 more, so the comments start at 218
  // and get 470 - 218 - 16 = 236 points of height.
  m_strComments =
      pf::make<pf::TextView>(pf::Rect(kPageMargin, y, kWidth - 2 * kPageMargin, kHeight - y - 16));
  m_strComments->setEditable(true);
  m_view->addSubview(m_strComments);
}

void ConnectionAboutPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  const bool filter = IsFilterType(doc->fileType());
  m_strName->setStringValue(doc->displayName());
  if (doc->HasParam(Id::kBasedOn, 0)) m_strBasedOn->setStringValue(doc->GetParam(Id::kBasedOn));
  if (doc->HasParam(Id::kCategory, 0)) m_strCategory->setStringValue(doc->GetParam(Id::kCategory));
  // A connection file has no full name: the field is not shown.
  m_strFullName->setHidden(!filter);
  m_fullNameLabel->setHidden(!filter);
  if (filter && doc->HasParam(Id::kFullName, 0))
    m_strFullName->setStringValue(doc->GetParam(Id::kFullName));
  // Both dates are empty when the document has no path or when nothing can be learned about the
  // file.
  const std::optional<pf::FileInfo> info =
      doc->pathName().empty() ? std::nullopt
                              : pf::FileInfo::of(pf::wideToUtf8Replacing(doc->pathName()));
  m_strModified->setStringValue(info ? DateText(info->modified()) : pf::String());
  m_strCreated->setStringValue(info ? DateText(info->created()) : pf::String());
  m_strComments->setString(doc->GetParam(Id::kComments));
}

void ConnectionAboutPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // The name and the dates come from the file and are not written back. The full name is written
  // for filters alone, since its field is hidden for a connection file and was not loaded from it.
  if (IsFilterType(doc->fileType())) doc->SetParam_val(Id::kFullName, m_strFullName->stringValue());
  doc->SetParam_val(Id::kBasedOn, m_strBasedOn->stringValue());
  doc->SetParam_val(Id::kCategory, m_strCategory->stringValue());
  doc->SetParam_val(Id::kComments, m_strComments->string());
}

// --- Templates

FilterTemplates::FilterTemplates() : genFont(fixedWidthFont()) {
  // The callback holds the page weakly, so being registered does not keep the page alive, and a
  // notification that finds the page gone does nothing.
  pf::Weak<FilterTemplates> self(this);
  pf::NotificationCenter::defaultCenter().addObserver(this, FontBroadcastingTV::kPrefsChange,
                                                      pf::Value(), [self](const pf::Notification&) {
                                                        if (auto page = self.lock())
                                                          page->OnPrefsChange(nullptr);
                                                      });
}

FilterTemplates::~FilterTemplates() {
  // The notification centre is reached only while there is a runtime, since currentOrNull() can be
  // null by the time the page is destroyed.
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
  // Without this, a table that outlives the page would ask a destroyed object for its rows. The
  // table is null when the view was never built.
  if (m_tableTemplates) m_tableTemplates->setDataSource(nullptr);
}

void FilterTemplates::buildView() {
  (void)label(L("Reference Type:"), kPageMargin, 14, 120);
  m_refTypePopUp = popUp(kPageMargin + 124, 12, 240, {});
  m_refTypePopUp->setTarget(this);
  m_refTypePopUp->setAction(pf::Selector("OnSelChangedRefType:"));
  m_btnInsertField = popUp(kWidth - kPageMargin - 180, 12, 180, {L("Insert Field")});
  // In a pull-down button the first item is the caption and not a choice, which is why
  // OnBtnClickedInsertField() ignores position 0.
  m_btnInsertField->setPullsDown(true);
  m_btnInsertField->setTarget(this);
  m_btnInsertField->setAction(pf::Selector("OnBtnClickedInsertField:"));
  // Switched on only while a cell of the template column is being edited, since a field is
  // inserted into that cell's editor.
  m_btnInsertField->setEnabled(false);
  // The identifiers "0" and "1" are the column's index in m_columns written as text, and the data
  // source method below compares against them.
  m_tableTemplates = grid(kPageMargin, 48, kWidth - 2 * kPageMargin, kHeight - 64,
                          {{"0", L("Tag"), 120}, {"1", L("Field Template"), kWidth - 180}});
  m_tableTemplates->setTarget(this);
  m_tableTemplates->setAction(pf::Selector("OnTableViewSelChanged:"));
  // The grid calls this once the editor is already open, so the answer can no longer stop the edit
  // and is ignored. The call is made for its effects on the button and the edited mark.
  m_tableTemplates->didBeginEditing = [this](long column, long row) {
    (void)control_textShouldBeginEditing(column, row);
  };
  m_tableTemplates->shouldEndEditing = [this](long column, long row, const pf::String& text) {
    return control_textShouldEndEditing(column, row, text);
  };
  m_tableTemplates->didEndEditing = [this](long column, long row, int movement, bool shift) {
    controlTextDidEndEditing(column, row, movement, shift);
  };
  setGridLines(*m_tableTemplates);
  setTableRowHeight(*m_tableTemplates);
  // Gives both columns a cell with the current font before anything is drawn. The row passed is
  // not used by that method.
  for (const auto& column : m_tableTemplates->tableColumns())
    tableView_willDisplayCell_forTableColumn_row(*m_tableTemplates, *column, 0);
}

void FilterTemplates::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Kept for OnSelChangedRefType(), which is not handed a document. The reference is weak, so the
  // page does not keep a closed document alive.
  m_pDoc = pf::Weak<ContentEditorDocument>(doc);
  // Set before setCheckedReftypes() runs, which compares each type with it to pick the bold one.
  // m_nReferenceTypes, set next, is the type whose rows the grid shows, and the two loaders at the
  // end rely on it.
  m_nDefaultRefType = doc->GetParamInt(Id::kDefaultType);
  // A filter without a default type of its own shows the generic type's templates first.
  m_nReferenceTypes = m_nDefaultRefType > 0 ? m_nDefaultRefType : kGenericType;
  if (LoadRefTypesIntoPopup(*m_refTypePopUp, m_nReferenceTypes) == 0) setCheckedReftypes(doc);
  m_btnInsertField->setEnabled(false);
  _load_tags_to_table(doc);
  _load_fields_popup();
}

void FilterTemplates::_load_tags_to_table(ContentEditorDocument* doc) {
  const std::int32_t count = doc->GetParamInt_modifier(Id::kTemplateCount, m_nReferenceTypes);
  // The open edit is dropped, not committed, because its cell belongs to the rows about to be
  // cleared. When another type is chosen, OnSelChangedRefType() has stored that text beforehand.
  m_tableTemplates->abortEditing();
  for (auto& column : m_columns)
    column.clear();
  // Reloaded while the columns are empty, so the table does not hold on to rows that no longer
  // have data behind them.
  m_tableTemplates->reloadData();
  for (std::int32_t row = 0; row < count; ++row) {
    const std::int32_t at = typedIndex(row, m_nReferenceTypes);
    const pf::String tag = doc->GetParam_modifier(Id::kTemplateTag, at);
    // An index without a tag is a gap, and skipping it moves later rows up. With a count of 3 and
    // tags at 0 and 2, the grid shows them as rows 0 and 1.
    if (tag.empty()) continue;
    m_columns[0].push_back(tag);
    m_columns[1].push_back(doc->GetParam_modifier(Id::kTemplateFields, at));
  }
  // There is always a row to type into.
  if (m_columns[0].empty()) InsertEmptyRow(m_columns, 0);
  m_tableTemplates->reloadData();
}

void FilterTemplates::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Typed text reaches m_columns when the edit ends, so an open cell must be ended before the rows
  // are read.
  commitEditing();
  // Must stay ahead of the loop: a zero written after the rows would leave _load_tags_to_table()
  // with nothing to read for this type.
  doc->SetParamInt_val_modifier(Id::kTemplateCount, 0, m_nReferenceTypes);
  m_tableTemplates->reloadData();
  const long rows = m_tableTemplates->numberOfRows();
  // A row without a tag is skipped, and its index with it.
  for (long row = 0; row < rows; ++row) {
    const pf::String tag = tagEntryAtIndex(row);
    if (tag.empty()) continue;
    doc->SetParam_val_modifier(Id::kTemplateTag, tag, typedIndex(row, m_nReferenceTypes));
    doc->SetParam_val_modifier(Id::kTemplateFields, fieldEntryAtIndex(row),
                               typedIndex(row, m_nReferenceTypes));
  }
}

void FilterTemplates::commitEditing() {
  // The grid is null until buildView() has run, and then there is no edit to end.
  if (m_tableTemplates) m_tableTemplates->commitEditing();
}

// Moves the grid from one reference type to another in a fixed order: store the rows under the old
// type, refresh that type's check mark, then switch m_nReferenceTypes and load the new rows.
// StoreData() writes under m_nReferenceTypes, so switching it earlier would save the old rows
// under the new type.
void FilterTemplates::OnSelChangedRefType(pf::Object*) {
  const std::int32_t chosen =
      static_cast<std::int32_t>(RefTypeNameToID(m_refTypePopUp->titleOfSelectedItem()));
  // When the type on show is chosen again, the grid is left alone, along with an edit in progress.
  if (chosen == m_nReferenceTypes) return;
  ContentEditorDocument* doc = m_pDoc.get();
  if (doc) {
    doc->beginChanges();
    StoreData(doc);
    doc->endChanges();
    // Menu items carry no type number, so the old type's item is found by turning each title back
    // into an id. Its mark may have to change because the store above can have added its first
    // template or removed its last.
    for (long item = 0; item < m_refTypePopUp->numberOfItems(); ++item)
      if (RefTypeNameToID(m_refTypePopUp->itemTitleAtIndex(item)) == m_nReferenceTypes)
        markType(doc, item, m_nReferenceTypes);
  }
  m_nReferenceTypes = chosen;
  if (doc) _load_tags_to_table(doc);
  _load_fields_popup();
  m_btnInsertField->setEnabled(false);
}

// State 1 shows a check mark, for a type with at least one template. The count is read from the
// document and not from the grid, so rows must be stored first for the mark to be current.
void FilterTemplates::markType(ContentEditorDocument* doc, long item, std::int32_t type) {
  if (pf::MenuItem* entry = m_refTypePopUp->itemAtIndex(item))
    entry->setState(doc->GetParamInt_modifier(Id::kTemplateCount, type) >= 1 ? 1 : 0);
}

void FilterTemplates::setCheckedReftypes(ContentEditorDocument* doc) {
  for (long item = 0; item < m_refTypePopUp->numberOfItems(); ++item) {
    pf::MenuItem* entry = m_refTypePopUp->itemAtIndex(item);
    const std::int32_t type =
        static_cast<std::int32_t>(RefTypeNameToID(m_refTypePopUp->itemTitleAtIndex(item)));
    // A title that maps to no type, id 0, keeps its plain look and gets no mark.
    if (!entry || type == 0) continue;
    pf::Ref<pf::Font> font = pf::Font::systemFontOfSize(pf::Font::systemFontSize());
    // The default type alone is set in bold. It is independent of the check mark, so a default
    // type without templates is bold and unchecked.
    font = type == m_nDefaultRefType
               ? pf::FontManager::shared().convertFont_toHaveTrait(font, pf::BoldFontMask)
               : font;
    auto title = pf::make<pf::AttributedString>(entry->title());
    // The font and the colour are both set over the whole title, since an attributed title is
    // drawn with the attributes it carries.
    title->addAttribute(pf::FontAttributeName, pf::Value(font), pf::Range{0, title->length()});
    title->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::controlTextColor()),
                        pf::Range{0, title->length()});
    entry->setAttributedTitle(title);
    markType(doc, item, type);
  }
}

// The order of the items is relied on elsewhere: OnBtnClickedInsertField() takes item 0 as the
// caption and the last item as "{IGNORE}", and puts braces around those between. An item added
// after the last one would break that.
void FilterTemplates::_load_fields_popup() {
  m_btnInsertField->removeAllItems();
  m_btnInsertField->addItemWithTitle(L("Insert Field"));
  (void)LoadFieldsIntoPopup(*m_btnInsertField, m_nReferenceTypes, true, 0);
  m_btnInsertField->addItemWithTitle(L("{IGNORE}"));
}

void FilterTemplates::OnBtnClickedInsertField(pf::Object*) {
  const long row = m_tableTemplates->editedRow(), column = m_tableTemplates->editedColumn();
  pf::TextView* editor = m_tableTemplates->currentEditor();
  const long chosen = m_btnInsertField->indexOfSelectedItem();
  // Inserting needs an open editor in column 1, the template column, and a choice other than the
  // caption at position 0.
  if (!editor || row < 0 || column != 1 || chosen <= 0) return;
  const pf::String title = m_btnInsertField->itemTitleAtIndex(chosen);
  // A field is named in braces in a template; the entry "{IGNORE}" has its own.
  pf::String inserted = title;
  // With 12 items, positions 1 to 10 are fields, so the title Year goes in as {Year}, while
  // position 11 is inserted as it stands.
  if (chosen < m_btnInsertField->numberOfItems() - 1) {
    inserted = pf::String(u"{");
    inserted.append(title);
    inserted.append(pf::String(u"}"));
  }
  // Read before the text changes, because its location is also where the inserted text starts. An
  // empty selection inserts at the cursor, and a longer one is replaced.
  const pf::Range selected = editor->selectedRange();
  // The editor is asked first and can refuse. After a replacement made from code, didChangeText()
  // must follow so that the editor's observers learn of it.
  if (editor->shouldChangeTextInRange_replacementString(selected, inserted)) {
    editor->replaceCharactersInRange_withString(selected, inserted);
    editor->didChangeText();
  }
  // Leaves an empty selection behind the inserted text: 6 units inserted at location 4 put the
  // cursor at 10.
  editor->setSelectedRange(pf::Range{selected.location + inserted.length(), 0});
  // Copied into the data at once, because the edit is still open and a reload of the grid would
  // otherwise draw the old text.
  m_columns[1][static_cast<std::size_t>(row)] = editor->string();
  MarkEdited(*m_tableTemplates);
  // Goes back to the caption and gives the keyboard to the cell editor again, so that typing can
  // go on after the inserted field.
  m_btnInsertField->selectItemAtIndex(0);
  if (pf::Window* w = m_tableTemplates->window()) (void)w->makeFirstResponder(editor);
}

void FilterTemplates::OnTableViewSelChanged(pf::Object*) {
  if (pf::TextView* editor = m_tableTemplates->currentEditor()) editor->setAllowsUndo(true);
  MarkEdited(*m_tableTemplates);
  m_tableTemplates->setNeedsDisplay(true);
}

// The font is renewed even when there is no view yet, so that buildView() starts with the new one.
// With a view, the row height is computed from the font, both columns get new cells that carry it,
// and the grid is reloaded.
void FilterTemplates::OnPrefsChange(pf::Object*) {
  genFont = fixedWidthFont();
  if (!m_tableTemplates) return;
  setTableRowHeight(*m_tableTemplates);
  for (const auto& column : m_tableTemplates->tableColumns())
    tableView_willDisplayCell_forTableColumn_row(*m_tableTemplates, *column, 0);
  m_tableTemplates->reloadData();
}

// Column 0 can speak for both, since rows are added to and cleared from the two columns together.
long FilterTemplates::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_columns[0].size());
}

pf::Value FilterTemplates::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                   pf::TableColumn& column,
                                                                   long row) {
  if (column.identifier() == "0") return pf::Value(tagEntryAtIndex(row).displayUtf8());
  if (column.identifier() == "1") return pf::Value(fieldEntryAtIndex(row).displayUtf8());
  return pf::Value(std::string());
}

// Puts a new cell with the current font into the column, which is how a changed font reaches the
// grid. It also brings the Insert Field button in line with the edit state: off unless column 1 is
// being edited.
void FilterTemplates::tableView_willDisplayCell_forTableColumn_row(pf::TableView&,
                                                                   pf::TableColumn& column, long) {
  auto cell = pf::make<pf::TextFieldCell>();
  cell->setFont(genFont);
  column.setDataCell(cell);
  m_btnInsertField->setEnabled(m_tableTemplates->editedColumn() == 1);
}

bool FilterTemplates::control_textShouldBeginEditing(long column, long) {
  MarkEdited(*m_tableTemplates);
  // Fields are inserted while a field template is typed.
  m_btnInsertField->setEnabled(column == 1);
  return true;
}

// Stores the typed text rather than judging it: the answer is true in both branches. The grid
// calls this before its base class handles the end of the edit.
bool FilterTemplates::control_textShouldEndEditing(long column, long row, const pf::String& text) {
  // Text for a cell that no longer exists is dropped but still accepted, because false would make
  // the grid skip the rest of its end-of-edit handling.
  if (column < 0 || column > 1 || row < 0 ||
      row >= static_cast<long>(m_columns[std::size_t(column)].size()))
    return true;
  m_columns[std::size_t(column)][std::size_t(row)] = text;
  return true;
}

void FilterTemplates::controlTextDidEndEditing(long column, long row, int movement, bool shift) {
  m_btnInsertField->setEnabled(false);
  (void)column;
  // Return opens an empty row below the edited one and Shift-Return one above it: from row 2, the
  // new row gets index 3 or 2. Other ways of leaving the cell add no row.
  if (movement == kReturnMovement) {
    InsertEmptyRow(m_columns, shift ? row : row + 1);
    m_tableTemplates->reloadData();
  }
  MarkEdited(*m_tableTemplates);
}

pf::String FilterTemplates::tagEntryAtIndex(long row) const {
  return Cell(m_columns[0], row);
}

pf::String FilterTemplates::fieldEntryAtIndex(long row) const {
  return Cell(m_columns[1], row);
}

void FilterTemplates::setGridLines(FilterGridTable& table) {
  table.setGridLines();
}

void FilterTemplates::setTableRowHeight(FilterGridTable& table) {
  // The height is the font's line height rounded down plus the spacing between rows: 15.6 and a
  // spacing of 2 give 17. Without a font, 16 takes the place of the line height.
  table.setRowHeight(std::floor(genFont ? genFont->defaultLineHeight() : 16) +
                     table.intercellSpacing().height);
}

const pf::MethodTable& FilterTemplates::methods() const {
  // The parent table already has an OnPrefsChange: entry, but that one names the empty method of
  // the base class. The name is listed again so that it leads to the method of this page.
  static const auto t =
      pf::MethodTable::of<FilterTemplates>(FilterEditorPage::classMethods())
          .action("OnSelChangedRefType:", &FilterTemplates::OnSelChangedRefType)
          .action("OnBtnClickedInsertField:", &FilterTemplates::OnBtnClickedInsertField)
          .action("OnTableViewSelChanged:", &FilterTemplates::OnTableViewSelChanged)
          .action("OnPrefsChange:", &FilterTemplates::OnPrefsChange);
  return t;
}

// --- author and editor names

void FilterNameParsingPage::buildView() {
  // m_first is the id of the page's first setting, and 22 marks the page for authors. The others
  // follow at fixed offsets: +1 first names, +2 and +3 the separator between names and its text,
  // +4 and +5 the same for last and first name, +6 and +7 the parentheses option and its field.
  // The author page thus uses ids 22 to 29.
  const bool authors = m_first == 22;
  double y = 14;
  (void)label(L("Name Order:"), kPageMargin, y, kCaption);
  // Items are stored by position plus 1, so changing their order would change the meaning of
  // filters already saved. The same holds for the other pop-ups with fixed items on this page.
  m_nameOrder =
      popUp(kPageMargin + kCaption, y, 300,
            {L("Last, First"), L("First Last"), L("Last First, split at the last space")});
  y += kRow;
  (void)label(L("First Names:"), kPageMargin, y, kCaption);
  m_firstNameOption = popUp(kPageMargin + kCaption, y, 300,
                            {L("As written"), L("Initials"), L("Initials spelt out (JM: J. M.)")});
  y += kRow;
  (void)label(L(authors ? "Between Authors:" : "Between Editors:"), kPageMargin, y, kCaption);
  // "Other" has to stay at position 4, which is what UpdateControlStates() tests before it enables
  // the text field beside the pop-up.
  m_sepBetween = popUp(kPageMargin + kCaption, y, 180,
                       {L("One name per line"), L("Semicolon"), L("Comma"), L("and"), L("Other")});
  m_strSepBetweenText = field(kPageMargin + kCaption + 190, y, 120);
  dependsOn(*m_sepBetween);
  y += kRow;
  (void)label(L("Between Last and First:"), kPageMargin, y, kCaption);
  m_sepLastFirst = popUp(kPageMargin + kCaption, y, 180,
                         {L("Comma"), L("Space"), L("Semicolon"), L("Period"), L("Other")});
  m_strSepLastFirstText = field(kPageMargin + kCaption + 190, y, 120);
  dependsOn(*m_sepLastFirst);
  y += kRow + 8;
  m_parenOption = matrix(
      {L("Keep text in parentheses with the name"), L("Move text in parentheses to the field:")},
      kPageMargin, y, 320);
  dependsOn(*m_parenOption);
  // The offset of 22, the height of one row of the matrix, puts the pop-up beside the second row,
  // the one it belongs to.
  m_parenFieldPopUp = popUp(kPageMargin + 330, y + 22, 220, {});
  m_parenFieldPopUp->setTarget(this);
  m_parenFieldPopUp->setAction(pf::Selector("OnSelChangedParenFieldPopUp:"));
}

void FilterNameParsingPage::getNameOrder(ContentEditorDocument* doc) {
  m_nameOrder->selectItemAtIndex(PositionOfCode(doc->GetParamInt(m_first), 3));
}

void FilterNameParsingPage::setNameOrder(ContentEditorDocument* doc) {
  // Position 2 is stored as 3. With nothing selected the position is -1, which std::max lifts to
  // 0, so 1 is stored.
  doc->SetParamInt_val(m_first, static_cast<std::int32_t>(
                                    std::max<long>(0, m_nameOrder->indexOfSelectedItem()) + 1));
}

void FilterNameParsingPage::getNameOption(ContentEditorDocument* doc) {
  m_firstNameOption->selectItemAtIndex(PositionOfCode(doc->GetParamInt(m_first + 1), 3));
}

void FilterNameParsingPage::setNameOption(ContentEditorDocument* doc) {
  doc->SetParamInt_val(
      m_first + 1,
      static_cast<std::int32_t>(std::max<long>(0, m_firstNameOption->indexOfSelectedItem()) + 1));
}

namespace {

// Separators: positions 0 to 4 are the codes 1 to 5 (5: the text typed).
std::int32_t SeparatorCode(long position) {
  // Position 2 gives code 3. Position 0 gives 1, and so does anything out of range, such as -1 for
  // no selection.
  return position >= 1 && position <= 4 ? static_cast<std::int32_t>(position) + 1 : 1;
}

}  // namespace

void FilterNameParsingPage::getSepBetween(ContentEditorDocument* doc) {
  m_sepBetween->selectItemAtIndex(PositionOfCode(doc->GetParamInt(m_first + 2), 5));
}

void FilterNameParsingPage::setSepBetween(ContentEditorDocument* doc) {
  doc->SetParamInt_val(m_first + 2, SeparatorCode(m_sepBetween->indexOfSelectedItem()));
}

void FilterNameParsingPage::getSepLastFirst(ContentEditorDocument* doc) {
  m_sepLastFirst->selectItemAtIndex(PositionOfCode(doc->GetParamInt(m_first + 4), 5));
}

void FilterNameParsingPage::setSepLastFirst(ContentEditorDocument* doc) {
  doc->SetParamInt_val(m_first + 4, SeparatorCode(m_sepLastFirst->indexOfSelectedItem()));
}

void FilterNameParsingPage::getParenOption(ContentEditorDocument* doc) {
  // Only code 2 selects the second row. Any other code shows the first, and setParenOption() then
  // stores it as 1.
  m_parenOption->selectCellAtRow(doc->GetParamInt(m_first + 6) == 2 ? 1 : 0);
}

void FilterNameParsingPage::setParenOption(ContentEditorDocument* doc) {
  doc->SetParamInt_val(m_first + 6, m_parenOption->selectedRow() == 1 ? 2 : 1);
}

void FilterNameParsingPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  getNameOrder(doc);
  getNameOption(doc);
  getSepBetween(doc);
  getSepLastFirst(doc);
  getParenOption(doc);
  m_strSepBetweenText->setStringValue(doc->GetParam(m_first + 3));
  m_strSepLastFirstText->setStringValue(doc->GetParam(m_first + 5));
  // The stored id lives in this member and the pop-up merely shows it. StoreData() writes the
  // member, so an id that the pop-up cannot show is not lost.
  m_parenFieldId = doc->GetParamInt(m_first + 7);
  SelectGenericField(*m_parenFieldPopUp, m_parenFieldId);
  // Comes last because what is enabled follows from the selections made above.
  UpdateControlStates(nullptr);
}

void FilterNameParsingPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  setNameOrder(doc);
  setNameOption(doc);
  setSepBetween(doc);
  setSepLastFirst(doc);
  setParenOption(doc);
  // Both texts are stored even when their separator is not "Other" and the field is switched off,
  // so the text is there again when "Other" is chosen later.
  doc->SetParam_val(m_first + 3, m_strSepBetweenText->stringValue());
  doc->SetParam_val(m_first + 5, m_strSepLastFirstText->stringValue());
  doc->SetParamInt_val(m_first + 7, m_parenFieldId);
}

void FilterNameParsingPage::UpdateControlStates(pf::Object*) {
  (void)view();
  m_strSepBetweenText->setEnabled(m_sepBetween->indexOfSelectedItem() == 4);
  m_strSepLastFirstText->setEnabled(m_sepLastFirst->indexOfSelectedItem() == 4);
  m_parenFieldPopUp->setEnabled(m_parenOption->selectedRow() == 1);
}

void FilterNameParsingPage::OnSelChangedParenFieldPopUp(pf::Object*) {
  // The current id is passed in as the fallback, so a title that names no field changes nothing.
  m_parenFieldId = GenericFieldOf(*m_parenFieldPopUp, m_parenFieldId);
}

const pf::MethodTable& FilterAuthorParsingPage::methods() const {
  // buildView() is shared by both name pages and sets OnSelChangedParenFieldPopUp: as the action.
  // This table leads that name, and the page's own longer one, to the same method.
  static const auto t =
      pf::MethodTable::of<FilterAuthorParsingPage>(FilterEditorPage::classMethods())
          .action("OnSelChangedParenFieldPopUp:",
                  &FilterAuthorParsingPage::OnSelChangedAuthorParenFieldPopUp)
          .action("OnSelChangedAuthorParenFieldPopUp:",
                  &FilterAuthorParsingPage::OnSelChangedAuthorParenFieldPopUp);
  return t;
}

const pf::MethodTable& FilterEditorParsingPage::methods() const {
  // Built on the base table, which lacks the pop-up's action, so both names are listed here as
  // they are for authors.
  static const auto t =
      pf::MethodTable::of<FilterEditorParsingPage>(FilterEditorPage::classMethods())
          .action("OnSelChangedParenFieldPopUp:",
                  &FilterEditorParsingPage::OnSelChangedEditorParenFieldPopUp)
          .action("OnSelChangedEditorParenFieldPopUp:",
                  &FilterEditorParsingPage::OnSelChangedEditorParenFieldPopUp);
  return t;
}

// --- source

void FilterSourceParsingPage::buildView() {
  double y = 14;
  (void)label(L("Source Tag:"), kPageMargin, y, kCaption);
  // "None" stays at position 0, and _init_sourcetag_list() adds the tags after it.
  m_sourceTagPopUp = popUp(kPageMargin + kCaption, y, 200, {L("None")});
  m_sourceTagPopUp->setTarget(this);
  m_sourceTagPopUp->setAction(pf::Selector("OnSelChangedSourceTagPopUp:"));
  y += kRow + 8;
  m_sourceOption = matrix({L("Import the source as it is"), L("Parse the source into the field:")},
                          kPageMargin, y, 320);
  dependsOn(*m_sourceOption);
  m_sourceImportFieldPopUp = popUp(kPageMargin + 330, y + 22, 220, {});
  m_sourceImportFieldPopUp->setTarget(this);
  m_sourceImportFieldPopUp->setAction(pf::Selector("OnSelChangedImportFieldPopUp:"));
}

void FilterSourceParsingPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Both members are set before _fill_pop_ups(), which selects the items that match them.
  m_strSourceTag = doc->GetParam(Id::kSourceTag);
  m_sourceImportFieldId = doc->GetParamInt(Id::kSourceField);
  _fill_pop_ups(doc);
  m_sourceOption->selectCellAtRow(doc->GetParamInt(Id::kSourceParse) == 1 ? 1 : 0);
  UpdateControlStates(nullptr);
}

void FilterSourceParsingPage::_fill_pop_ups(ContentEditorDocument* doc) {
  _init_sourcetag_list(doc);
  SelectGenericField(*m_sourceImportFieldPopUp, m_sourceImportFieldId);
}

void FilterSourceParsingPage::_init_sourcetag_list(ContentEditorDocument* doc) {
  // "None" is the starting point and stays selected when the stored tag turns up in neither type's
  // templates.
  m_sourceTagPopUp->selectItemAtIndex(0);
  // The tags a journal article is read with: its own, then the generic type's.
  for (const std::int32_t type : {kTagListType, kGenericType}) {
    const std::int32_t count = doc->GetParamInt_modifier(Id::kTemplateCount, type);
    for (std::int32_t k = 0; k < count; ++k) {
      const pf::String tag = doc->GetParam_modifier(Id::kTemplateTag, typedIndex(k, type));
      if (tag.empty()) continue;
      // A tag that both types have, or that an earlier load has already added, is listed once.
      if (m_sourceTagPopUp->indexOfItemWithTitle(tag) < 0) m_sourceTagPopUp->addItemWithTitle(tag);
      if (tag == m_strSourceTag) (void)m_sourceTagPopUp->selectItemWithTitle(tag);
    }
  }
}

void FilterSourceParsingPage::OnSelChangedSourceTagPopUp(pf::Object*) {
  // The first item names no tag.
  m_strSourceTag = m_sourceTagPopUp->indexOfSelectedItem() > 0
                       ? m_sourceTagPopUp->titleOfSelectedItem()
                       : pf::String();
}

void FilterSourceParsingPage::OnSelChangedImportFieldPopUp(pf::Object*) {
  m_sourceImportFieldId = GenericFieldOf(*m_sourceImportFieldPopUp, m_sourceImportFieldId);
}

void FilterSourceParsingPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Written from the member and not from the pop-up, so a stored tag that no template has survives
  // as long as the user chooses nothing else.
  doc->SetParam_val(Id::kSourceTag, m_strSourceTag);
  doc->SetParamInt_val(Id::kSourceField, m_sourceImportFieldId);
  doc->SetParamInt_val(Id::kSourceParse, m_sourceOption->selectedRow() == 1 ? 1 : 0);
}

void FilterSourceParsingPage::UpdateControlStates(pf::Object*) {
  (void)view();
  // The target field matters only when the source is parsed, which is row 1 of the choice.
  m_sourceImportFieldPopUp->setEnabled(m_sourceOption->selectedRow() == 1);
}

const pf::MethodTable& FilterSourceParsingPage::methods() const {
  static const auto t =
      pf::MethodTable::of<FilterSourceParsingPage>(FilterEditorPage::classMethods())
          .action("OnSelChangedSourceTagPopUp:",
                  &FilterSourceParsingPage::OnSelChangedSourceTagPopUp)
          .action("OnSelChangedImportFieldPopUp:",
                  &FilterSourceParsingPage::OnSelChangedImportFieldPopUp);
  return t;
}

// --- reference type, database and vendor

void FilterRefTypePage::buildView() {
  double y = 14;
  (void)label(L("Default Reference Type:"), kPageMargin, y, kCaption);
  m_defaultRefTypePopUp = popUp(kPageMargin + kCaption, y, 260, {});
  m_defaultRefTypePopUp->setTarget(this);
  m_defaultRefTypePopUp->setAction(pf::Selector("OnSelChangedDefaultRefTypePopUp:"));
  y += kRow + 10;
  auto row = [&](const char* caption, pf::Ref<pf::TextField>& out) {
    (void)label(L(caption), kPageMargin, y, kCaption);
    out = field(kPageMargin + kCaption, y, 260);
    y += kRow;
  };
  row("Database Tag:", m_strDatabaseTag);
  row("Vendor Tag:", m_strVendorTag);
  row("Database Name:", m_strDatabaseText);
  row("Vendor Name:", m_strVendorText);
}

void FilterRefTypePage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  m_nDefaultRefType = doc->GetParamInt(Id::kDefaultType);
  (void)LoadRefTypesIntoPopup(*m_defaultRefTypePopUp, m_nDefaultRefType);
  // One setting holds four labels, told apart by the modifier. From top to bottom the page uses
  // modifiers 1, 0, 3 and 2, and StoreData() has to keep the same pairs or the labels would change
  // places.
  m_strDatabaseTag->setStringValue(doc->GetParam_modifier(Id::kSourceLabel, 1));
  m_strVendorTag->setStringValue(doc->GetParam_modifier(Id::kSourceLabel, 0));
  m_strDatabaseText->setStringValue(doc->GetParam_modifier(Id::kSourceLabel, 3));
  m_strVendorText->setStringValue(doc->GetParam_modifier(Id::kSourceLabel, 2));
}

void FilterRefTypePage::OnSelChangedDefaultRefTypePopUp(pf::Object*) {
  // The id is taken when the choice is made and StoreData() writes it from the member, so a stored
  // type that the pop-up does not list is kept until another is chosen.
  m_nDefaultRefType =
      static_cast<std::int32_t>(RefTypeNameToID(m_defaultRefTypePopUp->titleOfSelectedItem()));
}

void FilterRefTypePage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  doc->SetParamInt_val(Id::kDefaultType, m_nDefaultRefType);
  doc->SetParam_val_modifier(Id::kSourceLabel, m_strDatabaseTag->stringValue(), 1);
  doc->SetParam_val_modifier(Id::kSourceLabel, m_strVendorTag->stringValue(), 0);
  doc->SetParam_val_modifier(Id::kSourceLabel, m_strDatabaseText->stringValue(), 3);
  doc->SetParam_val_modifier(Id::kSourceLabel, m_strVendorText->stringValue(), 2);
}

const pf::MethodTable& FilterRefTypePage::methods() const {
  static const auto t = pf::MethodTable::of<FilterRefTypePage>(FilterEditorPage::classMethods())
                            .action("OnSelChangedDefaultRefTypePopUp:",
                                    &FilterRefTypePage::OnSelChangedDefaultRefTypePopUp);
  return t;
}

// --- record layout

namespace {

// Rows 0 to 4 of the layout choice and the codes the engine reads.
constexpr std::int32_t kLayoutCodeOfRow[] = {0, 2, 3, 1, 4};

// Finds the row for a stored code: 1 gives row 3 and 2 gives row 1. The search starts at row 1
// because row 0 is the answer for code 0 and for unknown codes alike, so a code such as 9 is shown
// as row 0 and stored as 0 afterwards.
long LayoutRowOfCode(std::int32_t code) {
  for (long row = 1; row < 5; ++row)
    if (kLayoutCodeOfRow[row] == code) return row;
  return 0;
}

}  // namespace

void FilterRecLayoutPage::buildView() {
  double y = 14;
  (void)label(L("Records are delimited by:"), kPageMargin, y, 300);
  y += kRow;
  // The order of the rows must agree with kLayoutCodeOfRow and with the row numbers in
  // UpdateControlStates().
  m_layoutOption = matrix(
      {L("A blank line between records"), L("The first tag of a record, where it comes again"),
       L("The first and the last tag:"), L("A line of terminating text:"),
       L("A line of leading text:")},
      kPageMargin, y, 330);
  // The layout has its own action instead of dependsOn(), because a change must also mark the
  // document edited.
  m_layoutOption->setTarget(this);
  m_layoutOption->setAction(pf::Selector("OnLayoutOptionChanged:"));
  // Five rows of 22 take 110 points, and 16 more separate them from the fields.
  y += 22 * 5 + 16;
  auto row = [&](const char* caption, pf::Ref<pf::TextField>& out) {
    (void)label(L(caption), kPageMargin, y, kCaption);
    out = field(kPageMargin + kCaption, y, 260);
    y += kRow;
  };
  row("First Tag:", m_strLayoutFirstTag);
  row("Last Tag:", m_strLayoutLastTag);
  row("Terminating Text:", m_strLayoutTerminatingText);
  row("Leading Text:", m_strLayoutLeadingText);
}

void FilterRecLayoutPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  m_strLayoutFirstTag->setStringValue(doc->GetParam(Id::kFirstTag));
  m_strLayoutLastTag->setStringValue(doc->GetParam(Id::kLastTag));
  m_strLayoutTerminatingText->setStringValue(doc->GetParam(Id::kTerminatingText));
  m_strLayoutLeadingText->setStringValue(doc->GetParam(Id::kLeadingText));
  m_layoutOption->selectCellAtRow(LayoutRowOfCode(doc->GetParamInt(Id::kLayout)));
  // Runs after the row is selected, since that row decides which of the four fields can be typed
  // into.
  UpdateControlStates(nullptr);
}

void FilterRecLayoutPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Keeps the index inside the five entries of kLayoutCodeOfRow; a row of -1 for no selection
  // would store code 0.
  const long row = std::clamp<long>(m_layoutOption->selectedRow(), 0, 4);
  doc->SetParamInt_val(Id::kLayout, kLayoutCodeOfRow[row]);
  // The four texts are written whatever layout is chosen, so those that belong to another layout
  // are still there when the choice changes.
  doc->SetParam_val(Id::kFirstTag, m_strLayoutFirstTag->stringValue());
  doc->SetParam_val(Id::kLastTag, m_strLayoutLastTag->stringValue());
  doc->SetParam_val(Id::kTerminatingText, m_strLayoutTerminatingText->stringValue());
  doc->SetParam_val(Id::kLeadingText, m_strLayoutLeadingText->stringValue());
}

void FilterRecLayoutPage::UpdateControlStates(pf::Object*) {
  (void)view();
  // Row 2 uses both tags, row 3 the terminating text and row 4 the leading text. Rows 0 and 1 need
  // no text, so all four fields are off.
  const long row = m_layoutOption->selectedRow();
  m_strLayoutFirstTag->setEnabled(row == 2);
  m_strLayoutLastTag->setEnabled(row == 2);
  m_strLayoutTerminatingText->setEnabled(row == 3);
  m_strLayoutLeadingText->setEnabled(row == 4);
}

void FilterRecLayoutPage::OnLayoutOptionChanged(pf::Object* sender) {
  UpdateControlStates(sender);
  MarkEdited(*m_layoutOption);
}

const pf::MethodTable& FilterRecLayoutPage::methods() const {
  static const auto t =
      pf::MethodTable::of<FilterRecLayoutPage>(FilterEditorPage::classMethods())
          .action("OnLayoutOptionChanged:", &FilterRecLayoutPage::OnLayoutOptionChanged);
  return t;
}

// --- continuation lines

FilterContinuationPage::FilterContinuationPage() = default;

FilterContinuationPage::~FilterContinuationPage() {
  // The page is the grid's data source, so the link is cut before the page goes, as in
  // FilterTemplates.
  if (m_tableExceptions) m_tableExceptions->setDataSource(nullptr);
}

void FilterContinuationPage::buildView() {
  double y = 14;
  // Row 1 is the main switch of the page: the controls below count only while it is selected, and
  // the other methods test for it with selectedRow() == 1.
  m_ignoreIndentOption = matrix({L("Continuation lines are not recognised by their indentation"),
                                 L("Continuation lines are indented:")},
                                kPageMargin, y, 420);
  dependsOn(*m_ignoreIndentOption);
  y += 22 * 2 + 6;
  m_smartIndentOption =
      matrix({L("Smart indentation"), L("By a number of spaces:")}, kPageMargin + 24, y, 220);
  dependsOn(*m_smartIndentOption);
  // Set 22 points lower to stand beside the second row, the one that takes a number.
  m_indentedSpacesText = field(kPageMargin + 250, y + 22, 60);
  m_labelSpaces = label(L("spaces (0 to 32)"), kPageMargin + 316, y + 22, 160);
  y += 22 * 2 + 16;
  m_labelExceptions = label(L("Tags with an indentation of their own:"), kPageMargin, y, 360);
  m_btnClear = button(L("Clear"), kWidth - kPageMargin - 90, y - 4, 90, "OnBtnPressedClear:");
  y += kRow;
  // Here the indent is column 0 and the tag column 1, the reverse of the template grid, where the
  // tag comes first. m_columns follows the same order.
  m_tableExceptions = grid(kPageMargin, y, kWidth - 2 * kPageMargin, kHeight - y - 14,
                           {{"0", L("Indent"), 90}, {"1", L("Tag"), kWidth - 140}});
  m_tableExceptions->setTarget(this);
  m_tableExceptions->setAction(pf::Selector("OnTableViewSelChanged:"));
  // Tags cannot be typed on this page: only an indent cell opens, and only while lines are
  // continued by indentation.
  m_tableExceptions->shouldEdit = [this](long column, long row) {
    return tableView_shouldSelectRow(row) && tableView_shouldSelectTableColumn(column) &&
           column == 0;
  };
  m_tableExceptions->shouldSelect = [this](long row) { return tableView_shouldSelectRow(row); };
  m_tableExceptions->didBeginEditing = [this](long column, long row) {
    (void)control_textShouldBeginEditing(column, row);
  };
  // Unlike the template grid, this one sets no didEndEditing, so Return adds no row. The rows are
  // the exceptions loaded from the document.
  m_tableExceptions->shouldEndEditing = [this](long column, long row, const pf::String& text) {
    return control_textShouldEndEditing(column, row, text);
  };
  setGridLines(*m_tableExceptions);
}

void FilterContinuationPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  m_pDoc = pf::Weak<ContentEditorDocument>(doc);
  // a is the indent, a number of spaces or 255 for smart, and b tells whether indentation counts
  // at all.
  const std::int32_t a = doc->GetParamInt(Id::kIndent);
  const std::int32_t b = doc->GetParamInt(Id::kContinuation);
  // A page loaded again checks the field against what it shows now, not what it showed.
  m_validator.reset();
  const pf::String spaces = pf::String::fromUtf8(std::to_string(a)).value();
  // Three cases follow. Code 4 with 255 selects smart indentation and leaves the number empty.
  // Code 4 with, say, 5 selects the number and shows 5. Any other code switches indentation off,
  // but still shows the stored number.
  if (b == kByIndentation && a == kSmartIndent) {
    m_smartIndentOption->selectCellAtRow(0);
    m_ignoreIndentOption->selectCellAtRow(1);
    m_validator.add(*m_indentedSpacesText, 0, 32, 0, true);
    m_indentedSpacesText->setStringValue(pf::String());
  } else if (b == kByIndentation) {
    m_smartIndentOption->selectCellAtRow(1);
    m_ignoreIndentOption->selectCellAtRow(1);
    m_validator.add(*m_indentedSpacesText, 0, 32, a, false);
    m_indentedSpacesText->setStringValue(spaces);
  } else {
    m_ignoreIndentOption->selectCellAtRow(0);
    // The second choice is set even though it is disabled here, so switching indentation on brings
    // back the kind that was stored.
    m_smartIndentOption->selectCellAtRow(a == kSmartIndent ? 0 : 1);
    m_validator.add(*m_indentedSpacesText, 0, 32, a, false);
    m_indentedSpacesText->setStringValue(spaces);
  }
  _load_tags_to_table(doc);
  // Needs the selections above and the filled grid, since it switches controls, recolours the
  // cells and may end an edit according to them.
  UpdateControlStates(nullptr);
}

void FilterContinuationPage::_load_tags_to_table(ContentEditorDocument* doc) {
  const std::int32_t count = doc->GetParamInt(Id::kExceptionCount);
  m_tableExceptions->abortEditing();
  for (auto& column : m_columns)
    column.clear();
  m_tableExceptions->reloadData();
  for (std::int32_t row = 0; row < count; ++row) {
    const pf::String tag = doc->GetParam_modifier(Id::kExceptionTag, row);
    // A stored row without a tag is left out, and later ones move up. The indent and the tag are
    // pushed together, so one index always fits both columns.
    if (tag.empty()) continue;
    m_columns[0].push_back(doc->GetParam_modifier(Id::kExceptionIndent, row));
    m_columns[1].push_back(tag);
  }
  m_tableExceptions->reloadData();
}

void FilterContinuationPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Ends an open indent cell first, so that its text is in m_columns when the rows are read below.
  commitEditing();
  const pf::String typed = m_indentedSpacesText->stringValue();
  // An empty field stands for smart indentation, 255. Otherwise atoi reads the leading number: "4"
  // gives 4, and text that does not begin with a number gives 0.
  std::int32_t spaces = typed.empty() ? kSmartIndent : std::atoi(typed.displayUtf8().c_str());
  std::int32_t code = kNoIndentation;
  if (m_ignoreIndentOption->selectedRow() == 1) {
    code = kByIndentation;
    // The smart choice wins over a number still standing in the disabled field.
    if (m_smartIndentOption->selectedRow() == 0) spaces = kSmartIndent;
  }
  doc->SetParamInt_val(Id::kContinuation, code);
  doc->SetParamInt_val(Id::kIndent, spaces);
  m_tableExceptions->reloadData();
  const long rows = m_tableExceptions->numberOfRows();
  for (long row = 0; row < rows; ++row) {
    pf::String indent = indentEntryAtIndex(row);
    // An empty indent cell is written as -1, so it stays distinct from an indentation of 0.
    if (indent.empty()) indent = pf::String(u"-1");
    doc->SetParam_val_modifier(Id::kExceptionIndent, indent, static_cast<std::int32_t>(row));
    doc->SetParam_val_modifier(Id::kExceptionTag, tagEntryAtIndex(row),
                               static_cast<std::int32_t>(row));
  }
  // The rows are the table's now: rows the file held past them (tags left out when the
  // page was loaded) go, so they cannot come back as exceptions of tags left in.
  doc->SetParamInt_val(Id::kExceptionCount, static_cast<std::int32_t>(rows));
}

void FilterContinuationPage::commitEditing() {
  if (m_tableExceptions) m_tableExceptions->commitEditing();
}

void FilterContinuationPage::UpdateControlStates(pf::Object*) {
  (void)view();
  const bool byIndent = m_ignoreIndentOption->selectedRow() == 1;
  // The cells are switched one by one, and a missing one is passed over.
  if (pf::Button* smart = m_smartIndentOption->cellAtRow(0)) smart->setEnabled(byIndent);
  if (pf::Button* spaces = m_smartIndentOption->cellAtRow(1)) spaces->setEnabled(byIndent);
  m_btnClear->setEnabled(byIndent);
  // The number needs both choices: indentation switched on and the second kind selected.
  m_indentedSpacesText->setEnabled(byIndent && m_smartIndentOption->selectedRow() == 1);
  // Captions of controls switched off are drawn as the controls are.
  m_labelExceptions->setEnabled(byIndent);
  m_labelSpaces->setEnabled(byIndent);
  m_tableExceptions->setAcceptsFocus(byIndent);
  // The text colour sits in the column's cell, so each column gets a new cell in the colour of the
  // new state. The redraw at the end makes it visible.
  for (const auto& column : m_tableExceptions->tableColumns())
    tableView_willDisplayCell_forTableColumn_row(*m_tableExceptions, *column, 0);
  // Switching indentation off ends an open edit, keeping what was typed, and drops the selection,
  // so no row looks active in a grid that takes no input.
  if (!byIndent) {
    m_tableExceptions->commitEditing();
    m_tableExceptions->deselectAll();
  }
  m_tableExceptions->setNeedsDisplay(true);
}

void FilterContinuationPage::OnBtnPressedClear(pf::Object*) {
  // The edit must end before the indents are emptied; otherwise its text would be written into the
  // cleared column afterwards. The tags and their rows stay, and StoreData() writes -1 for each.
  m_tableExceptions->commitEditing();
  m_tableExceptions->deselectAll();
  for (pf::String& indent : m_columns[0])
    indent = pf::String();
  m_tableExceptions->reloadData();
  MarkEdited(*m_tableExceptions);
}

void FilterContinuationPage::OnTableViewSelChanged(pf::Object*) {
  const long row = m_tableExceptions->selectedRow();
  // A click in any column of a row opens its indent cell, the only one that can be edited. An
  // edited column below 0 means that no edit is running, so a running one is not interrupted.
  if (row >= 0 && m_tableExceptions->editedColumn() < 0 && tableView_shouldSelectRow(row))
    m_tableExceptions->editColumn_row_withEvent_select(0, row, nullptr, true);
  if (pf::TextView* editor = m_tableExceptions->currentEditor()) editor->setAllowsUndo(true);
}

long FilterContinuationPage::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_columns[1].size());
}

pf::Value FilterContinuationPage::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                          pf::TableColumn& column,
                                                                          long row) {
  if (column.identifier() == "1") return pf::Value(tagEntryAtIndex(row).displayUtf8());
  if (column.identifier() == "0") return pf::Value(indentEntryAtIndex(row).displayUtf8());
  return pf::Value(std::string());
}

// The row does not matter: either all rows can be selected or none can, depending on the choice at
// the top. The null test covers calls made before buildView() has created that choice.
bool FilterContinuationPage::tableView_shouldSelectRow(long) const {
  return m_ignoreIndentOption && m_ignoreIndentOption->selectedRow() == 1;
}

// Gives the same answer for both columns; that only column 0 can be edited is decided in the
// shouldEdit callback.
bool FilterContinuationPage::tableView_shouldSelectTableColumn(long) const {
  return m_ignoreIndentOption && m_ignoreIndentOption->selectedRow() == 1;
}

void FilterContinuationPage::tableView_willDisplayCell_forTableColumn_row(pf::TableView&,
                                                                          pf::TableColumn& column,
                                                                          long) {
  auto cell = pf::make<pf::TextFieldCell>();
  // Row 0 stands for all rows here, which works even with an empty grid because
  // tableView_shouldSelectRow() ignores its argument.
  cell->setTextColor(tableView_shouldSelectRow(0) ? pf::Color::controlTextColor()
                                                  : pf::Color::disabledControlTextColor());
  column.setDataCell(cell);
}

bool FilterContinuationPage::control_textShouldBeginEditing(long, long) {
  MarkEdited(*m_tableExceptions);
  return true;
}

bool FilterContinuationPage::control_textShouldEndEditing(long column, long row,
                                                          const pf::String& text) {
  // Writes the indent into the data that StoreData() reads later. Text from another column or from
  // a row that is gone is dropped, and the edit may end in any case.
  if (column == 0 && row >= 0 && row < static_cast<long>(m_columns[0].size()))
    m_columns[0][static_cast<std::size_t>(row)] = text;
  return true;
}

pf::String FilterContinuationPage::tagEntryAtIndex(long row) const {
  return Cell(m_columns[1], row);
}

pf::String FilterContinuationPage::indentEntryAtIndex(long row) const {
  return Cell(m_columns[0], row);
}

void FilterContinuationPage::setGridLines(FilterGridTable& table) {
  table.setGridLines();
}

const pf::MethodTable& FilterContinuationPage::methods() const {
  static const auto t =
      pf::MethodTable::of<FilterContinuationPage>(FilterEditorPage::classMethods())
          .action("OnBtnPressedClear:", &FilterContinuationPage::OnBtnPressedClear)
          .action("OnTableViewSelChanged:", &FilterContinuationPage::OnTableViewSelChanged);
  return t;
}

// --- MARC records

void FilterMARCRecsPage::buildView() {
  double y = 14;
  m_processImport = checkBox(L("Read MARC records"), kPageMargin, y, 300);
  dependsOn(*m_processImport);
  y += kRow;
  (void)label(L("Subfield Delimiter:"), kPageMargin + 20, y, kCaption);
  m_strMarcSubFieldDelim = field(kPageMargin + 20 + kCaption, y, 60);
  y += kRow;
  (void)label(L("Field Data Starts in Column:"), kPageMargin + 20, y, kCaption);
  m_marcStartColumnText = field(kPageMargin + 20 + kCaption, y, 60);
  y += kRow;
  m_processAccessionImport = checkBox(L("Import the accession number"), kPageMargin + 20, y, 300);
  y += kRow;
  m_marcFirstFieldOption = matrix({L("The first characters of a field are its tag"),
                                   L("The first characters of a field are data")},
                                  kPageMargin + 20, y, 400);
}

void FilterMARCRecsPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  const pf::String delimiter = doc->GetParam(Id::kMarcDelimiter);
  // An empty delimiter is MARC switched off; "$" is offered for switching it on.
  m_strMarcSubFieldDelim->setStringValue(delimiter.empty() ? pf::String(u"$") : delimiter);
  // The box has no setting of its own: it is on exactly when a delimiter is stored, and
  // StoreData() turns it back into one.
  SetOn(*m_processImport, !delimiter.empty());
  m_marcStartColumn = doc->GetParamInt(Id::kMarcStartColumn);
  // A start column below 6 is replaced by 8: 0 and 5 both become 8, while 6 stays 6.
  if (m_marcStartColumn < 6) m_marcStartColumn = 8;
  // Reset before the field is added again, so that a reload checks it against the new start value,
  // as on the continuation page.
  m_validator.reset();
  m_validator.add(*m_marcStartColumnText, 0, 1000, m_marcStartColumn, false);
  m_marcStartColumnText->setStringValue(
      pf::String::fromUtf8(std::to_string(m_marcStartColumn)).value());
  // Only the exact text "true" switches this on; a missing or different value reads as off.
  SetOn(*m_processAccessionImport, doc->GetParam(Id::kMarcAccession) == pf::String(u"true"));
  m_marcFirstFieldOption->selectCellAtRow(doc->GetParamInt(Id::kMarcFirstField) == 1 ? 1 : 0);
  UpdateControlStates(nullptr);
}

void FilterMARCRecsPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Switching MARC off stores an empty delimiter, so the character in the field is not kept and
  // the next load offers "$" again.
  doc->SetParam_val(Id::kMarcDelimiter,
                    IsOn(*m_processImport) ? m_strMarcSubFieldDelim->stringValue() : pf::String());
  // Text that does not begin with a number is read as 0, which the next load shows as 8.
  m_marcStartColumn = std::atoi(m_marcStartColumnText->stringValue().displayUtf8().c_str());
  doc->SetParamInt_val(Id::kMarcStartColumn, m_marcStartColumn);
  doc->SetParam_val(Id::kMarcAccession,
                    pf::String(IsOn(*m_processAccessionImport) ? u"true" : u"false"));
  doc->SetParamInt_val(Id::kMarcFirstField, m_marcFirstFieldOption->selectedRow() == 1 ? 1 : 0);
}

void FilterMARCRecsPage::UpdateControlStates(pf::Object*) {
  (void)view();
  // All other controls of the page depend on this one box, including both rows of the last choice.
  const bool on = IsOn(*m_processImport);
  m_strMarcSubFieldDelim->setEnabled(on);
  m_marcStartColumnText->setEnabled(on);
  m_processAccessionImport->setEnabled(on);
  if (pf::Button* tag = m_marcFirstFieldOption->cellAtRow(0)) tag->setEnabled(on);
  if (pf::Button* data = m_marcFirstFieldOption->cellAtRow(1)) data->setEnabled(on);
}

// --- field editing

namespace {

// The case codes of the case pop-up's positions.
constexpr const char16_t* kCaseCodes[] = {u"H", u"S", u"L", u"D"};

}  // namespace

FilterFieldEditPage::FilterFieldEditPage() = default;

FilterFieldEditPage::~FilterFieldEditPage() {
  // Removes both observers that buildView() adds, provided that there is still a runtime.
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_selOmittedItems) m_selOmittedItems->setDataSource(nullptr);
}

void FilterFieldEditPage::buildView() {
  double y = 14;
  (void)label(L("Field:"), kPageMargin, y, 120);
  m_fieldEditingPopUp = popUp(kPageMargin + 124, y, 240, {});
  m_fieldEditingPopUp->setTarget(this);
  m_fieldEditingPopUp->setAction(pf::Selector("OnSelChangedFieldEditing:"));
  y += kRow + 6;
  (void)label(L("Change Case:"), kPageMargin, y, 120);
  // The order of the items is that of kCaseCodes: H, S, L and D for positions 0 to 3. Both have to
  // change together.
  m_fieldCasingPopUp = popUp(kPageMargin + 124, y, 240,
                             {L("Headline"), L("Sentence"), L("Lowercase"), L("Do NOT Lowercase")});
  y += kRow + 10;
  (void)label(L("Omit these entries:"), kPageMargin, y, 300);
  y += kRow - 4;
  m_editOmitText = field(kPageMargin, y, 240);
  m_btnAdd = button(L("Add"), kPageMargin + 250, y - 3, 90, "OnBtnClickedAdd:");
  m_btnRemove = button(L("Remove"), kPageMargin + 346, y - 3, 90, "OnBtnClickedRemove:");
  // Add waits for text in the field and Remove for a selected row; the observers registered below
  // switch them on and off.
  m_btnAdd->setEnabled(false);
  m_btnRemove->setEnabled(false);
  y += kRow + 4;
  // A plain table is enough here, because entries are added and removed with the buttons and not
  // edited in place.
  m_selOmittedItems = pf::make<pf::TableView>(pf::Rect(0, 0, 420, kHeight - y - 16));
  m_selOmittedItems->addTableColumn(pf::make<pf::TableColumn>("0", 416));
  m_selOmittedItems->setDataSource(this);
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(kPageMargin, y, 424, kHeight - y - 14));
  scroll->setDocumentView(m_selOmittedItems);
  m_view->addSubview(scroll);
  pf::Weak<FilterFieldEditPage> self(this);
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  // Each observer names the one control it listens to, so typing or selecting elsewhere does not
  // call the page. The weak reference keeps the registrations from holding the page alive.
  centre.addObserver(this, pf::Control::TextDidChangeNotification,
                     pf::Value(pf::Ref<pf::Object>(m_editOmitText)),
                     [self](const pf::Notification&) {
                       if (auto page = self.lock()) page->textDidChange();
                     });
  centre.addObserver(this, pf::TableView::SelectionDidChangeNotification,
                     pf::Value(pf::Ref<pf::Object>(m_selOmittedItems)),
                     [self](const pf::Notification&) {
                       if (auto page = self.lock()) page->tableViewSelectionDidChange();
                     });
}

void FilterFieldEditPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Lets OnSelChangedFieldEditing() store one field and load another without being handed a
  // document.
  m_pDoc = pf::Weak<ContentEditorDocument>(doc);
  constexpr std::int32_t kFirstShownField = 3;
  SelectGenericField(*m_fieldEditingPopUp, kFirstShownField);
  // Names the field whose values the controls show. The next change of field stores them under
  // this id, so it must always match what was loaded last.
  m_iLastFieldID = kFirstShownField;
  showCase(doc, kFirstShownField);
  _populate_omitted_list_fID(doc, kFirstShownField);
}

void FilterFieldEditPage::showCase(ContentEditorDocument* doc, std::int32_t fieldId) {
  const pf::String code = doc->GetParam_modifier(Id::kFieldCase, fieldId);
  long position = 3;  // any other code reads as "Do NOT Lowercase"
  // Only the first three codes are compared; "D" needs no test, as position 3 is already the
  // answer.
  for (long i = 0; i < 3; ++i)
    if (code == pf::String(kCaseCodes[i])) position = i;
  m_fieldCasingPopUp->selectItemAtIndex(position);
}

void FilterFieldEditPage::_populate_omitted_list_fID(ContentEditorDocument* doc,
                                                     std::int32_t fieldId) {
  const std::u16string text = doc->GetParam_modifier(Id::kFieldOmit, fieldId).units();
  m_arrPunc.clear();
  // Splits the stored text at carriage returns and drops empty pieces: "a", two returns, "b" and a
  // return give the two entries a and b.
  std::size_t start = 0;
  // After a closing carriage return start equals the size. The last piece is then empty and
  // skipped, and start moves past the end, which stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\r', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) m_arrPunc.emplace_back(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
  }
  m_selOmittedItems->reloadData();
}

void FilterFieldEditPage::storeField(ContentEditorDocument* doc, std::int32_t fieldId) {
  const long position = m_fieldCasingPopUp->indexOfSelectedItem();
  // A position outside the four codes stores an empty code, which showCase() reads as "Do NOT
  // Lowercase".
  doc->SetParam_val_modifier(
      Id::kFieldCase,
      position >= 0 && position < 4 ? pf::String(kCaseCodes[position]) : pf::String(), fieldId);
  m_selOmittedItems->reloadData();
  pf::String list;
  // The last entry gets a carriage return too, which does no harm because loading drops the empty
  // piece behind it. An empty list is stored as an empty string.
  for (const pf::String& entry : m_arrPunc) {
    list.append(entry);
    list.append(pf::String(u"\r"));
  }
  doc->SetParam_val_modifier(Id::kFieldOmit, list, fieldId);
}

void FilterFieldEditPage::OnSelChangedFieldEditing(pf::Object*) {
  const std::int32_t chosen = GenericFieldOf(*m_fieldEditingPopUp, m_iLastFieldID);
  // The field shown chosen again: what the page shows of it stays, unwritten.
  if (chosen == m_iLastFieldID) return;
  ContentEditorDocument* doc = m_pDoc.get();
  // What the page shows of the field left goes to the document at once.
  if (doc && m_iLastFieldID > 0) {
    doc->beginChanges();
    storeField(doc, m_iLastFieldID);
    doc->endChanges();
  }
  // Changed only after the store above, which needs the old id, and before the next change of
  // field can read it.
  m_iLastFieldID = chosen;
  const long position = m_fieldEditingPopUp->indexOfSelectedItem();
  // The lookup goes by position in the pop-up: at position 3 the case pop-up is switched off, at
  // position 4 it is on.
  m_fieldCasingPopUp->setEnabled(std::find(std::begin(kNoCaseFields), std::end(kNoCaseFields),
                                           position) == std::end(kNoCaseFields));
  if (doc) {
    showCase(doc, chosen);
    _populate_omitted_list_fID(doc, chosen);
  }
}

void FilterFieldEditPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Stores the one field on show; the others were written when the pop-up left them. If its title
  // names no field, the last field shown is used.
  storeField(doc, GenericFieldOf(*m_fieldEditingPopUp, m_iLastFieldID));
}

void FilterFieldEditPage::OnBtnClickedAdd(pf::Object*) {
  const pf::String typed = m_editOmitText->stringValue();
  const std::u16string& units = typed.units();
  // Text made of spaces and tabs alone is not added. Empty text is refused by the same test, since
  // all_of is true for an empty range.
  if (std::all_of(units.begin(), units.end(), [](char16_t c) { return c == u' ' || c == u'\t'; }))
    return;
  // Added as typed, with any spaces around it, and without a check for an equal entry.
  m_arrPunc.push_back(typed);
  m_editOmitText->setStringValue(pf::String());
  // Switched off here directly, without relying on the field to announce a change made from code.
  m_btnAdd->setEnabled(false);
  m_selOmittedItems->reloadData();
}

void FilterFieldEditPage::OnBtnClickedRemove(pf::Object*) {
  const long row = m_selOmittedItems->selectedRow();
  if (row < 0 || row >= static_cast<long>(m_arrPunc.size())) return;
  // A copy is needed: std::erase moves elements while it compares, so a reference into the vector
  // could change its value halfway through.
  const pf::String removed = m_arrPunc[static_cast<std::size_t>(row)];
  // Removes each entry equal to the selected one, not just that row: from a, b, a, removing the
  // first leaves only b.
  std::erase(m_arrPunc, removed);
  // The rows below move up, so the old selection would point to a different entry.
  m_selOmittedItems->deselectAll();
  m_selOmittedItems->reloadData();
}

void FilterFieldEditPage::textDidChange() {
  // Tests for emptiness alone, so a single space enables the button, and OnBtnClickedAdd() then
  // turns it down.
  m_btnAdd->setEnabled(!m_editOmitText->stringValue().empty());
}

void FilterFieldEditPage::tableViewSelectionDidChange() {
  m_btnRemove->setEnabled(m_selOmittedItems->selectedRow() >= 0);
}

pf::String FilterFieldEditPage::entryAtIndex(long row) const {
  return Cell(m_arrPunc, row);
}

long FilterFieldEditPage::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_arrPunc.size());
}

// The list has a single column, so the column is not looked at.
pf::Value FilterFieldEditPage::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                       pf::TableColumn&, long row) {
  return pf::Value(entryAtIndex(row).displayUtf8());
}

const pf::MethodTable& FilterFieldEditPage::methods() const {
  static const auto t =
      pf::MethodTable::of<FilterFieldEditPage>(FilterEditorPage::classMethods())
          .action("OnSelChangedFieldEditing:", &FilterFieldEditPage::OnSelChangedFieldEditing)
          .action("OnBtnClickedAdd:", &FilterFieldEditPage::OnBtnClickedAdd)
          .action("OnBtnClickedRemove:", &FilterFieldEditPage::OnBtnClickedRemove);
  return t;
}
