#include "app/content/Window/StyleTableDataSource.h"

#include <algorithm>
#include <cwctype>
#include <functional>

#include "app/core/Common/Text/StSetLocale.h"
#include "formats/stylefile/StyleUtils.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/Value.h"

namespace {

int CompareListText(const std::wstring& a, const std::wstring& b) {
  return Ovalith::StSetLocale::CompareTextNoCase(a.data(), std::int64_t(a.size()), b.data(),
                                                 std::int64_t(b.size()));
}

std::wstring LowerListText(std::wstring s) {
  for (wchar_t& c : s)
    c = wchar_t(std::towlower(wint_t(c)));
  return s;
}

}  // namespace

void StyleTableDataSource::refreshWithPath(const std::wstring& folder) {
  m_files.clear();
  m_display.clear();
  if (m_herder) m_files = m_herder->refreshWithPath(folder).contents();
  // Favourites name entries: those whose files are gone are no longer listed.
  std::set<std::wstring> kept;
  for (const ContentFileInfo& f : m_files)
    if (m_favorites.count(f.name)) kept.insert(f.name);
  m_favorites = std::move(kept);
  m_lastSortCol = "1";
  m_lastSortAscending = true;
  refreshWithAll();
}

void StyleTableDataSource::setFavoritesRequest(const char* request, const char* add,
                                               const char* remove, const char* replace,
                                               pf::Object* asker) {
  m_addAnnounce = add;
  m_removeAnnounce = remove;
  m_replaceAnnounce = replace;
  pf::NotificationCenter::defaultCenter().post(request, pf::Value(pf::Ref<pf::Object>(asker)));
}

void StyleTableDataSource::refreshWithAll() {
  m_display.clear();
  for (const ContentFileInfo& f : m_files)
    m_display.push_back(&f);
  sortDisplay();
}

void StyleTableDataSource::refreshWithFavorites() {
  m_display.clear();
  for (const ContentFileInfo& f : m_files)
    if (isFavorite(f.name)) m_display.push_back(&f);
  sortDisplay();
}

void StyleTableDataSource::refreshWithName(const std::wstring& text) {
  m_display.clear();
  if (text.empty()) return;
  const std::wstring wanted = LowerListText(text);
  for (const ContentFileInfo& f : m_files)
    if (LowerListText(f.name).find(wanted) != std::wstring::npos) m_display.push_back(&f);
}

void StyleTableDataSource::refreshWithCategory(const std::wstring& category) {
  m_display.clear();
  for (const ContentFileInfo& f : m_files)
    if (f.category == category) m_display.push_back(&f);
  sortDisplay();
}

void StyleTableDataSource::refreshWithIndexSet(const std::set<long>& rows) {
  std::vector<const ContentFileInfo*> kept;
  for (long row : rows)
    if (row >= 0 && row < count()) kept.push_back(m_display[std::size_t(row)]);
  m_display = std::move(kept);
}

void StyleTableDataSource::refreshExcludingIndexSet(const std::set<long>& rows) {
  std::vector<const ContentFileInfo*> kept;
  for (long row = 0; row < count(); ++row)
    if (!rows.count(row)) kept.push_back(m_display[std::size_t(row)]);
  m_display = std::move(kept);
}

void StyleTableDataSource::toggleSortWithColumn(const std::string& column) {
  if (column != "0" && column != "1" && column != "2") return;
  m_lastSortAscending = column != m_lastSortCol || !m_lastSortAscending;
  m_lastSortCol = column;
  sortDisplay();
}

void StyleTableDataSource::sortDisplay() {
  const bool up = m_lastSortAscending;
  auto byName = [](const ContentFileInfo* a, const ContentFileInfo* b) {
    return CompareListText(a->name, b->name);
  };
  std::function<int(const ContentFileInfo*, const ContentFileInfo*)> compare = byName;
  if (m_lastSortCol == "2") {
    compare = [byName](const ContentFileInfo* a, const ContentFileInfo* b) {
      // An entry without a category sorts by its name alone.
      const int c = a->category.empty() || b->category.empty()
                        ? 0
                        : CompareListText(a->category, b->category);
      return c != 0 ? c : byName(a, b);
    };
  } else if (m_lastSortCol == "0") {
    compare = [this](const ContentFileInfo* a, const ContentFileInfo* b) {
      return int(isFavorite(a->name)) - int(isFavorite(b->name));
    };
  }
  std::stable_sort(m_display.begin(), m_display.end(),
                   [&](const ContentFileInfo* a, const ContentFileInfo* b) {
                     const int c = compare(a, b);
                     return up ? c < 0 : c > 0;
                   });
}

void StyleTableDataSource::setFavorites(const std::map<pf::String, pf::String>& favorites) {
  m_favorites.clear();
  for (const auto& [key, value] : favorites) {
    const std::wstring name =
        Ovalith::StyleUtils::GetStyleNameFromPath(pf::utf8ToWideReplacing(key.displayUtf8()));
    if (indexFromName(name) >= 0 ||
        std::any_of(m_files.begin(), m_files.end(),
                    [&](const ContentFileInfo& f) { return f.name == name; }))
      m_favorites.insert(name);
  }
}

void StyleTableDataSource::toggleFavorite(long row) {
  const ContentFileInfo* entry = entryAt(row);
  if (!entry) return;
  const std::string name = pf::wideToUtf8Replacing(entry->name);
  if (m_favorites.erase(entry->name)) {
    pf::NotificationCenter::defaultCenter().post(m_removeAnnounce, pf::Value(name));
  } else {
    m_favorites.insert(entry->name);
    pf::NotificationCenter::defaultCenter().post(m_addAnnounce, pf::Value(name));
  }
}

void StyleTableDataSource::allFavorites() {
  for (const ContentFileInfo* f : m_display)
    m_favorites.insert(f->name);
  broadcastFavorites();
}

void StyleTableDataSource::noneFavorites() {
  for (const ContentFileInfo* f : m_display)
    m_favorites.erase(f->name);
  broadcastFavorites();
}

void StyleTableDataSource::broadcastFavorites() const {
  pf::Value::Dictionary set;
  for (const std::wstring& name : m_favorites) {
    const std::string utf8 = pf::wideToUtf8Replacing(name);
    set.emplace(utf8, pf::Value(utf8));
  }
  pf::NotificationCenter::defaultCenter().post(m_replaceAnnounce, pf::Value(std::move(set)));
}

const ContentFileInfo* StyleTableDataSource::entryAt(long row) const {
  return row >= 0 && row < count() ? m_display[std::size_t(row)] : nullptr;
}

long StyleTableDataSource::indexFromName(const std::wstring& name) const {
  for (long row = 0; row < count(); ++row)
    if (m_display[std::size_t(row)]->name == name) return row;
  return -1;
}

std::vector<std::wstring> StyleTableDataSource::categories() const {
  std::set<std::wstring> found;
  for (const ContentFileInfo& f : m_files) {
    const bool blank = std::all_of(f.category.begin(), f.category.end(),
                                   [](wchar_t c) { return std::iswspace(wint_t(c)) != 0; });
    if (!blank) found.insert(f.category);
  }
  return {found.begin(), found.end()};
}

long StyleTableDataSource::numberOfRowsInTableView(pf::TableView&) {
  return count();
}

pf::Value StyleTableDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                        pf::TableColumn& column,
                                                                        long row) {
  const ContentFileInfo* entry = entryAt(row);
  if (!entry) return pf::Value();
  if (column.identifier() == "0") return pf::Value(isFavorite(entry->name) ? "\u2605" : "\u2606");
  if (column.identifier() == "1") return pf::Value(pf::wideToUtf8Replacing(entry->name));
  if (column.identifier() == "2") return pf::Value(pf::wideToUtf8Replacing(entry->category));
  return pf::Value();
}
