/*
 * Feeds the table of content files with rows and looks after their favourite marks, sorting,
 * filtering and deletion. The gathered entries are shared pointers: m_styleFiles holds the full
 * list, m_displayItems the rows now shown, and the two indexes and the favourites find things by
 * name. A row number is a position in m_displayItems, so it loses its meaning after a refresh,
 * sort or deletion. The herder is set first, then refreshWithPath gathers and indexes, and
 * setFavorites follows because it looks names up in that index. Changes to the favourites made
 * here go out as notifications under the names given by the owner.
 */
#include "app/content/Window/StyleTableDataSource.h"

#include "app/content/Window/StylePreview.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <functional>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Common/Text/StSetLocale.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "pf/FileInfo.h"
#include "pf/FileOps.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/Value.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"

namespace {

int CompareListText(const std::wstring& a, const std::wstring& b) {
  return Ovalith::StSetLocale::CompareTextNoCase(a.data(), std::int64_t(a.size()), b.data(),
                                                 std::int64_t(b.size()));
}

// Works character by character, so the length stays the same.
std::wstring LowerListText(std::wstring s) {
  for (wchar_t& c : s)
    c = wchar_t(std::towlower(wint_t(c)));
  return s;
}

int CompareEntryName(const ContentFileInfo& a, const ContentFileInfo& b) {
  return CompareListText(a.name, b.name);
}

// An entry without a category sorts by its name alone.
int CompareEntryCategory(const ContentFileInfo& a, const ContentFileInfo& b) {
  const int c =
      a.category.empty() || b.category.empty() ? 0 : CompareListText(a.category, b.category);
  return c != 0 ? c : CompareEntryName(a, b);
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool IsBlankCategory(const std::wstring& s) {
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return std::iswspace(wint_t(c)) != 0; });
}

// The file system's date as its standard description, in UTC.
std::optional<std::wstring> FileDateText(const std::wstring& path, bool created) {
  const std::optional<pf::FileInfo> info =
      pf::FileInfo::of(Ovalith::StylePaths::FromWide(path).string());
  if (!info) return std::nullopt;
  // Fractions of a second are dropped.
  const std::time_t seconds = (created ? info->created() : info->modified()).tv_sec;
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return std::nullopt;
  char text[40] = {};
  // The fixed "+0000" is right because gmtime_r has broken the time down in UTC. With a four-digit
  // year the text has 25 characters, well within the 40; strftime returns 0 when it does not fit.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc) == 0) return std::nullopt;
  return pf::utf8ToWideReplacing(text);
}

}  // namespace

// Without a data source all entries count as equal, and a stable sort then leaves their order
// alone.
int CompareContentFileInfoFavorites(const ContentFileInfo& a, const ContentFileInfo& b,
                                    const StyleTableDataSource* context) {
  return context ? context->compareContentFileInfoFavorites_to(a, b) : 0;
}

// Swaps the two entries instead of negating the result.
int CompareContentFileInfoFavoritesR(const ContentFileInfo& a, const ContentFileInfo& b,
                                     const StyleTableDataSource* context) {
  return context ? context->compareContentFileInfoFavorites_to(b, a) : 0;
}

// Takes over the herder and loads its entries, but builds neither the index nor the rows;
// refreshWithPath does that. A null herder leaves the list empty.
void StyleTableDataSource::setInfoHerder(std::unique_ptr<InfoHerder> herder) {
  m_infoHerder = std::move(herder);
  m_styleFiles.clear();
  if (!m_infoHerder) return;
  m_infoHerder->gather();
  for (const ContentFileInfo& info : m_infoHerder->contents())
    m_styleFiles.push_back(std::make_shared<ContentFileInfo>(info));
}

StyleTableDataSource& StyleTableDataSource::refreshWithPath(const std::wstring& folder) {
  m_displayItems.clear();
  m_styleFiles.clear();
  m_filePath = folder;
  // The favourites stay: a row's mark is looked up by its name.
  if (m_infoHerder)
    for (const ContentFileInfo& info : m_infoHerder->refreshWithPath(folder).contents())
      m_styleFiles.push_back(std::make_shared<ContentFileInfo>(info));
  // The index is built from the new files before the rows are made, as lookups by name and
  // category depend on it.
  index();
  m_displayItems = m_styleFiles;
  std::stable_sort(m_displayItems.begin(), m_displayItems.end(),
                   [](const Entry& a, const Entry& b) { return CompareEntryName(*a, *b) < 0; });
  m_lastSortAscending = true;
  // The sort above is by name, so column "1" is noted as the sorted one and gets the arrow,
  // provided the table is there and has such a column.
  if (pf::TableView* table = m_styleTableView.get())
    for (const auto& column : table->tableColumns())
      if (column->identifier() == "1") {
        m_lastSortCol = "1";
        table->setIndicatorImage_inTableColumn("NSAscendingSortIndicator", *column);
      }
  return *this;
}

void StyleTableDataSource::index() {
  m_indexedNames.clear();
  m_indexedCategories.clear();
  for (const Entry& entry : m_styleFiles) {
    // An entry without a name cannot be found by it: the gatherers list none.
    if (entry->name.empty()) continue;
    // emplace keeps the first entry of a name and ignores later ones, in both maps alike, so the
    // name and category indexes speak of the same entry.
    m_indexedNames.emplace(entry->name, entry);
    m_indexedCategories.emplace(entry->name, entry->category);
  }
}

void StyleTableDataSource::setFavoritesRequest_addMsg_removeMsg_replaceMsg(
    const std::string& request, const std::string& add, const std::string& remove,
    const std::string& replace) {
  // The names are stored before the request is posted, so a listener that calls back during the
  // post already finds them set.
  m_favoritesRequest = request;
  m_favoritesAddAnnounce = add;
  m_favoritesRemoveAnnounce = remove;
  m_favoritesReplaceAnnounce = replace;
  pf::NotificationCenter::defaultCenter().post(request, pf::Value(pf::Ref<pf::Object>(this)));
}

StyleTableDataSource& StyleTableDataSource::refreshWithAll() {
  m_displayItems = m_styleFiles;
  resort();
  return *this;
}

StyleTableDataSource& StyleTableDataSource::refreshWithFavorites() {
  m_displayItems.clear();
  for (const auto& [name, entry] : m_favorites)
    m_displayItems.push_back(entry);
  resort();
  return *this;
}

// Finds the text anywhere in the name, whatever its case: "apa" finds "My APA Style". An empty
// text gives no rows rather than all of them. The hits stay in the order of m_styleFiles, as no
// sort follows.
StyleTableDataSource& StyleTableDataSource::refreshWithName(const std::wstring& text) {
  m_displayItems.clear();
  if (text.empty()) return *this;
  const std::wstring wanted = LowerListText(text);
  for (const Entry& entry : m_styleFiles)
    if (LowerListText(entry->name).find(wanted) != std::wstring::npos)
      m_displayItems.push_back(entry);
  return *this;
}

StyleTableDataSource& StyleTableDataSource::refreshWithCategory(const std::wstring& category) {
  m_displayItems.clear();
  // The category must match exactly, including case. The categories are kept by name, so the entry
  // itself comes from the name index.
  for (const auto& [name, itsCategory] : m_indexedCategories)
    if (itsCategory == category)
      if (auto it = m_indexedNames.find(name); it != m_indexedNames.end())
        m_displayItems.push_back(it->second);
  resort();
  return *this;
}

// Narrows the rows now shown, so it can follow another filter. The set runs in ascending order and
// thus keeps the row order; numbers out of range are skipped. With four rows, {0, 2, 9} keeps the
// first and the third.
StyleTableDataSource& StyleTableDataSource::refreshWithIndexSet(const std::set<long>& rows) {
  std::vector<Entry> kept;
  for (long row : rows)
    if (row >= 0 && row < count()) kept.push_back(m_displayItems[std::size_t(row)]);
  m_displayItems = std::move(kept);
  return *this;
}

// The counterpart of refreshWithIndexSet: with four rows, {0, 2} leaves the second and the fourth.
StyleTableDataSource& StyleTableDataSource::refreshExcludingIndexSet(const std::set<long>& rows) {
  std::vector<Entry> kept;
  for (long row = 0; row < count(); ++row)
    if (!rows.count(row)) kept.push_back(m_displayItems[std::size_t(row)]);
  m_displayItems = std::move(kept);
  return *this;
}

void StyleTableDataSource::resort() {
  sortDisplayItems_ascending(m_lastSortCol, m_lastSortAscending);
}

// Sorts the rows by favourite ("0" or empty), name ("1") or category ("2"); another number leaves
// rows and last column as they were. Descending order applies only to the column sorted last: with
// "1" as the last column, a call with "2" and false still sorts ascending.
void StyleTableDataSource::sortDisplayItems_ascending(const std::string& column, bool ascending) {
  const int id = column.empty() ? 0 : std::atoi(column.c_str());
  const bool descending = !ascending && column == m_lastSortCol;
  std::function<int(const ContentFileInfo&, const ContentFileInfo&)> compare;
  if (id == 1) {
    compare = CompareEntryName;
  } else if (id == 2) {
    compare = CompareEntryCategory;
  } else if (id == 0) {
    compare = [this](const ContentFileInfo& a, const ContentFileInfo& b) {
      return CompareContentFileInfoFavorites(a, b, this);
    };
  } else {
    return;
  }
  // The R forms: the other entry against this one (the favourites' own R function).
  if (descending)
    compare = id == 0 ? std::function<int(const ContentFileInfo&, const ContentFileInfo&)>(
                            [this](const ContentFileInfo& a, const ContentFileInfo& b) {
                              return CompareContentFileInfoFavoritesR(a, b, this);
                            })
                      : [plain = compare](const ContentFileInfo& a, const ContentFileInfo& b) {
                          // plain is a copy made before compare is overwritten; a reference to
                          // compare would make the function call itself without end.
                          return plain(b, a);
                        };
  // A stable sort keeps the earlier order among equals, so sorting by name and then by favourite
  // leaves both groups in name order.
  std::stable_sort(m_displayItems.begin(), m_displayItems.end(),
                   [&](const Entry& a, const Entry& b) { return compare(*a, *b) < 0; });
  // The empty name is stored as "0", so that it matches the identifier of the favourites column
  // when the arrow is cleared.
  m_lastSortCol = column.empty() ? "0" : column;
}

void StyleTableDataSource::tableView_toggleSortWithColumh(pf::TableView& table,
                                                          pf::TableColumn& column) {
  // The old arrow must go while m_lastSortCol still names the old column; the sort below
  // overwrites it.
  if (!m_lastSortCol.empty())
    for (const auto& c : table.tableColumns())
      if (c->identifier() == m_lastSortCol) table.setIndicatorImage_inTableColumn("", *c);
  // A new column starts ascending, the same one flips. With "1" ascending, a click on "1" gives
  // false, hence descending, and a click on "2" gives true.
  m_lastSortAscending = column.identifier() != m_lastSortCol || !m_lastSortAscending;
  sortDisplayItems_ascending(column.identifier(), m_lastSortAscending);
  table.setIndicatorImage_inTableColumn(
      m_lastSortAscending ? "NSAscendingSortIndicator" : "NSDescendingSortIndicator", column);
}

// A favourite counts 1 and any other entry 0, so ascending order puts the favourites last and
// descending order puts them first.
int StyleTableDataSource::compareContentFileInfoFavorites_to(const ContentFileInfo& a,
                                                             const ContentFileInfo& b) const {
  return int(isFavorite(a.name)) - int(isFavorite(b.name));
}

// Replaces the whole set. Only the keys are read, each reduced to a style name; names missing from
// the index are left out, so the files must have been gathered and indexed before.
void StyleTableDataSource::setFavorites(std::map<pf::String, pf::String> favorites) {
  m_favorites.clear();
  for (const auto& [key, value] : favorites) {
    const std::wstring name =
        Ovalith::StyleUtils::GetStyleNameFromPath(pf::utf8ToWideReplacing(key.displayUtf8()));
    if (auto it = m_indexedNames.find(name); it != m_indexedNames.end())
      m_favorites.emplace(name, it->second);
  }
}

void StyleTableDataSource::toggleFavorite(long row) {
  if (row < 0 || row >= count()) return;
  const Entry& entry = m_displayItems[std::size_t(row)];
  const std::string name = pf::wideToUtf8Replacing(entry->name);
  // erase returns how many it removed: 1 means the row was a favourite and is none now, 0 means it
  // has to be added. The row stays where it is until the next refresh or sort.
  if (m_favorites.erase(entry->name)) {
    pf::NotificationCenter::defaultCenter().post(m_favoritesRemoveAnnounce, pf::Value(name));
  } else {
    m_favorites.emplace(entry->name, entry);
    pf::NotificationCenter::defaultCenter().post(m_favoritesAddAnnounce, pf::Value(name));
  }
}

// Marks only the rows shown; favourites hidden by a filter keep their mark. One message with the
// full set replaces a message for each row.
void StyleTableDataSource::allFavorites() {
  for (const Entry& entry : m_displayItems)
    m_favorites.emplace(entry->name, entry);
  broadcastFavorites();
}

void StyleTableDataSource::noneFavorites() {
  for (const Entry& entry : m_displayItems)
    m_favorites.erase(entry->name);
  broadcastFavorites();
}

// Sends every favourite, shown or not, as a dictionary whose keys and values are both the name.
void StyleTableDataSource::broadcastFavorites() const {
  pf::Value::Dictionary set;
  for (const auto& [name, entry] : m_favorites) {
    const std::string utf8 = pf::wideToUtf8Replacing(name);
    set.emplace(utf8, pf::Value(utf8));
  }
  pf::NotificationCenter::defaultCenter().post(m_favoritesReplaceAnnounce,
                                               pf::Value(std::move(set)));
}

// Removes the file first and touches the lists only when that worked, so a failed deletion leaves
// the row in place. The entry must not be a reference into m_displayItems or m_styleFiles, because
// erasing shifts their elements while they are compared with it; deleteItems passes pointers from
// its own list.
bool StyleTableDataSource::deleteItem(const Entry& entry) {
  if (!entry) return false;
  const int error =
      pf::FileOps::current().removeFile(Ovalith::StylePaths::FromWide(entry->fullPath).string());
  if (error != 0) {
    pf::Alert alert;
    alert.setAlertStyle(pf::AlertStyle::Critical);
    const std::string format = Common::LocalString("IDS_DELETECONTENTFILEERR");
    const std::string name = pf::wideToUtf8Replacing(entry->name);
    std::string message;
    // The name is put in by hand and not through a printf call, so a localized text without "%s"
    // simply appears as it is.
    if (const std::size_t at = format.find("%s"); at != std::string::npos)
      message = format.substr(0, at) + name + format.substr(at + 2);
    else
      message = format;
    alert.setMessageText(pf::String::fromUtf8(message).value_or(pf::String()));
    (void)alert.addButtonWithTitle(Common::localized("OK"));
    OnEndErrorSheet_returnCode_contextInfo(alert.runModal());
    return false;
  }
  std::erase(m_displayItems, entry);
  std::erase(m_styleFiles, entry);
  m_favorites.erase(entry->name);
  m_indexedNames.erase(entry->name);
  m_indexedCategories.erase(entry->name);
  return true;
}

void StyleTableDataSource::deleteItems(const std::set<long>& rows) {
  // The rows become entries before anything is deleted, since each deletion moves the later rows
  // up. With A, B, C, D and rows {1, 2}, removing B would otherwise make row 2 mean D instead of
  // C.
  std::vector<Entry> chosen;
  for (long row : rows)
    if (row >= 0 && row < count()) chosen.push_back(m_displayItems[std::size_t(row)]);
  // A failure shows its alert and the remaining entries are still tried.
  for (const Entry& entry : chosen)
    (void)deleteItem(entry);
}

// The bounds check that the row getters below rely on: null for a row outside the list. The
// pointer is borrowed and lasts as long as some list still holds the entry.
const ContentFileInfo* StyleTableDataSource::entryAt(long row) const {
  return row >= 0 && row < count() ? m_displayItems[std::size_t(row)].get() : nullptr;
}

std::wstring StyleTableDataSource::entryAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  return entry ? entry->name : std::wstring();
}

std::vector<std::wstring> StyleTableDataSource::entriesForIndexSet(
    const std::set<long>& rows) const {
  std::vector<std::wstring> names;
  // Rows out of range or without a name are left out, so the result can be shorter than the set.
  for (long row : rows)
    if (std::wstring name = entryAtIndex(row); !name.empty()) names.push_back(std::move(name));
  return names;
}

// Tells three cases apart: -1 for a name not in the index, kNotShown for a known one that is
// filtered out of the rows, otherwise its row. The match is exact, including case.
long StyleTableDataSource::indexFromName(const std::wstring& name) const {
  if (!m_indexedNames.count(name)) return -1;
  for (long row = 0; row < count(); ++row)
    if (m_displayItems[std::size_t(row)]->name == name) return row;
  return kNotShown;
}

// An empty text can mean a row out of range as well as an entry without this value; the same goes
// for category and comments.
std::wstring StyleTableDataSource::basedOnAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  return entry ? entry->basedOn : std::wstring();
}

std::wstring StyleTableDataSource::categoryAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  return entry ? entry->category : std::wstring();
}

std::wstring StyleTableDataSource::commentsAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  return entry ? entry->comments : std::wstring();
}

// The file is asked anew at each call, so the date is current; there is none when the row or the
// file's information is missing.
std::optional<std::wstring> StyleTableDataSource::modifiedDateAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  return entry ? FileDateText(entry->fullPath, false) : std::nullopt;
}

std::optional<std::wstring> StyleTableDataSource::createdDateAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  return entry ? FileDateText(entry->fullPath, true) : std::nullopt;
}

// Keeps the first items of the menu and rebuilds the rest; a negative number keeps none. Removal
// runs from the end: five items with leaving 2 lose indexes 4, 3 and 2.
void StyleTableDataSource::addCategoriesToMenu_leaving(pf::PopUpButton& popup, long leaving) const {
  while (popup.numberOfItems() > std::max(leaving, 0L))
    popup.removeItemAtIndex(popup.numberOfItems() - 1);
  // The set drops duplicates and orders by character code, so "Zoology" comes before "art".
  std::set<std::wstring> found;
  for (const auto& [name, category] : m_indexedCategories)
    if (!IsBlankCategory(category)) found.insert(category);
  for (const std::wstring& category : found)
    if (auto title = pf::String::fromWide(category)) popup.addItemWithTitle(*title);
}

long StyleTableDataSource::numberOfRowsInTableView(pf::TableView&) {
  return count();
}

pf::Value StyleTableDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                        pf::TableColumn& column,
                                                                        long row) {
  const ContentFileInfo* entry = entryAt(row);
  if (!entry) return pf::Value();
  // The star is worked out at each call, so a changed mark needs only a redraw. A column without a
  // case here gets an empty text.
  if (column.identifier() == "0") return pf::Value(isFavorite(entry->name) ? "\u2605" : "\u2606");
  if (column.identifier() == "1") return pf::Value(pf::wideToUtf8Replacing(entry->name));
  if (column.identifier() == "2") return pf::Value(pf::wideToUtf8Replacing(entry->category));
  return pf::Value("");
}

// Gives nothing for a missing row, an entry without a path or a failed preview alike.
std::optional<std::string> StyleTableDataSource::makePreviewAtIndex(long row) const {
  const ContentFileInfo* entry = entryAt(row);
  if (!entry || entry->fullPath.empty()) return std::nullopt;
  return MakeStylePreview(entry->fullPath);
}
