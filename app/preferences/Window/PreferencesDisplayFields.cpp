// The display fields panel and the columns every reference list shows: ten positions, each
// a field (or the empty column) and its heading, kept in the user defaults with the column
// widths. The reference list reads and writes them here, with or without the window.
#include <cmath>
#include <cstdlib>
#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/preferences/Window/PrefsEngineCalls.h"
#include "foundation/Common/TextRule.h"
#include "pf/UserDefaults.h"

namespace {

using Fields = HVServices::Fields;

// The empty column is kept as an ordinary field id, so a stored list has one entry for each
// position even where no field shows. The same value is what StoredField falls back on and what
// the first popup item ("None") maps to.
constexpr HVServices::FieldID kEmptyColumn = 0x5100;
constexpr std::size_t kColumns = 10;
// The three arrays under these keys run in parallel: entry n of the fields, headings and widths
// describes column n. Code that changes the order of one has to change the others with it. The
// keys without the suffix are an older layout, read by the upgrade.
constexpr const char* kFieldsKey = "displayFields.v16";
constexpr const char* kHeadingsKey = "displayHeadings.v16";
constexpr const char* kWidthsKey = "displaySize.v16";
constexpr const char* kAuthorsKey = "displayMultipleAuthors";
constexpr double kFallbackWidth = 60;

pf::UserDefaults& ColumnDefaults() {
  return Refloom::ApplicationUserDefaults();
}

// The count of an array under the key; -1 when the key holds none.
long StoredCount(const char* key) {
  std::optional<pf::Value::Array> stored = ColumnDefaults().arrayForKey(key);
  return stored ? static_cast<long>(stored->size()) : -1;
}

std::vector<std::wstring> StoredTexts(const char* key) {
  std::vector<std::wstring> texts;
  if (std::optional<pf::Value::Array> stored = ColumnDefaults().arrayForKey(key))
    for (const pf::Value& v : *stored) {
      const std::string* text = v.ifString();
      // An entry that is not text still adds an empty string. Skipping it would shift the later
      // headings onto the wrong columns.
      texts.push_back(text ? Common::WideText(*text) : std::wstring());
    }
  return texts;
}

// A stored field: a number, or a text holding one; the empty column otherwise.
HVServices::FieldID StoredField(const pf::Value& v) {
  if (v.isNumber()) return static_cast<HVServices::FieldID>(v.integerValue());
  if (const std::string* text = v.ifString()) {
    char* end = nullptr;
    // strtol stops at the first character that is not part of a number, so "12abc" gives 12. When
    // end has not moved there were no digits at all, which is how "abc" is told apart from a real
    // "0".
    const long id = std::strtol(text->c_str(), &end, 10);
    if (end != text->c_str()) return static_cast<HVServices::FieldID>(id);
  }
  return kEmptyColumn;
}

pf::Value::Array FieldArray(const std::vector<HVServices::FieldID>& fields) {
  pf::Value::Array out;
  for (HVServices::FieldID f : fields)
    out.emplace_back(static_cast<std::int64_t>(f));
  return out;
}

pf::Value::Array TextArray(const std::vector<std::wstring>& texts) {
  pf::Value::Array out;
  for (const std::wstring& t : texts)
    out.emplace_back(pf::String::fromWide(t).value_or(pf::String()).utf8().value_or(""));
  return out;
}

// Widths are stored as whole numbers and the cast drops the fraction, so 59.9 is kept as 59.
pf::Value::Array WidthArray(const std::vector<double>& widths) {
  pf::Value::Array out;
  for (double w : widths)
    out.emplace_back(static_cast<std::int64_t>(w));
  return out;
}

// The letters "M" a column of a field is wide, by the field's output-style number.
int WidthInLetters(HVServices::FieldID styleNumber) {
  struct Row {
    std::initializer_list<int> numbers;
    int letters;
  };
  // Each row lists the style numbers that share a width: 7 and 19 both give 7 letters. A number in
  // no row, such as 0 or 33, gives 0, which GetColumnWidthDefaults takes as a sign to use the
  // fallback width.
  static const Row kRows[] = {
      {{40, 60}, 4},
      {{3}, 5},
      {{16386}, 6},
      {{7, 19}, 7},
      {{8, 16, 24}, 9},
      {{5, 30, 31, 37, 38, 43, 48, 49, 50, 51, 52, 57, 61, 66, 16384, 16385}, 10},
      {{1, 14, 17}, 12},
      {{9, 11, 41, 47}, 15},
      {{2, 10, 12, 13, 22, 45}, 18},
      {{15, 20}, 22},
      {{25, 26, 27, 28}, 25},
      {{32, 46}, 30},
      {{23, 39}, 33},
      {{4, 6, 18, 21, 29}, 42},
  };
  for (const Row& row : kRows)
    for (int number : row.numbers)
      if (number == styleNumber) return row.letters;
  return 0;
}

}  // namespace

// ---- what the reference list reads and writes

void PreferencesController::getDefaultDisplayFields_headings(
    std::vector<HVServices::FieldID>& fields, std::vector<std::wstring>& headings) {
  // The index in this table is the column position. Positions 0, 5 and 9 are empty, and the
  // attachments column has a field but no heading text. Headings are kept as English keys and
  // localized on each call.
  static const std::pair<HVServices::FieldID, const char*> kDefaults[kColumns] = {
      {kEmptyColumn, ""},
      {Fields::kFileAttachments, ""},
      {Fields::kAuthor, "Author"},
      {Fields::kYear, "Year"},
      {Fields::kTitle, "Title"},
      {kEmptyColumn, ""},
      {Fields::kSecondaryTitle, "Journal"},
      {Fields::kModified, "Last Updated"},
      {Fields::kType, "Ref Type"},
      {kEmptyColumn, ""}};
  fields.clear();
  headings.clear();
  for (const auto& [field, heading] : kDefaults) {
    fields.push_back(field);
    headings.push_back(*heading ? Common::wLocalString(heading) : std::wstring());
  }
}

// Validation runs before the read, so a missing or wrongly sized list is first replaced by an
// upgraded or default one. A call that looks like a plain read can therefore write the defaults
// and post a change.
std::vector<HVServices::FieldID> PreferencesController::GetDisplayFields() {
  validateDisplayFieldsPrefs();
  std::vector<HVServices::FieldID> fields;
  if (std::optional<pf::Value::Array> stored = ColumnDefaults().arrayForKey(kFieldsKey))
    for (const pf::Value& v : *stored)
      fields.push_back(StoredField(v));
  return fields;
}

std::vector<std::wstring> PreferencesController::GetDisplayHeaders() {
  validateDisplayFieldsPrefs();
  return StoredTexts(kHeadingsKey);
}

// Unlike the fields and headings, the widths are not validated here. The result is empty when no
// widths were ever stored, and a stored list may have any length, so callers have to check its
// size.
std::optional<std::vector<double>> PreferencesController::GetColumnWidths() {
  std::optional<pf::Value::Array> stored = ColumnDefaults().arrayForKey(kWidthsKey);
  if (!stored) return std::nullopt;
  std::vector<double> widths;
  for (const pf::Value& v : *stored)
    widths.push_back(std::trunc(v.realValue()));
  return widths;
}

// Stores both lists, brings an open panel up to date and then tells the rest of the program. The
// lists must be stored first, because the panel reads them back from the defaults.
void PreferencesController::setDisplayFields_headings(
    const std::vector<HVServices::FieldID>& fields, const std::vector<std::wstring>& headings) {
  (void)ColumnDefaults().setObject(kFieldsKey, pf::Value(FieldArray(fields)));
  (void)ColumnDefaults().setObject(kHeadingsKey, pf::Value(TextArray(headings)));
  // Reloading the panel validates the stored lists again. When this call came from validation
  // itself, the ten entries just written make that second check return at once instead of starting
  // another reset.
  if (PreferencesController* prefs = sharedInstance(); prefs && prefs->isWindowLoaded())
    prefs->getCurrentDisplayFieldsPrefs();
  // The panel number is used as a bit position, so the notice carries a mask with one bit set.
  postPrefsChange(std::uint32_t(1) << kDisplayFieldsPanel);
  tellEnginePreferencesChanged();
}

// Nothing is posted for a change of widths. Code that resets the whole layout therefore stores the
// widths before calling setDisplayFields_headings, whose notice then finds all three arrays in
// step.
void PreferencesController::setColumnWidths(const std::vector<double>& widths) {
  (void)ColumnDefaults().setObject(kWidthsKey, pf::Value(WidthArray(widths)));
}

// Works out a width by measuring a run of "M" in the list's own font, so the result grows with the
// chosen text size.
double PreferencesController::GetColumnWidthDefaults(HVServices::FieldID field) {
  const pf::Ref<pf::Font> font = libraryListFont();
  // The widths go by the fields' output-style numbers, which the transform service gives.
  HVServices::FieldID number = 0;
  Refloom::ISpecialTransformService* transform = GetTransformService();
  // A missing service or a failed conversion leaves 0, whatever the call may have written to
  // number. No row of the table holds 0, so such a field ends up with the fallback width of 60.
  if (!transform || transform->GlobalToLocalFieldID(field, &number) != 0) number = 0;
  const int letters = WidthInLetters(number);
  if (letters == 0 || !font) return kFallbackWidth;
  const pf::String ms(std::u16string(static_cast<std::size_t>(letters), u'M'));
  const double width = font->widthOfString(ms);
  // A run that measures 126.7 gives 126; a font that reports no width gives 60.
  return width > 0 ? std::trunc(width) : kFallbackWidth;
}

// Tells whether the heading box of a column is shown. The empty column and the three fields named
// here have it hidden, though their heading text is still set and stored.
bool PreferencesController::enableHeaderField(HVServices::FieldID field) {
  return field != kEmptyColumn && field != Fields::kFigure && field != Fields::kFileAttachments &&
         field != Fields::kRead;
}

// Makes sure both lists hold ten entries. If they do, nothing changes; if neither exists, the
// older layout is tried; in all other cases, such as one list missing or nine entries in one, both
// are replaced by the defaults.
void PreferencesController::validateDisplayFieldsPrefs() {
  const long fields = StoredCount(kFieldsKey);
  const long headings = StoredCount(kHeadingsKey);
  if (fields == static_cast<long>(kColumns) && headings == static_cast<long>(kColumns)) return;
  if (fields == -1 && headings == -1) {
    const long oldFields = StoredCount("displayFields");
    // When the old keys are missing too, both counts are -1 and compare equal, so this test
    // passes. The upgrade then finds no array and returns false, and the defaults follow.
    if (oldFields != 0 && oldFields == StoredCount("displayHeadings") &&
        upgradeDisplayFieldsPrefs())
      return;
  }
  // With a controller present, its own reset shows the defaults in the panel as well as storing
  // them. The code below stores the same layout when there is no controller.
  if (PreferencesController* prefs = sharedInstance()) {
    prefs->setDefaultDisplayFieldsPrefs();
    return;
  }
  std::vector<HVServices::FieldID> defaultFields;
  std::vector<std::wstring> defaultHeadings;
  getDefaultDisplayFields_headings(defaultFields, defaultHeadings);
  std::vector<double> widths;
  for (HVServices::FieldID f : defaultFields)
    widths.push_back(GetColumnWidthDefaults(f));
  // The widths go in first because the next call announces the new layout.
  setColumnWidths(widths);
  setDisplayFields_headings(defaultFields, defaultHeadings);
}

// Carries an older layout of five or eight columns into the ten positions. It returns false before
// writing anything when the old lists differ in length or have another size, so the caller can
// still fall back on the defaults.
bool PreferencesController::upgradeDisplayFieldsPrefs() {
  std::optional<pf::Value::Array> oldFields = ColumnDefaults().arrayForKey("displayFields");
  const std::vector<std::wstring> oldHeadings = StoredTexts("displayHeadings");
  std::optional<pf::Value::Array> oldSizes = ColumnDefaults().arrayForKey("displaySize");
  if (!oldFields || oldFields->size() != oldHeadings.size() ||
      (oldFields->size() != 5 && oldFields->size() != 8))
    return false;
  std::vector<HVServices::FieldID> fields;
  std::vector<std::wstring> headings;
  // Starting from the default layout gives every position the old lists do not reach a valid
  // field, heading and width.
  getDefaultDisplayFields_headings(fields, headings);
  std::vector<double> widths;
  for (HVServices::FieldID f : fields)
    widths.push_back(GetColumnWidthDefaults(f));
  std::size_t old = 0;
  // column walks the new positions and old the stored entries; old stands still at a skipped
  // column. Five old entries land in columns 1, 2, 3, 4 and 6; eight land in 1, 2, 3, 4, 6, 7, 8
  // and 9.
  for (std::size_t column = 0; column < kColumns && old < oldFields->size(); ++column) {
    // The new first and sixth columns stay empty.
    if (column == 0 || column == 5) continue;
    fields[column] = StoredField((*oldFields)[old]);
    headings[column] = oldHeadings[old];
    // The old sizes may be missing or shorter than the fields. A column without one keeps the
    // width already worked out above.
    if (oldSizes && old < oldSizes->size()) widths[column] = (*oldSizes)[old].realValue();
    ++old;
  }
  (void)ColumnDefaults().setObject(kFieldsKey, pf::Value(FieldArray(fields)));
  (void)ColumnDefaults().setObject(kHeadingsKey, pf::Value(TextArray(headings)));
  setColumnWidths(widths);
  return true;
}

void PreferencesController::sortUnused_newHeadings(std::vector<HVServices::FieldID>& fields,
                                                   std::vector<std::wstring>& headings) {
  moveUnusedColumns(fields, headings, nullptr);
}

// Closes the gaps among the first eight columns by shifting later ones left, in place. Fields,
// headings and widths shift together so that each column keeps its own text and size. Lists
// shorter than eight are left untouched.
void PreferencesController::moveUnusedColumns(std::vector<HVServices::FieldID>& fields,
                                              std::vector<std::wstring>& headings,
                                              std::vector<double>* widths) {
  if (fields.size() < 8 || headings.size() < 8) return;
  // Too few widths do not stop the move: they are left alone while the fields and headings still
  // close up.
  if (widths && widths->size() < 8) widths = nullptr;
  // Only the first eight columns close up; the last two stay where they are.
  long moved = 0;
  long i = 0;
  // Each removed gap adds an empty column at the end, so the range shrinks by one; otherwise the
  // loop would keep finding those same empty columns and never finish. With A, -, B, -, C, D, E, F
  // the gap at 1 goes first, then the one now at 2. That leaves A, B, C, D, E, F, -, - and the
  // loop stops at 5.
  while (i < 7 - moved) {
    if (fields[static_cast<std::size_t>(i)] != kEmptyColumn) {
      ++i;
      continue;
    }
    const double width = widths ? (*widths)[static_cast<std::size_t>(i)] : 0;
    // i does not advance after a shift, since the column that moved into its place may be empty
    // too.
    for (std::size_t k = static_cast<std::size_t>(i); k < 7; ++k) {
      fields[k] = fields[k + 1];
      headings[k] = headings[k + 1];
      if (widths) (*widths)[k] = (*widths)[k + 1];
    }
    fields[7] = kEmptyColumn;
    headings[7].clear();
    if (widths) (*widths)[7] = width;
    ++moved;
  }
  // After closing up, the first column is empty only when all eight were. The author is put there
  // so these columns are not all blank; a field in one of the last two columns does not prevent
  // this.
  if (fields[0] == kEmptyColumn) {
    fields[0] = Fields::kAuthor;
    headings[0] = Common::wLocalString("Author");
    if (widths) (*widths)[0] = GetColumnWidthDefaults(Fields::kAuthor);
  }
}

// ---- the panel

void PreferencesController::loadDisplayFieldPopups() {
  // Item n of each popup stands for entry n of this list, and the other methods turn a selected
  // index into a field that way. Both are emptied before the engine is asked, so a failure cannot
  // leave new items beside old ids.
  m_orderedDisplayFieldIDs.clear();
  for (const pf::Weak<pf::PopUpButton>& p : displayColumnPopups)
    if (pf::PopUpButton* popup = p.get()) popup->removeAllItems();
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) PrefsFailOnError(HVServices::kErrNotImplemented);
  HVServices::HVResult why = 0;
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> lists = GetReferenceTypeTable(&why);
  PrefsFailOnError(why);
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  PrefsFailOnError(lists->GetFieldList("Display Fields", list.Out()));
  if (!list) PrefsFailOnError(HVServices::kErrGeneric);
  // A column may show no field: the list's first item stands for the empty column.
  m_orderedDisplayFieldIDs.push_back(kEmptyColumn);
  for (const pf::Weak<pf::PopUpButton>& p : displayColumnPopups)
    if (pf::PopUpButton* popup = p.get()) popup->addItemWithTitle(Common::localized("None"));
  HVServices::FieldID field = 0;
  PrefsFailOnError(service->GetFirstListField(list.get(), &field));
  // The walk ends at the first field the engine cannot name or follow.
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    if (service->GetListFieldName(list.get(), field, name.Out()) != 0 || !name) break;
    // The engine's list may contain the empty column itself. It is already offered as "None", so
    // it is stepped over, and the walk still has to ask for the next field.
    if (field == kEmptyColumn) {
      HVServices::FieldID next = 0;
      if (service->GetNextListField(list.get(), field, &next) != 0) break;
      field = next;
      continue;
    }
    m_orderedDisplayFieldIDs.push_back(field);
    const pf::String title = pf::String::fromUtf8(name->c_str()).value_or(pf::String());
    for (const pf::Weak<pf::PopUpButton>& p : displayColumnPopups)
      if (pf::PopUpButton* popup = p.get()) popup->addItemWithTitle(title);
    HVServices::FieldID next = 0;
    if (service->GetNextListField(list.get(), field, &next) != 0) break;
    field = next;
  }
}

void PreferencesController::showDisplayColumn(std::size_t column, HVServices::FieldID field,
                                              const std::wstring& heading) {
  if (pf::PopUpButton* popup = displayColumnPopups[column].get()) {
    long at = -1;
    for (std::size_t i = 0; i < m_orderedDisplayFieldIDs.size(); ++i)
      if (m_orderedDisplayFieldIDs[i] == field) at = static_cast<long>(i);
    // A field the engine's list does not offer shows no item; Save keeps it.
    popup->selectItemAtIndex(at);
  }
  if (pf::TextField* f = displayColumnHeadings[column].get()) {
    f->setHidden(!enableHeaderField(field));
    f->setStringValue(pf::String::fromWide(heading).value_or(pf::String()));
  }
  // The field is remembered because the popup cannot hold one that its list lacks.
  // saveDisplayFieldsPrefs falls back on this value when no item is selected.
  if (column < m_shownDisplayFields.size()) m_shownDisplayFields[column] = field;
}

// The popups have to be filled first, because showDisplayColumn finds a field's item by its place
// in the list loaded here.
void PreferencesController::getCurrentDisplayFieldsPrefs() {
  loadDisplayFieldPopups();
  validateDisplayFieldsPrefs();
  const std::vector<HVServices::FieldID> fields = GetDisplayFields();
  const std::vector<std::wstring> headings = GetDisplayHeaders();
  for (std::size_t column = 0; column < kColumns; ++column)
    showDisplayColumn(column, column < fields.size() ? fields[column] : kEmptyColumn,
                      column < headings.size() ? headings[column] : std::wstring());
  if (pf::Button* authors = displayAuthorsCheck.get()) {
    // The stored text is read as a number: "1" switches the box on, while "0", text without a
    // number or no value at all leaves it off.
    std::optional<pf::String> stored = GetPreferenceValue(kAuthorsKey);
    authors->setState(stored && std::atol(stored->utf8().value_or("").c_str()) != 0 ? pf::OnState
                                                                                    : pf::OffState);
  }
}

// Shows the default layout and stores it straight away, without waiting for
// saveDisplayFieldsPrefs. The defaults of the fonts, formatting, duplicates and folders panels
// just fill their controls.
void PreferencesController::setDefaultDisplayFieldsPrefs() {
  std::vector<HVServices::FieldID> fields;
  std::vector<std::wstring> headings;
  getDefaultDisplayFields_headings(fields, headings);
  try {
    loadDisplayFieldPopups();
  } catch (short) {
    // The popups stay empty (the alert is queued); the defaults are stored all the same.
  }
  for (std::size_t column = 0; column < kColumns; ++column)
    showDisplayColumn(column, fields[column], headings[column]);
  if (pf::Button* authors = displayAuthorsCheck.get()) authors->setState(pf::OnState);
  std::vector<double> widths;
  for (HVServices::FieldID f : fields)
    widths.push_back(GetColumnWidthDefaults(f));
  setColumnWidths(widths);
  setDisplayFields_headings(fields, headings);
}

// Finds the column by comparing the sender with each popup, then gives it the heading that suits
// the new field. Nothing is stored until the panel is saved.
void PreferencesController::onDisplayFieldChanged(pf::Object* sender) {
  for (std::size_t column = 0; column < kColumns; ++column) {
    pf::PopUpButton* popup = displayColumnPopups[column].get();
    if (!popup || popup != sender) continue;
    const long index = popup->indexOfSelectedItem();
    if (index < 0 || index >= static_cast<long>(m_orderedDisplayFieldIDs.size())) return;
    const HVServices::FieldID field = m_orderedDisplayFieldIDs[static_cast<std::size_t>(index)];
    m_shownDisplayFields[column] = field;
    pf::TextField* heading = displayColumnHeadings[column].get();
    if (!heading) return;
    heading->setHidden(!enableHeaderField(field));
    // These two fields take the shorter headings of the default layout; the others take the title
    // of the popup item.
    if (field == Fields::kType)
      heading->setStringValue(Common::localized("Ref Type"));
    else if (field == Fields::kSecondaryTitle)
      heading->setStringValue(Common::localized("Journal"));
    else
      heading->setStringValue(popup->titleOfSelectedItem());
    return;
  }
}

// Reads the controls, fits the widths to the new fields, closes the gaps, stores the result and
// shows it again.
bool PreferencesController::saveDisplayFieldsPrefs() {
  std::vector<HVServices::FieldID> fields;
  std::vector<std::wstring> headings;
  for (std::size_t column = 0; column < kColumns; ++column) {
    pf::TextField* heading = displayColumnHeadings[column].get();
    headings.push_back(heading ? Common::WideText(heading->stringValue()) : std::wstring());
    pf::PopUpButton* popup = displayColumnPopups[column].get();
    const long index = popup ? popup->indexOfSelectedItem() : -1;
    fields.push_back(index >= 0 && index < static_cast<long>(m_orderedDisplayFieldIDs.size())
                         ? m_orderedDisplayFieldIDs[static_cast<std::size_t>(index)]
                         : m_shownDisplayFields[column]);
  }
  // The widths go with their columns: a column that shows another field takes that
  // field's width, and the empty ones moved back take theirs along.
  const std::vector<HVServices::FieldID> before = GetDisplayFields();
  std::optional<std::vector<double>> widths = GetColumnWidths();
  if (widths) {
    // A shorter list is filled up with 60 and a longer one is cut to ten, so the loop below can
    // index every column.
    widths->resize(kColumns, kFallbackWidth);
    for (std::size_t column = 0; column < kColumns; ++column)
      if (column >= before.size() || before[column] != fields[column])
        (*widths)[column] = GetColumnWidthDefaults(fields[column]);
  }
  // The gaps are closed after the comparison above. Done earlier, each column shifted left would
  // look like a changed one and lose its width.
  moveUnusedColumns(fields, headings, widths ? &*widths : nullptr);
  if (widths) setColumnWidths(*widths);
  (void)ColumnDefaults().setObject(kFieldsKey, pf::Value(FieldArray(fields)));
  (void)ColumnDefaults().setObject(kHeadingsKey, pf::Value(TextArray(headings)));
  pf::Button* authors = displayAuthorsCheck.get();
  SetPreferenceValue_value(kAuthorsKey,
                           pf::Value(authors && authors->state() == pf::OnState ? "1" : "0"));
  // The panel is read back from the defaults because closing the gaps may have moved columns from
  // where the user set them.
  getCurrentDisplayFieldsPrefs();
  return true;
}
