/*
 * Provides three pages of the connection editor: the default reference type, the host and login
 * settings, and a grid of search fields with their attributes. A page's LoadData copies parameters
 * from the document into its controls or members, and StoreData writes them back; both ask for
 * view() first, because buildView creates the controls they use. Most edits stay in the page until
 * StoreData, but a new record syntax changes the document's MARC delimiter at once. The grid keeps
 * its cells in m_columns, and the SearchAttributeText functions convert between those cells and
 * the stored texts.
 */
#include "app/content/Window/Editors/ConnectionEditorPages.h"

#include <algorithm>
#include <cstdlib>

#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "pf/MethodTable.h"

namespace {

using Common::localized;

// The settings of a connection file (see engine/src/import/FilterParamTable.h).
namespace Conn {
// These ids go straight into the document's GetParam and SetParam calls, so a changed number would
// read and write a different setting.
constexpr std::int32_t kDefaultType = 13;
constexpr std::int32_t kMarcDelimiter = 43;
constexpr std::int32_t kDatabaseName = 52;
constexpr std::int32_t kDatabaseDescription = 53;
// Held once per row, like kSearchField and kSearchFieldTail: the three values with the same
// modifier make up one row of the search grid.
constexpr std::int32_t kSearchAttributes = 55;
constexpr std::int32_t kHostName = 56;
constexpr std::int32_t kHostDescription = 57;
constexpr std::int32_t kPort = 58;
constexpr std::int32_t kOpenAuthentication = 59;
constexpr std::int32_t kGroupId = 60;
constexpr std::int32_t kUserId = 61;
constexpr std::int32_t kPassword = 62;
constexpr std::int32_t kRecordSyntax = 63;
constexpr std::int32_t kElementSet = 64;
constexpr std::int32_t kTextTranslation = 65;
constexpr std::int32_t kSearchField = 67;
constexpr std::int32_t kSearchFieldTail = 68;
// The Check settings hold 0 or 1. Those for password, user, group and custom login decide whether
// the field beside the box can be edited.
constexpr std::int32_t kPasswordCheck = 70;
constexpr std::int32_t kUserIdCheck = 71;
constexpr std::int32_t kGroupIdCheck = 72;
constexpr std::int32_t kCustomCheck = 73;
constexpr std::int32_t kBatchCheck = 76;
}  // namespace Conn

constexpr double kConnLeft = 16;
constexpr double kConnCaption = 170;
constexpr double kConnRow = 28;
// The way of ending a cell edit that makes the search grid insert a new row.
constexpr int kConnReturnMovement = pf::TextField::ReturnTextMovement;

pf::String CL(const char* key) {
  return localized(key);
}

}  // namespace

// --- attribute texts

namespace SearchAttributeText {

// Reads pairs of the form /type/value. From "/1/4/3/2" it takes "4" for type 1 and "2" for type 3
// and leaves the other four empty. Text before the first slash is skipped, and a type without a
// closing slash ends the reading.
std::array<pf::String, 6> Parse(const pf::String& text) {
  std::array<pf::String, 6> values;
  const std::u16string& s = text.units();
  std::size_t at = s.find(u'/');
  while (at != std::u16string::npos) {
    const std::size_t keyEnd = s.find(u'/', at + 1);
    if (keyEnd == std::u16string::npos) break;
    const std::u16string key = s.substr(at + 1, keyEnd - at - 1);
    std::size_t valueEnd = s.find(u'/', keyEnd + 1);
    const std::u16string value =
        s.substr(keyEnd + 1, (valueEnd == std::u16string::npos ? s.size() : valueEnd) - keyEnd - 1);
    // A type other than a single digit from 1 to 6 is skipped together with its value; when a type
    // comes twice, the later value wins.
    if (key.size() == 1 && key[0] >= u'1' && key[0] <= u'6')
      values[static_cast<std::size_t>(key[0] - u'1')] = pf::String(value);
    // The slash that ends this value also opens the next pair. After the last value this is npos,
    // which ends the loop.
    at = valueEnd;
  }
  return values;
}

// Writes all six types even when they are empty: a lone "4" for type 1 gives
// "/1/4/2//3//4//5//6/", which Parse reads back to the same values. The result is therefore never
// an empty text, and _load_data relies on that to tell a stored row from the end of the list.
pf::String Format(const std::array<pf::String, 6>& values) {
  pf::String out;
  for (std::size_t type = 0; type < values.size(); ++type) {
    out.append(pf::String(std::u16string(u"/") + char16_t(u'1' + type) + u"/"));
    out.append(values[type]);
  }
  return out;
}

// Joins the two stored parts for the grid: "ab" and "cd" show as "ab*cd", and "ab" without a tail
// as "ab". When both are empty the cell shows "*", since _save_data drops a row whose first cell
// is empty and its attributes would be lost with it.
pf::String FieldText(const pf::String& head, const pf::String& tail) {
  if (!tail.empty()) {
    pf::String text = head;
    text.append(pf::String(u"*"));
    text.append(tail);
    return text;
  }
  return head.empty() ? pf::String(u"*") : head;
}

// The inverse of FieldText, splitting at the first star: "ab*cd" gives "ab" and "cd", "*" gives
// two empty parts, and a text without a star is all head.
std::pair<pf::String, pf::String> SplitField(const pf::String& text) {
  const std::u16string& s = text.units();
  const std::size_t star = s.find(u'*');
  if (star == std::u16string::npos) return {text, pf::String()};
  return {pf::String(s.substr(0, star)), pf::String(s.substr(star + 1))};
}

}  // namespace SearchAttributeText

// --- default reference type

void ConnectionRefTypePage::buildView() {
  (void)label(CL("Default Reference Type:"), kConnLeft, 14, kConnCaption);
  // Created without entries; LoadData fills it and selects the current type.
  m_defaultRefTypePopUp = popUp(kConnLeft + kConnCaption, 12, 260, {});
  m_defaultRefTypePopUp->setTarget(this);
  m_defaultRefTypePopUp->setAction(pf::Selector("OnSelChangedDefaultRefTypePopUp:"));
}

void ConnectionRefTypePage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // The page keeps the id itself. StoreData writes this member and not the pop-up's title, so a
  // type that the user never touches goes back exactly as it was read.
  m_nDefaultRefType = doc->GetParamInt(Conn::kDefaultType);
  (void)LoadRefTypesIntoPopup(*m_defaultRefTypePopUp, m_nDefaultRefType);
}

void ConnectionRefTypePage::OnSelChangedDefaultRefTypePopUp(pf::Object*) {
  m_nDefaultRefType =
      static_cast<std::int32_t>(RefTypeNameToID(m_defaultRefTypePopUp->titleOfSelectedItem()));
}

void ConnectionRefTypePage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  doc->SetParamInt_val(Conn::kDefaultType, m_nDefaultRefType);
}

// The name must equal the selector set in buildView, or the pop-up's choice would not reach the
// member.
const pf::MethodTable& ConnectionRefTypePage::methods() const {
  static const auto t = pf::MethodTable::of<ConnectionRefTypePage>(FilterEditorPage::classMethods())
                            .action("OnSelChangedDefaultRefTypePopUp:",
                                    &ConnectionRefTypePage::OnSelChangedDefaultRefTypePopUp);
  return t;
}

// --- settings

void ConnectionSettingsPage::buildView() {
  double y = 12;
  // Adds a caption with its text field and moves y down by one row, so the order of the calls is
  // the order on the page.
  auto row = [&](const char* caption, pf::Ref<pf::TextField>& out, double width) {
    (void)label(CL(caption), kConnLeft, y, kConnCaption);
    out = field(kConnLeft + kConnCaption, y, width);
    y += kConnRow;
  };
  row("Host Description:", m_strRemoteHostDesc, 300);
  row("Host Name:", m_strRemoteHostName, 300);
  row("Port:", m_strRemotePort, 80);
  row("Database Description:", m_strRemoteDBDesc, 300);
  row("Database Name:", m_strRemoteDBName, 300);
  row("Element Set Name:", m_strRemoteElementSetName, 80);
  (void)label(CL("Record Syntax:"), kConnLeft, y, kConnCaption);
  // Both pop-ups start empty and get their entries in LoadData.
  m_strRemotePreferredRecordSyntaxName = popUp(kConnLeft + kConnCaption, y, 200, {});
  m_strRemotePreferredRecordSyntaxName->setTarget(this);
  m_strRemotePreferredRecordSyntaxName->setAction(pf::Selector("OnSelChangedRecordSyntaxPopUp:"));
  y += kConnRow;
  (void)label(CL("Text Translation:"), kConnLeft, y, kConnCaption);
  m_strRemoteTextTranslation = popUp(kConnLeft + kConnCaption, y, 200, {});
  y += kConnRow + 8;
  // Pairs a check box with a text field on one row; UpdateControlStates later enables the field
  // according to the box.
  auto login = [&](const char* title, pf::Ref<pf::Button>& box, pf::Ref<pf::TextField>& text) {
    box = checkBox(CL(title), kConnLeft, y, kConnCaption);
    dependsOn(*box);
    text = field(kConnLeft + kConnCaption, y, 240);
    y += kConnRow;
  };
  login("Authentication:", m_customCheck, m_strRemoteIdAuthenticationString);
  login("Group ID:", m_groupIdCheck, m_strRemoteIdAuthenticationGroupId);
  login("User ID:", m_userIdCheck, m_strRemoteIdAuthenticationUserId);
  login("Password:", m_passwordCheck, m_strRemoteIdAuthenticationPassword);
  // Shown as bullets and never copied; kept in the keychain, never in the file.
  m_strRemoteIdAuthenticationPassword->setSecure(true);
  m_batchCheck = checkBox(CL("Retrieve records in batches"), kConnLeft, y, 300);
}

void ConnectionSettingsPage::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Kept weakly for OnSelChangedRecordSyntaxPopUp, which gets no document passed in.
  m_pDoc = pf::Weak<ContentEditorDocument>(doc);
  // The pop-ups must have their entries before a title can be selected further down.
  HVServices::FailOnError(LoadEncodingsIntoPopup(*m_strRemoteTextTranslation, false));
  HVServices::FailOnError(LoadRecordSyntaxesIntoPopup(*m_strRemotePreferredRecordSyntaxName));
  m_strRemoteHostDesc->setStringValue(doc->GetParam(Conn::kHostDescription));
  m_strRemoteHostName->setStringValue(doc->GetParam(Conn::kHostName));
  m_strRemoteDBDesc->setStringValue(doc->GetParam(Conn::kDatabaseDescription));
  m_strRemoteDBName->setStringValue(doc->GetParam(Conn::kDatabaseName));
  m_strRemoteElementSetName->setStringValue(doc->GetParam(Conn::kElementSet));
  const pf::String port = doc->GetParam(Conn::kPort);
  // LoadData can run more than once on the same page, so the earlier port rule is dropped before a
  // new one is added.
  m_validator.reset();
  // Allows 0 to 65535. For an empty port atoi yields 0, but the field is then given the stored
  // text itself and stays empty.
  m_validator.add(*m_strRemotePort, 0, 65535, std::atoi(port.displayUtf8().c_str()), false);
  m_strRemotePort->setStringValue(port);
  (void)m_strRemotePreferredRecordSyntaxName->selectItemWithTitle(
      doc->GetParam(Conn::kRecordSyntax));
  const pf::String translation = doc->GetParam(Conn::kTextTranslation);
  // An empty translation, or one that is not in the list, falls back to the first entry.
  if (translation.empty() || !m_strRemoteTextTranslation->selectItemWithTitle(translation))
    m_strRemoteTextTranslation->selectItemAtIndex(0);
  m_strRemoteIdAuthenticationString->setStringValue(doc->GetParam(Conn::kOpenAuthentication));
  m_strRemoteIdAuthenticationGroupId->setStringValue(doc->GetParam(Conn::kGroupId));
  m_strRemoteIdAuthenticationUserId->setStringValue(doc->GetParam(Conn::kUserId));
  m_strRemoteIdAuthenticationPassword->setStringValue(doc->GetParam(Conn::kPassword));
  SetOn(*m_passwordCheck, doc->GetParamInt(Conn::kPasswordCheck) != 0);
  SetOn(*m_customCheck, doc->GetParamInt(Conn::kCustomCheck) != 0);
  SetOn(*m_groupIdCheck, doc->GetParamInt(Conn::kGroupIdCheck) != 0);
  SetOn(*m_userIdCheck, doc->GetParamInt(Conn::kUserIdCheck) != 0);
  SetOn(*m_batchCheck, doc->GetParamInt(Conn::kBatchCheck) != 0);
  // Has to follow the SetOn calls, as it reads the check boxes.
  UpdateControlStates(nullptr);
}

void ConnectionSettingsPage::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  doc->SetParam_val(Conn::kHostDescription, m_strRemoteHostDesc->stringValue());
  doc->SetParam_val(Conn::kHostName, m_strRemoteHostName->stringValue());
  doc->SetParam_val(Conn::kDatabaseDescription, m_strRemoteDBDesc->stringValue());
  doc->SetParam_val(Conn::kDatabaseName, m_strRemoteDBName->stringValue());
  doc->SetParam_val(Conn::kElementSet, m_strRemoteElementSetName->stringValue());
  doc->SetParam_val(Conn::kPort, m_strRemotePort->stringValue());
  // Both pop-ups are stored by title, not by index, and LoadData finds the entry again by that
  // title.
  doc->SetParam_val(Conn::kRecordSyntax,
                    m_strRemotePreferredRecordSyntaxName->titleOfSelectedItem());
  doc->SetParam_val(Conn::kTextTranslation, m_strRemoteTextTranslation->titleOfSelectedItem());
  // Login texts are written whether or not their box is checked, so unchecking a box does not lose
  // what was typed beside it.
  doc->SetParam_val(Conn::kOpenAuthentication, m_strRemoteIdAuthenticationString->stringValue());
  doc->SetParam_val(Conn::kGroupId, m_strRemoteIdAuthenticationGroupId->stringValue());
  doc->SetParam_val(Conn::kUserId, m_strRemoteIdAuthenticationUserId->stringValue());
  doc->SetParam_val(Conn::kPassword, m_strRemoteIdAuthenticationPassword->stringValue());
  doc->SetParamInt_val(Conn::kPasswordCheck, IsOn(*m_passwordCheck) ? 1 : 0);
  doc->SetParamInt_val(Conn::kCustomCheck, IsOn(*m_customCheck) ? 1 : 0);
  doc->SetParamInt_val(Conn::kGroupIdCheck, IsOn(*m_groupIdCheck) ? 1 : 0);
  doc->SetParamInt_val(Conn::kUserIdCheck, IsOn(*m_userIdCheck) ? 1 : 0);
  doc->SetParamInt_val(Conn::kBatchCheck, IsOn(*m_batchCheck) ? 1 : 0);
}

// Changes only whether the fields can be edited; their text stays.
void ConnectionSettingsPage::UpdateControlStates(pf::Object*) {
  (void)view();
  m_strRemoteIdAuthenticationPassword->setEnabled(IsOn(*m_passwordCheck));
  m_strRemoteIdAuthenticationString->setEnabled(IsOn(*m_customCheck));
  m_strRemoteIdAuthenticationGroupId->setEnabled(IsOn(*m_groupIdCheck));
  m_strRemoteIdAuthenticationUserId->setEnabled(IsOn(*m_userIdCheck));
}

void ConnectionSettingsPage::OnSelChangedRecordSyntaxPopUp(pf::Object*) {
  // Null when the document is gone or LoadData has not run yet; the choice then changes nothing
  // beyond the pop-up.
  ContentEditorDocument* doc = m_pDoc.get();
  if (!doc) return;
  // Plain-text records are never MARC; any other syntax gets MARC's usual delimiter.
  doc->beginChanges();
  // A delimiter that is already set, such as "#", survives a change between other syntaxes.
  // Choosing SUTRS clears it, so a later change away from SUTRS starts again with "$".
  if (m_strRemotePreferredRecordSyntaxName->titleOfSelectedItem() == pf::String(u"SUTRS"))
    doc->SetParam_val(Conn::kMarcDelimiter, pf::String());
  else if (doc->GetParam(Conn::kMarcDelimiter).empty())
    doc->SetParam_val(Conn::kMarcDelimiter, pf::String(u"$"));
  doc->endChanges();
}

const pf::MethodTable& ConnectionSettingsPage::methods() const {
  static const auto t =
      pf::MethodTable::of<ConnectionSettingsPage>(FilterEditorPage::classMethods())
          .action("OnSelChangedRecordSyntaxPopUp:",
                  &ConnectionSettingsPage::OnSelChangedRecordSyntaxPopUp);
  return t;
}

// --- search attributes

ConnectionSearchAttributes::ConnectionSearchAttributes() = default;

// A table that outlives the page must no longer ask it for rows. The pointer is null when the view
// was never built.
ConnectionSearchAttributes::~ConnectionSearchAttributes() {
  if (m_tableSearchAttributes) m_tableSearchAttributes->setDataSource(nullptr);
}

void ConnectionSearchAttributes::buildView() {
  (void)label(CL("Search fields and their attributes (types 1 to 6):"), kConnLeft, 12, 500);
  // The six attribute columns take 6 * 62 = 372, and the search field column gets what remains,
  // less 12. The column identifiers "0" to "6" are the indexes into m_columns.
  const double cell = 62;
  m_tableSearchAttributes = grid(kConnLeft, 40, kWidth - 2 * kConnLeft, kHeight - 56,
                                 {{"0", CL("Search Field"), kWidth - 2 * kConnLeft - 6 * cell - 12},
                                  {"1", CL("Use"), cell},
                                  {"2", CL("Relation"), cell},
                                  {"3", CL("Position"), cell},
                                  {"4", CL("Structure"), cell},
                                  {"5", CL("Truncation"), cell},
                                  {"6", CL("Completeness"), cell}});
  m_tableSearchAttributes->setTarget(this);
  m_tableSearchAttributes->setAction(pf::Selector("OnTableViewSelChanged:"));
  // The return value is dropped here, so this callback cannot keep a cell from opening.
  m_tableSearchAttributes->didBeginEditing = [this](long column, long row) {
    (void)control_textShouldBeginEditing(column, row);
  };
  m_tableSearchAttributes->shouldEndEditing = [this](long column, long row,
                                                     const pf::String& text) {
    return control_textShouldEndEditing(column, row, text);
  };
  m_tableSearchAttributes->didEndEditing = [this](long column, long row, int movement, bool shift) {
    controlTextDidEndEditing(column, row, movement, shift);
  };
  setGridLines(*m_tableSearchAttributes);
}

// Gives an empty text for a row outside the column, but does not check the column, which the
// caller must keep within 0 to 6.
pf::String ConnectionSearchAttributes::entry(std::size_t column, long row) const {
  const std::vector<pf::String>& values = m_columns[column];
  return row >= 0 && row < static_cast<long>(values.size()) ? values[static_cast<std::size_t>(row)]
                                                            : pf::String();
}

void ConnectionSearchAttributes::LoadData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  m_pDoc = pf::Weak<ContentEditorDocument>(doc);
  _load_data();
}

// Rebuilds m_columns from the document held in m_pDoc. All seven columns get one entry per row,
// and the rest of the class counts on their equal length.
void ConnectionSearchAttributes::_load_data() {
  ContentEditorDocument* doc = m_pDoc.get();
  // Drops an open cell edit instead of committing it, since its row belongs to the contents about
  // to be replaced.
  m_tableSearchAttributes->abortEditing();
  for (auto& column : m_columns)
    column.clear();
  m_tableSearchAttributes->reloadData();
  // Nothing stores a row count: the first row with all three settings empty ends the list, so a
  // row after a gap would not be read. Without a document the loop does not run at all.
  for (std::int32_t row = 0; doc; ++row) {
    const pf::String head = doc->GetParam_modifier(Conn::kSearchField, row);
    const pf::String tail = doc->GetParam_modifier(Conn::kSearchFieldTail, row);
    const pf::String attributes = doc->GetParam_modifier(Conn::kSearchAttributes, row);
    if (head.empty() && tail.empty() && attributes.empty()) break;
    m_columns[0].push_back(SearchAttributeText::FieldText(head, tail));
    const std::array<pf::String, 6> values = SearchAttributeText::Parse(attributes);
    for (std::size_t type = 0; type < values.size(); ++type)
      m_columns[type + 1].push_back(values[type]);
  }
  // An empty list still shows one blank row, so that there is a cell to type into.
  if (m_columns[0].empty())
    for (auto& column : m_columns)
      column.emplace_back();
  m_tableSearchAttributes->reloadData();
}

void ConnectionSearchAttributes::StoreData(ContentEditorDocument* doc) {
  if (!doc) return;
  (void)view();
  // Brings the text of a cell still being edited into m_columns; without it _save_data would write
  // the old text.
  commitEditing();
  m_pDoc = pf::Weak<ContentEditorDocument>(doc);
  _save_data();
}

// Clears the rows in the document, removes rows without a search field from the grid, and then
// writes the rest from row 0 on.
void ConnectionSearchAttributes::_save_data() {
  ContentEditorDocument* doc = m_pDoc.get();
  if (!doc) return;
  m_tableSearchAttributes->reloadData();
  // Taken after reloadData, so that it agrees with m_columns.
  const long shown = m_tableSearchAttributes->numberOfRows();
  // The rows held before go, those the table shows and any the file held past them (the
  // rows of a table stored shorter than before), up to the first row with nothing in it.
  for (std::int32_t row = 0;; ++row) {
    const bool held = !doc->GetParam_modifier(Conn::kSearchField, row).empty() ||
                      !doc->GetParam_modifier(Conn::kSearchFieldTail, row).empty() ||
                      !doc->GetParam_modifier(Conn::kSearchAttributes, row).empty();
    // With 2 rows shown and 5 held by the document, rows 0 to 4 are cleared and the loop stops at
    // row 5. Both conditions are needed: a shown row may be empty in the document while later ones
    // still hold text.
    if (row >= shown && !held) break;
    for (const std::int32_t id :
         {Conn::kSearchField, Conn::kSearchFieldTail, Conn::kSearchAttributes})
      doc->SetParam_val_modifier(id, pf::String(), row);
  }
  // Rows are closed up because _load_data stops at the first empty one: "ab", "", "cd" becomes
  // "ab", "cd" in rows 0 and 1. The empty first cell decides, so attributes typed beside it go
  // too.
  for (long row = 0; row < static_cast<long>(m_columns[0].size());) {
    if (!m_columns[0][static_cast<std::size_t>(row)].empty()) {
      ++row;
      continue;
    }
    // The table keeps one row to type into, and the document then holds none.
    if (m_columns[0].size() == 1) return;
    // The index stays where it is after the erase, for the next row has moved into this place.
    for (auto& column : m_columns)
      column.erase(column.begin() + row);
    m_tableSearchAttributes->reloadData();
  }
  m_tableSearchAttributes->reloadData();
  for (long row = 0; row < static_cast<long>(m_columns[0].size()); ++row) {
    // A cell holding just "*" gives an empty head and tail, yet the row is found again on loading
    // because its attribute text is not empty.
    const auto [head, tail] = SearchAttributeText::SplitField(fieldEntryAtIndex(row));
    std::array<pf::String, 6> values;
    for (std::size_t type = 0; type < values.size(); ++type)
      values[type] = entry(type + 1, row);
    const std::int32_t at = static_cast<std::int32_t>(row);
    doc->SetParam_val_modifier(Conn::kSearchField, head, at);
    doc->SetParam_val_modifier(Conn::kSearchFieldTail, tail, at);
    doc->SetParam_val_modifier(Conn::kSearchAttributes, SearchAttributeText::Format(values), at);
  }
}

void ConnectionSearchAttributes::commitEditing() {
  // The table does not exist until buildView has run.
  if (m_tableSearchAttributes) m_tableSearchAttributes->commitEditing();
}

long ConnectionSearchAttributes::numberOfRowsInTableView(pf::TableView&) {
  // The first column can speak for all seven, as they are kept at the same length.
  return static_cast<long>(m_columns[0].size());
}

pf::Value ConnectionSearchAttributes::tableView_objectValueForTableColumn_row(
    pf::TableView&, pf::TableColumn& column, long row) {
  const std::string& id = column.identifier();
  // The identifier's digit is the index set up in buildView, so "3" reads m_columns[3], the
  // Position column. Any other identifier shows an empty cell.
  if (id.size() == 1 && id[0] >= '0' && id[0] <= '6')
    return pf::Value(entry(static_cast<std::size_t>(id[0] - '0'), row).displayUtf8());
  return pf::Value(std::string());
}

bool ConnectionSearchAttributes::control_textShouldBeginEditing(long, long) {
  // Runs when the cell opens, before any text has changed.
  MarkEdited(*m_tableSearchAttributes);
  return true;
}

bool ConnectionSearchAttributes::control_textShouldEndEditing(long column, long row,
                                                              const pf::String& text) {
  // The bounds are checked because the rows may have changed since the cell was opened; a text for
  // a row that is gone is dropped. No text is refused, so an edit can always end.
  if (column >= 0 && column < 7 && row >= 0 &&
      row < static_cast<long>(m_columns[static_cast<std::size_t>(column)].size()))
    m_columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] = text;
  MarkEdited(*m_tableSearchAttributes);
  return true;
}

void ConnectionSearchAttributes::controlTextDidEndEditing(long, long row, int movement,
                                                          bool shift) {
  if (movement == kConnReturnMovement) {
    // From row 2, Return puts the blank row at 3, while Shift with Return puts it at 2 and moves
    // the old row down to 3. Other ways of leaving a cell add no row.
    const long at = shift ? row : row + 1;
    // Every column gets the entry, which keeps their lengths equal; the clamp turns a position
    // past the end into an append. Blank rows left over are removed by _save_data.
    for (auto& column : m_columns)
      column.insert(column.begin() + std::clamp<long>(at, 0, static_cast<long>(column.size())),
                    pf::String());
    m_tableSearchAttributes->reloadData();
  }
  MarkEdited(*m_tableSearchAttributes);
}

void ConnectionSearchAttributes::OnTableViewSelChanged(pf::Object*) {
  // There is an editor only while a cell is open, so undo is switched on for that cell's editor
  // and the step is skipped otherwise.
  if (pf::TextView* editor = m_tableSearchAttributes->currentEditor()) editor->setAllowsUndo(true);
  MarkEdited(*m_tableSearchAttributes);
  m_tableSearchAttributes->setNeedsDisplay(true);
}

void ConnectionSearchAttributes::setGridLines(FilterGridTable& table) {
  table.setGridLines();
}

// The name has to match the selector given to the table in buildView.
const pf::MethodTable& ConnectionSearchAttributes::methods() const {
  static const auto t =
      pf::MethodTable::of<ConnectionSearchAttributes>(FilterEditorPage::classMethods())
          .action("OnTableViewSelChanged:", &ConnectionSearchAttributes::OnTableViewSelChanged);
  return t;
}
