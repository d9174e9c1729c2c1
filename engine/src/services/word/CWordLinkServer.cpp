/*
 * Answers the word processor add-in's requests about the open libraries: searching, showing and
 * sorting results, resolving typed citations, formatting a document and importing records. A
 * search stores rows of library path and record number under a set handle; later calls read the
 * records afresh, so a closed library or trashed record gives a row with empty columns. Candidates
 * finds the records a citation may mean: formatting and editing use a record only when there is
 * exactly one, while resolving turns to the document when there is none. InstallWordLinkServices
 * ties one server to the event handler.
 */
#include "engine/src/services/word/CWordLinkServer.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <set>

#include "HVServices/FieldIds.h"
#include "HVServices/FlatQueryEscape.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IUIServicesCallback.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/format/CompiledStyle.h"
#include "engine/src/format/FormatRecord.h"
#include "engine/src/format/PersonName.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"
#include "engine/src/services/format/FormatServices.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/services/word/CCitationInsertion.h"
#include "engine/src/services/word/CPaperScan.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"
#include "formats/link/LinkFormat.h"
#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/Preferences.h"
#include "pf/Collation.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"
#include "pf/ae/Manager.h"

namespace ozcore {

namespace {

using OZ::Store::RecNo;
using OZ::Store::TextCodec;

// What the add-in may ask for at once; longer texts and larger groups are refused.
constexpr std::size_t kMaxWordLinkQueryChars = 1024;
// Counted after repeated words are dropped, so typing one word twenty times still makes a search
// of one word.
constexpr std::size_t kMaxWordLinkQueryWords = 16;
// FormatBibliography does not refuse a longer group: the citation after the 250th opens a new one.
constexpr std::size_t kMaxWordLinkGroupCitations = 250;
// Past this, FormatBibliography throws, while ResolveFromDocument only reports that it found
// nothing.
constexpr std::size_t kMaxWordLinkDocumentCitations = 20000;
// The selection handed to the add-in, and the records one import may copy.
constexpr std::int64_t kMaxWordLinkSelectedRecords = 1000;
// Compared with the number of citations sent, before any library is created or opened for them.
constexpr std::size_t kMaxWordLinkImportedRecords = 20000;
// Temporary-citation delimiters longer than this are refused.
constexpr int kMaxWordLinkDelimiterChars = 16;
// Groups of type 3 are the user's own (custom) groups: a row's category.
constexpr std::int32_t kWordLinkCustomGroup = 3;
// A result row named by its place in the set rather than by its record number.
constexpr std::uint32_t kWordLinkPlaceId = 0x80000000u;

// The callback can be null, so its users test it and then answer with nothing, false or no action.
Refloom::IUIServicesCallback* WordLinkCallback(CRequest& request) {
  return request.UIServices().Callback();
}

// A missing field and an empty one both give an empty text, so callers can't tell them apart.
std::wstring WordLinkFieldText(const OZ::Store::RecordData& record, HVServices::FieldID id) {
  auto it = record.fields.find(id);
  return it == record.fields.end() ? std::wstring() : it->second.text();
}

std::wstring WordLinkTrimmed(std::wstring_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::iswspace(static_cast<wint_t>(text[b])))
    ++b;
  while (e > b && std::iswspace(static_cast<wint_t>(text[e - 1])))
    --e;
  return std::wstring(text.substr(b, e - b));
}

// Gives only the family name of the first author, the part that Candidates compares; a record
// without authors gives an empty text.
std::wstring WordLinkFirstAuthor(const OZ::Store::RecordData& record) {
  const auto names = OZ::Format::ParseNames(WordLinkFieldText(record, HVServices::Fields::kAuthor));
  return names.empty() ? std::wstring() : names.front().family;
}

// The flat query of one term, in an "OZQuery" document: word and prefix
// matches through the index, a number also matching the record number.
std::string WordLinkQuery(const char* field, const char* comparison, std::wstring_view value) {
  // The value is escaped twice, in this order: first for the flat query's own syntax, then for the
  // XML element that holds the query. Reading undoes the XML layer first, which leaves the query
  // with its own escapes intact.
  const std::string escaped = pf::xmlEscaped(
      TextCodec::toUtf8(HVServices::FlatQuery::escape(value, HVServices::FlatQuery::Part::kValue)));
  return std::string(
             "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
             "<UseIndexes>1</UseIndexes><RecNumOptional>1</RecNumOptional><FlatQuery>('") +
         field + "' " + comparison + " [" + escaped + "])</FlatQuery></OZQuery>";
}

// A failed search and a search without hits both return an empty list, so one library that can't
// be searched doesn't stop a search over several.
std::vector<RecNo> WordLinkSearch(HVServices::IDatabase& database, CDatabase& store,
                                  const std::string& query) {
  Ovalith::CBasePtr<HVServices::IRecordList> found;
  std::vector<RecNo> recnos;
  if (database.Search(query.c_str(), nullptr, found.Out()) != 0 || !found) return recnos;
  if (store.NumbersOf(found.get(), recnos) != 0) recnos.clear();
  return recnos;
}

// Reads a record only when it exists and is not in the trash. The state is asked first, so a
// trashed record counts as missing for the callers here, even when its number was found or stored
// earlier.
bool WordLinkRead(CDatabase& store, RecNo recno, OZ::Store::RecordData& record) {
  OZ::Store::Library* library = nullptr;
  if (store.Store(library) != 0 || !library) return false;
  bool exists = false, trashed = false;
  if (!library->records().state(recno, exists, trashed).isOk() || !exists || trashed) return false;
  return library->records().read(recno, record).isOk();
}

// A temporary citation's parts where the add-in left them empty: "{Author, Year #12}".
void WordLinkParseTemporary(std::wstring_view text, WT::Citation& citation) {
  // Fills only the parts of the citation that are still empty. For "{Smith, 2004 #12}" the braces
  // go first, then "12" is taken as the number and the text is cut at the marker, and the last
  // comma splits the rest into "Smith" and "2004".
  std::wstring body = WordLinkTrimmed(text);
  if (!body.empty() && body.front() == L'{') body.erase(0, 1);
  if (!body.empty() && body.back() == L'}') body.pop_back();
  // The last marker counts, so an earlier one stays part of the author. Without digits after it no
  // number is set, but the text from the marker on is still removed.
  if (const std::size_t hash = body.rfind(L'#'); hash != std::wstring::npos) {
    std::size_t end = hash + 1;
    while (end < body.size() && std::iswdigit(static_cast<wint_t>(body[end])))
      ++end;
    if (end > hash + 1 && citation.RecNum.IsEmpty()) {
      citation.RecNum = CString(std::wstring_view(body).substr(hash + 1, end - hash - 1));
    }
    body.erase(hash);
  }
  std::wstring author = WordLinkTrimmed(body), year;
  // Splitting at the last comma keeps earlier ones in the author: "Smith, Jones, 2004" gives
  // "Smith, Jones" and "2004". Without a comma the whole text is the author and the year stays
  // empty.
  if (const std::size_t comma = author.rfind(L','); comma != std::wstring::npos) {
    year = WordLinkTrimmed(std::wstring_view(author).substr(comma + 1));
    author = WordLinkTrimmed(std::wstring_view(author).substr(0, comma));
  }
  if (citation.Author.IsEmpty()) citation.Author = CString(std::wstring_view(author));
  if (citation.Year.IsEmpty()) citation.Year = CString(std::wstring_view(year));
}

// The library of a row among those open, or null when it was closed meanwhile.
template <class Libraries>
auto WordLinkLibraryOf(const Libraries& libraries, const std::string& path)
    -> decltype(libraries.front().get()) {
  // The returned pointer is borrowed from the list passed in and is valid only while that list
  // lives.
  for (const auto& library : libraries)
    if (library->path == path) return library.get();
  return nullptr;
}

}  // namespace

CWordLinkServer::CWordLinkServer(CRequest& request) : m_request(request) {}

CWordLinkServer::~CWordLinkServer() = default;

// Builds a fresh list at each call, so libraries opened or closed between two requests are taken
// into account. Entries that can't be fetched, are not a CDatabase, show the trash or give no path
// are left out; without a callback the list is empty.
std::vector<std::shared_ptr<const CWordLinkServer::Library>> CWordLinkServer::OpenLibraries() {
  std::vector<std::shared_ptr<const Library>> libraries;
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return libraries;
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  if (ui->GetOpenDatabases(list.Out()) != 0 || !list) return libraries;
  for (std::int32_t i = 0; i < list->GetCount(); ++i) {
    auto library = std::make_shared<Library>();
    if (list->GetDatabaseAt(i, library->database.Out()) != 0 || !library->database) continue;
    // The store pointer is borrowed from the database held in the same entry, so the two have to
    // be kept together.
    library->store = dynamic_cast<CDatabase*>(library->database.get());
    if (library->store == nullptr || library->store->IsTrashView()) continue;
    Ovalith::CBasePtr<HVServices::IString> path;
    if (library->database->GetPath(path.Out()) != 0 || !path) continue;
    library->path = path->c_str();
    libraries.push_back(std::move(library));
  }
  return libraries;
}

bool CWordLinkServer::CanService() {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  return ui != nullptr && ui->CanService();
}

std::vector<CString> CWordLinkServer::GetLibList() {
  std::vector<CString> names;
  for (const auto& library : OpenLibraries()) {
    names.emplace_back(std::wstring_view(pf::utf8ToWideReplacing(library->path)));
  }
  return names;
}

CString CWordLinkServer::GetDefaultLibraryFolder() {
  return CString();
}

void CWordLinkServer::OpenLibrary(const CString& path) {
  // The library is borrowed: its window holds it.
  if (Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request)) (void)ui->OpenLibrary(path);
}

WT::Citation CWordLinkServer::CitationOf(const Library& library,
                                         const OZ::Store::RecordData& record) {
  return CitationFor(m_request, *library.store, record);
}

// Needs no server object, so CCitationInsertion can use it too. The citation carries the first
// author, the year and the record number as text, and the full record as XML in MDL. A missing
// store or type service only leaves that part of the identity unset.
WT::Citation CWordLinkServer::CitationFor(CRequest& request, CDatabase& database,
                                          const OZ::Store::RecordData& record) {
  WT::Citation citation;
  citation.Author = CString(std::wstring_view(WordLinkFirstAuthor(record)));
  citation.Year = CString(std::wstring_view(WordLinkFieldText(record, HVServices::Fields::kYear)));
  citation.RecNum = CString(std::wstring_view(std::to_wstring(record.recno)));
  OZ::Store::RecordXml::Identity identity;
  identity.recno = record.recno;
  OZ::Store::Library* store = nullptr;
  // The library's uuid goes into the XML with the record number; ImportCitations compares a
  // record's key with the same uuid to see whether the record is already at home there.
  if (database.Store(store) == 0 && store) identity.libraryId = store->uuid();
  auto* types = dynamic_cast<CReferenceTypeService*>(
      request.GetExtension(HVServices::ExtensionID::kReferenceType));
  if (types) {
    if (const OZ::Store::RefTypeEntry* type = types->Table()->byId(record.refType))
      identity.typeName = type->name;
  }
  citation.MDL = CString(
      std::wstring_view(pf::utf8ToWideReplacing(OZ::Store::RecordXml::write(record, identity))));
  return citation;
}

// Splits the text into words, finds in each open library the records that match all of them, and
// stores the rows as a new set. Returns the set's handle, or nothing when the input is refused or
// no row is found, so an empty set is never stored.
std::optional<std::uint64_t> CWordLinkServer::SearchLibrary(const WT::SearchSpec& search,
                                                            std::int32_t /*sinkID*/) {
  // Kind 0 finds references, 1 the references' figures; an overlong text is refused
  // before any work.
  if ((search.Kind != 0 && search.Kind != 1) ||
      static_cast<std::size_t>(search.Text.GetLength()) > kMaxWordLinkQueryChars)
    return std::nullopt;
  std::vector<std::wstring> words;
  std::wstring word;
  // The added space ends the last word, which would otherwise never reach the list.
  for (wchar_t c : std::wstring(search.Text.View()) + L' ') {
    if (!std::iswspace(static_cast<wint_t>(c))) {
      word += c;
    } else if (!word.empty()) {
      // A repeated word would only run the same query again.
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
      word.clear();
    }
  }
  // A blank text has no words and is refused here, so the loop below always has a first word to
  // start from.
  if (words.empty() || words.size() > kMaxWordLinkQueryWords) return std::nullopt;

  std::vector<Row> rows;
  for (const auto& library : OpenLibraries()) {
    // Every word must match some field of the record.
    std::vector<RecNo> found;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::vector<RecNo> these = WordLinkSearch(*library->database, *library->store,
                                                WordLinkQuery("Any Field", "CONTAINS", words[i]));
      // set_intersection needs both lists sorted. The first word's list is sorted too, since it
      // becomes the left side for the second word.
      std::sort(these.begin(), these.end());
      if (i == 0) {
        found = std::move(these);
      } else {
        std::vector<RecNo> both;
        std::set_intersection(found.begin(), found.end(), these.begin(), these.end(),
                              std::back_inserter(both));
        found = std::move(both);
      }
      // No later word can bring a record back, so the remaining queries are skipped.
      if (found.empty()) break;
    }
    // The intersection keeps repeats that occur in both lists. The list is still sorted here,
    // which unique needs to remove them all.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // One shared path for all rows of this library, so a large result doesn't hold a copy of the
    // text in each row.
    auto path = std::make_shared<const std::string>(library->path);
    OZ::Store::Library* store = nullptr;
    // Only a figure search reads from the store here, so only that kind skips a library whose
    // store can't be reached.
    if (search.Kind == 1 && (library->store->Store(store) != 0 || !store)) continue;
    for (RecNo recno : found) {
      // For figures, a record stays only when its figure field holds more than white space.
      // Whether the file itself can be handed out is decided later, in GetFigure.
      if (search.Kind == 1) {
        OZ::Store::StyledText figure;
        if (!store->records().readField(recno, HVServices::Fields::kFigure, figure).isOk() ||
            WordLinkTrimmed(figure.text()).empty())
          continue;
      }
      rows.push_back(Row{path, recno});
    }
  }
  if (rows.empty()) return std::nullopt;
  // Rows of two libraries may share a record number; those are named by their place.
  std::map<RecNo, int> numbers;
  for (const Row& row : rows)
    ++numbers[row.recno];
  // With rows for record 12 of one library and records 7 and 12 of another, the ids are
  // 0x80000000, 7 and 0x80000002. Place ids have the top bit set and plain numbers stay below it,
  // so the two kinds can't collide within a set.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    const bool plain = numbers[row.recno] == 1 && row.recno > 0 && row.recno < kWordLinkPlaceId;
    row.id = plain ? static_cast<std::uint32_t>(row.recno)
                   : kWordLinkPlaceId | static_cast<std::uint32_t>(i);
  }
  // Makes room before the insertion, so at most kMaxRecordSets sets are kept. That limit has to
  // stay above zero, or erase would run on an empty container. A handle whose set was dropped is
  // treated like an unknown one.
  while (m_sets.size() >= kMaxRecordSets)
    m_sets.erase(m_sets.begin());
  const std::uint64_t id = m_nextSet++;
  m_sets.emplace(id, std::move(rows));
  return id;
}

// An unknown or released handle counts as an empty set.
std::int32_t CWordLinkServer::GetCount(std::uint64_t set) {
  auto it = m_sets.find(set);
  return it == m_sets.end() ? 0 : static_cast<std::int32_t>(it->second.size());
}

// The shared pointer keeps the entry alive after the temporary list of open libraries is gone.
// Null means that the library is no longer open.
std::shared_ptr<const CWordLinkServer::Library> CWordLinkServer::LibraryAt(
    const std::string& path) {
  for (auto& library : OpenLibraries())
    if (library->path == path) return library;
  return nullptr;
}

// Maps record numbers to the name of one custom group each. A failure to list or sort the groups
// gives an empty map, and a single unreadable group is passed over.
CWordLinkServer::Categories CWordLinkServer::CategoriesOf(const Library& library) {
  Categories categories;
  OZ::Store::Library* store = nullptr;
  if (library.store->Store(store) != 0 || !store) return categories;
  OZ::Groups::GroupStore groups(*store);
  std::vector<std::int64_t> ids;
  if (!groups.ids(kWordLinkCustomGroup, ids).isOk() || !groups.sortByName(ids, false).isOk())
    return categories;
  for (std::int64_t id : ids) {
    OZ::Groups::GroupInfo info;
    std::vector<RecNo> members;
    if (!groups.info(id, info).isOk() ||
        !groups.members(id, OZ::Store::RecordScope::Library, members).isOk())
      continue;
    const std::wstring name = TextCodec::toWide(info.name);
    for (RecNo recno : members)
      categories.emplace(recno, name);  // the first group by name keeps the record
  }
  return categories;
}

// Groups are read once per library and request, however many rows the library has. The cache is
// keyed by address, so it must not outlive the list of libraries those addresses come from; its
// users create both as locals of the same call.
const CWordLinkServer::Categories* CWordLinkServer::CachedCategories(CategoryCache& cache,
                                                                     const Library* library) {
  if (library == nullptr) return nullptr;
  auto found = cache.find(library);
  if (found == cache.end()) found = cache.emplace(library, CategoriesOf(*library)).first;
  return &found->second;
}

// Builds the display row from the record as it is now. Categories may be null, which leaves the
// fifth column empty; callers that don't need that column use this to avoid reading the groups.
WT::RecordSetRow CWordLinkServer::RowOf(const Row& row, const Library* library,
                                        const Categories* categories) {
  WT::RecordSetRow out;
  out.id = WT::RecordID(row.id);
  OZ::Store::RecordData record;
  // The row comes back with its id and empty columns instead of being dropped, so the number and
  // places of the rows still agree with GetCount.
  if (library == nullptr || !WordLinkRead(*library->store, row.recno, record)) return out;
  // Author, year, title, reference type, category. Retraction notices are not kept by
  // the store: no row is marked retracted.
  std::wstring authors;
  for (wchar_t c : WordLinkFieldText(record, HVServices::Fields::kAuthor)) {
    if (c == L'\n' && !authors.empty() && authors.back() == L'\r') continue;
    if (c == L'\r' || c == L'\n')
      authors += L"; ";
    else
      authors += c;
  }
  out.Columns[0] = CString(std::wstring_view(authors));
  out.Columns[1] = CString(std::wstring_view(WordLinkFieldText(record, HVServices::Fields::kYear)));
  out.Columns[2] =
      CString(std::wstring_view(WordLinkFieldText(record, HVServices::Fields::kTitle)));
  auto* types = dynamic_cast<CReferenceTypeService*>(
      m_request.GetExtension(HVServices::ExtensionID::kReferenceType));
  if (types) {
    if (const OZ::Store::RefTypeEntry* type = types->Table()->byId(record.refType))
      out.Columns[3] = CString(std::wstring_view(TextCodec::toWide(type->name)));
  }
  if (categories != nullptr) {
    if (auto it = categories->find(row.recno); it != categories->end())
      out.Columns[4] = CString(std::wstring_view(it->second));
  }
  return out;
}

// Both ends are inclusive and the last one is cut to the set: 0 to 49 in a set of 30 rows returns
// rows 0 to 29. A reversed range, a negative start or an unknown set returns nothing.
std::vector<WT::RecordSetRow> CWordLinkServer::GetRange(std::uint64_t set, std::int32_t first,
                                                        std::int32_t last) {
  std::vector<WT::RecordSetRow> out;
  auto it = m_sets.find(set);
  if (it == m_sets.end() || first < 0 || last < first) return out;
  // The cast comes before the addition, so the largest 32-bit value of last doesn't overflow.
  const std::size_t end = std::min(it->second.size(), static_cast<std::size_t>(last) + 1);
  const auto libraries = OpenLibraries();
  CategoryCache categories;
  for (std::size_t i = static_cast<std::size_t>(first); i < end; ++i) {
    const Library* library = WordLinkLibraryOf(libraries, *it->second[i].library);
    const Categories* these = CachedCategories(categories, library);
    out.push_back(RowOf(it->second[i], library, these));
  }
  return out;
}

// Orders the stored rows themselves, so later ranges and finds follow the new order. The ids are
// not renewed: one made from a row's place keeps its first value, which is why FindRow searches by
// id and doesn't index.
void CWordLinkServer::Sort(std::uint64_t set, std::int16_t column, bool ascending) {
  auto it = m_sets.find(set);
  if (it == m_sets.end() || column < 0 || column >= 5) return;
  std::vector<std::pair<std::wstring, Row>> keyed;
  keyed.reserve(it->second.size());
  const auto libraries = OpenLibraries();
  CategoryCache categories;
  // Each key is computed once here, since building it reads the record; doing so inside the
  // comparison would repeat the reads many times. The key has to be taken before the row is moved
  // away.
  for (Row& row : it->second) {
    const Library* library = WordLinkLibraryOf(libraries, *row.library);
    const Categories* these = column == 4 ? CachedCategories(categories, library) : nullptr;
    std::wstring key(RowOf(row, library, these).Columns[column].View());
    keyed.emplace_back(std::move(key), std::move(row));
  }
  std::unique_ptr<icu::Collator> collator = pf::makeCollator(icu::Locale::getDefault(), {});
  // Compares by the default locale's rules, and by plain character values when there is no
  // collator or the collation gives no order.
  auto less = [&](const std::wstring& a, const std::wstring& b) {
    if (collator) {
      if (auto order = pf::collate(*collator, a, b)) return *order < 0;
    }
    return a < b;
  };
  // Descending order swaps the arguments instead of reversing the result, so rows with equal keys
  // keep their earlier order both ways. Sorting by year and then by author therefore leaves each
  // author's rows in year order.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return ascending ? less(a.first, b.first) : less(b.first, a.first);
  });
  it->second.clear();
  for (auto& [key, row] : keyed)
    it->second.push_back(std::move(row));
}

// The pointer leads into the stored set and is valid only until that set is sorted, released or
// dropped for a newer one.
const CWordLinkServer::Row* CWordLinkServer::FindRow(std::uint64_t set, WT::RecordID id) const {
  auto it = m_sets.find(set);
  if (it == m_sets.end()) return nullptr;
  for (const Row& row : it->second)
    if (row.id == id.number) return &row;
  return nullptr;
}

// The record is read again at this moment, so edits made after the search are in the citation.
// Nothing is returned when the row, its library or the record is gone.
std::optional<WT::Citation> CWordLinkServer::GetCitation(std::uint64_t set, WT::RecordID id) {
  const Row* row = FindRow(set, id);
  const auto library = row != nullptr ? LibraryAt(*row->library) : nullptr;
  OZ::Store::RecordData record;
  if (library == nullptr || !WordLinkRead(*library->store, row->recno, record)) return std::nullopt;
  return CitationOf(*library, record);
}

// Answered from the stored row alone, so the path is given even when the library has been closed
// since the search.
CString CWordLinkServer::GetDatabase(std::uint64_t set, WT::RecordID id) {
  const Row* row = FindRow(set, id);
  if (row == nullptr) return CString();
  return CString(std::wstring_view(pf::utf8ToWideReplacing(*row->library)));
}

std::vector<CStyledString> CWordLinkServer::GetPreview(std::uint64_t set, WT::RecordID id) {
  const Row* row = FindRow(set, id);
  const auto library = row != nullptr ? LibraryAt(*row->library) : nullptr;
  OZ::Store::RecordData record;
  if (library == nullptr || !WordLinkRead(*library->store, row->recno, record)) return {};
  return Preview(record);
}

// Gives the image's path, the styled caption and an XML element that repeats both as plain text. A
// missing caption is no failure: the figure then goes out with an empty one.
std::optional<WT::Figure> CWordLinkServer::GetFigure(std::uint64_t set, WT::RecordID id) {
  const Row* row = FindRow(set, id);
  const auto library = row != nullptr ? LibraryAt(*row->library) : nullptr;
  OZ::Store::RecordData record;
  OZ::Store::Library* store = nullptr;
  if (library == nullptr || !WordLinkRead(*library->store, row->recno, record) ||
      library->store->Store(store) != 0 || !store)
    return std::nullopt;
  // Only a file inside the library's data folder is handed out.
  const std::filesystem::path image = AttachmentPaths::FigureTarget(
      WordLinkTrimmed(WordLinkFieldText(record, HVServices::Fields::kFigure)), store->dataFolder());
  if (image.empty()) return std::nullopt;
  WT::Figure figure;
  figure.Image = CString(std::wstring_view(pf::utf8ToWideReplacing(image.string())));
  auto caption = record.fields.find(HVServices::Fields::kCaption);
  if (caption != record.fields.end())
    figure.Caption = OZ::Format::FormatRecord::ToStyled(caption->second);
  // Path and caption stand inside attributes, so quotes and angle brackets in them have to be
  // escaped, or the element would break.
  const std::string xml = "<FIGURE IMAGE=\"" + pf::xmlEscaped(image.string()) + "\" CAPTION=\"" +
                          pf::xmlEscaped(pf::wideToUtf8Replacing(figure.Caption.text)) + "\"/>";
  figure.FigureXML = CString(std::wstring_view(pf::utf8ToWideReplacing(xml)));
  figure.Kind = WT::kFigure;
  return figure;
}

void CWordLinkServer::ReleaseRecordSet(std::uint64_t set) {
  m_sets.erase(set);
}

// Finds the records a citation may mean, in two stages: by record number in each open library,
// then by first author and year. Several results mean an ambiguous citation; callers that need one
// record have to check the size.
std::vector<CWordLinkServer::Match> CWordLinkServer::Candidates(const WT::Citation& citation) {
  std::vector<Match> matches;
  const std::wstring author = pf::lowercased(WordLinkTrimmed(citation.Author.View()));
  const std::wstring year = WordLinkTrimmed(citation.Year.View());
  auto authorAgrees = [&](const OZ::Store::RecordData& record) {
    // An empty author agrees with each record, so a bare number like "#12" is enough in the first
    // stage. Otherwise the family names must be equal apart from case.
    return author.empty() || pf::lowercased(WordLinkFirstAuthor(record)) == author;
  };
  const auto libraries = OpenLibraries();
  const std::wstring number = WordLinkTrimmed(citation.RecNum.View());
  // At most nine digits are accepted, so the conversion can't overflow and the number fits 32
  // bits. Other text skips this stage and goes on to the author.
  if (!number.empty() && number.size() <= 9 &&
      std::all_of(number.begin(), number.end(),
                  [](wchar_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; })) {
    const RecNo recno = std::stoll(number);
    for (const auto& library : libraries) {
      Match match{library, {}};
      if (WordLinkRead(*library->store, recno, match.record) && authorAgrees(match.record))
        matches.push_back(std::move(match));
    }
    // A match by number ends the search without looking at the year, so a year corrected in the
    // library doesn't break the citation.
    if (!matches.empty()) return matches;
  }
  // No number, or none that agrees: the first author and the year decide.
  if (author.empty()) return matches;
  for (const auto& library : libraries) {
    // The query is wider than needed: CONTAINS can also find "Leeds" for "Lee", or a record where
    // Lee is the second author. The checks in the loop keep only records whose first author is
    // exactly Lee.
    for (RecNo recno : WordLinkSearch(*library->database, *library->store,
                                      WordLinkQuery("Author", "CONTAINS", author))) {
      Match match{library, {}};
      if (!WordLinkRead(*library->store, recno, match.record) || !authorAgrees(match.record))
        continue;
      // An empty year in the citation accepts any year; one that is given must equal the record's
      // as text.
      if (!year.empty() &&
          WordLinkTrimmed(WordLinkFieldText(match.record, HVServices::Fields::kYear)) != year)
        continue;
      matches.push_back(std::move(match));
    }
  }
  return matches;
}

// Expects the text without its delimiters, since whatever follows the page marker becomes the
// pages. "Smith, 2004 #12@45-47" gives the pages "45-47", and the rest goes to
// WordLinkParseTemporary. A page marker without a number marker before it stays in the text.
WT::Citation CWordLinkServer::ParseTemporaryCitation(std::wstring_view text) {
  WT::Citation citation;
  std::wstring body(text);
  // Cited pages follow the record number's marker: "#12@45-47".
  if (const std::size_t hash = body.rfind(L'#'); hash != std::wstring::npos) {
    if (const std::size_t at = body.find(L'@', hash); at != std::wstring::npos) {
      citation.Pages =
          CString(std::wstring_view(WordLinkTrimmed(std::wstring_view(body).substr(at + 1))));
      body.erase(at);
    }
  }
  WordLinkParseTemporary(body, citation);
  return citation;
}

// Splits the inside of a group into its citations with the same syntax class that the paper scan
// writes them with. Blank pieces are left out, so the result can be empty.
std::vector<WT::Citation> CWordLinkServer::CitationsOfGroup(const std::wstring& inside) {
  std::vector<WT::Citation> citations;
  const WT::UnformattedSpec syntax(false);
  CString one;
  // The counter advances for blank pieces too, so at most 250 pieces are looked at, whatever they
  // hold.
  for (int n = 0; syntax.ExtractCitSubString(one, inside.c_str(), n) && n < 250; ++n) {
    const std::wstring text = WordLinkTrimmed(one.View());
    if (!text.empty()) citations.push_back(ParseTemporaryCitation(text));
  }
  return citations;
}

// Returns all candidates, not just a single one, because the paper scan reports ambiguous
// citations with each of their records.
std::vector<std::pair<std::string, OZ::Store::RecNo>> CWordLinkServer::MatchCitation(
    const WT::Citation& citation) {
  std::vector<std::pair<std::string, OZ::Store::RecNo>> found;
  for (const Match& match : Candidates(citation))
    found.emplace_back(match.library->path, match.record.recno);
  return found;
}

// Formats groups that don't come from the add-in's document. They are flattened into one list for
// FormatBibliography, and the texts are then picked out again per group. An entry without a value
// tells the caller to leave that group as it stands. Exceptions from the formatting pass through.
CWordLinkServer::TextFormatting CWordLinkServer::FormatCitationGroups(
    const std::vector<std::vector<WT::Citation>>& groups, const std::wstring& style,
    int startingNumber) {
  TextFormatting formatted;
  WT::FormatSpec spec;
  spec.Style = CString(std::wstring_view(style));
  spec.StartingRefnum = startingNumber;
  std::vector<std::size_t> firstOf;
  for (const std::vector<WT::Citation>& group : groups) {
    // Remembers where each group begins in the flat list: groups of 2, 0 and 1 citations give 0, 2
    // and 2.
    firstOf.push_back(spec.Citations.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
      WT::FormattedCitation cite;
      cite.citation = group[i];
      // Marks every citation but a group's first as continuing the one before, which is what makes
      // FormatBibliography join them into one group.
      cite.Contiguous = i > 0 ? 1 : 0;
      spec.Citations.push_back(std::move(cite));
    }
  }
  const WT::FormatResult result = FormatBibliography(spec);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t first = firstOf[g];
    // The test for an empty group has to come first: its start index is that of the next group,
    // whose text it would otherwise take. The first citation is enough for the others, since all
    // citations of a group carry the whole group's text.
    if (groups[g].empty() || first >= result.Citations.size() ||
        result.Citations[first].DisplayText.IsEmpty())
      formatted.groups.emplace_back();
    else
      formatted.groups.emplace_back(result.Citations[first].DisplayText);
  }
  for (const WT::RefListItem& item : result.RefList)
    formatted.bibliography.push_back(item.Text);
  return formatted;
}

// Turns a typed citation into one that carries its record, from the open libraries or else from
// the document. The parts parsed from the text stay in the citation even when the answer is false.
bool CWordLinkServer::ResolveUnformatted(const CString& text, WT::Citation& citation,
                                         std::int32_t /*sinkID*/, bool /*flag*/) {
  if (static_cast<std::size_t>(text.GetLength()) > kMaxWordLinkQueryChars) return false;
  WordLinkParseTemporary(text.View(), citation);
  const std::vector<Match> matches = Candidates(citation);
  // None of the libraries holds it: a reference the document already cites with its
  // record (one from another library, or from a colleague) answers in their place.
  if (matches.empty()) return ResolveFromDocument(citation);
  // Only one record may answer: an ambiguous or unknown citation stays as typed.
  if (matches.size() != 1) return false;
  const WT::Citation found = CitationOf(*matches.front().library, matches.front().record);
  citation.Author = found.Author;
  citation.Year = found.Year;
  citation.RecNum = found.RecNum;
  // The id text belongs to whatever the citation held before; the record now comes from a library,
  // so it is cleared.
  citation.IDText = CString();
  citation.MDL = found.MDL;
  return true;
}

// Looks through the document's own citations for one that agrees and already carries its record,
// and copies it. Without a current document, or with neither a number nor an author to go by,
// there is no answer.
bool CWordLinkServer::ResolveFromDocument(WT::Citation& citation) {
  WT::Link::IDocumentSink* document = CurrentDocument();
  if (document == nullptr) return false;
  const std::optional<std::vector<WT::Citation>> cited = document->GetCitations();
  if (!cited || cited->size() > kMaxWordLinkDocumentCitations) return false;
  const std::wstring number = WordLinkTrimmed(citation.RecNum.View());
  const std::wstring author = pf::lowercased(WordLinkTrimmed(citation.Author.View()));
  const std::wstring year = WordLinkTrimmed(citation.Year.View());
  if (number.empty() && author.empty()) return false;
  const WT::Citation* found = nullptr;
  for (const WT::Citation& c : *cited) {
    // Without record data the citation has nothing to give and is perhaps just as unresolved as
    // the one asked about.
    if (c.MDL.IsEmpty()) continue;
    // The same rule as in Candidates: a number decides together with an author if one is given,
    // and the year counts only when there is no number.
    const bool agrees =
        !number.empty()
            ? WordLinkTrimmed(c.RecNum.View()) == number &&
                  (author.empty() || pf::lowercased(WordLinkTrimmed(c.Author.View())) == author)
            : pf::lowercased(WordLinkTrimmed(c.Author.View())) == author &&
                  (year.empty() || WordLinkTrimmed(c.Year.View()) == year);
    if (!agrees) continue;
    // The same record cited twice is one answer; two records are ambiguous.
    if (found != nullptr && found->MDL != c.MDL) return false;
    found = &c;
  }
  if (found == nullptr) return false;
  citation.Author = found->Author;
  citation.Year = found->Year;
  citation.RecNum = found->RecNum;
  citation.IDText = found->IDText;
  citation.MDL = found->MDL;
  return true;
}

// Built at first use and then kept, so the server can be created without the database and type
// services. Throws when either of them is missing, and tries again at the next call.
FormatServices& CWordLinkServer::Formatter() {
  if (!m_formatter) {
    auto* database =
        dynamic_cast<CDatabaseService*>(m_request.GetService(HVServices::ServiceID::kDatabase));
    auto* types = dynamic_cast<CReferenceTypeService*>(
        m_request.GetExtension(HVServices::ExtensionID::kReferenceType));
    if (!database || !types) throw std::runtime_error("The formatter is not available.");
    m_formatter = std::make_unique<FormatServices>(m_request, *database, *types);
  }
  return *m_formatter;
}

// Formats all citations of a document and its reference list. The result has one entry per
// citation, in the order received, whether or not its record was found. Throws when there are too
// many citations, when the formatter is not available and when its job fails.
WT::FormatResult CWordLinkServer::FormatBibliography(const WT::FormatSpec& spec) {
  WT::FormatResult result;
  const std::size_t count = spec.Citations.size();
  if (count > kMaxWordLinkDocumentCitations)
    throw std::runtime_error("The document has too many citations to format.");
  // Each citation's record, or none when no open library holds exactly one; a
  // record cited again is looked up once.
  std::vector<std::optional<Match>> records(count);
  std::vector<std::string> keys(count);
  std::map<std::wstring, std::size_t> looked;
  for (std::size_t i = 0; i < count; ++i) {
    const WT::Citation& cite = spec.Citations[i].citation;
    // The line breaks keep the parts apart: without them, number "1" with year "2" and number "12"
    // alone would give the same key.
    std::wstring asked = std::wstring(cite.RecNum.View()) + L'\n' +
                         std::wstring(cite.Author.View()) + L'\n' + std::wstring(cite.Year.View());
    if (auto seen = looked.find(asked); seen != looked.end()) {
      records[i] = records[seen->second];
      keys[i] = keys[seen->second];
      continue;
    }
    // Noted before the search, so a citation without a single match is remembered as well; its
    // repeats copy the empty record and don't search again.
    looked.emplace(std::move(asked), i);
    std::vector<Match> matches = Candidates(cite);
    if (matches.size() != 1) continue;
    // The key joins the library's handle and the record number, so equal numbers in two libraries
    // stay apart. It has to be made before the match is moved away below.
    keys[i] = OZ::Store::RecordList::keyOf(
        {matches.front().library->store->Handle(), matches.front().record.recno});
    records[i] = std::move(matches.front());
  }

  // Groups as the add-in joins them: a citation that continues the one before,
  // outside notes, up to the group's limit; a note's citations are one note.
  OZ::Format::FormatRequest request;
  request.style = std::wstring(spec.Style.View());
  request.startingNumber = spec.StartingRefnum;
  request.bibliography = true;
  std::vector<std::size_t> groupOf(count, 0);
  std::vector<std::size_t> sizes;
  // Outside notes, citations with Contiguous 0, 1 and 0 make two groups, with groupOf 0, 0, 1 and
  // sizes 2, 1. In notes, a citation joins when it is marked as note text and the one before is in
  // the note with the same id.
  for (std::size_t i = 0; i < count; ++i) {
    const WT::FormattedCitation& cite = spec.Citations[i];
    const bool note = cite.Footnote != WT::kNotInNote || !cite.citation.Note.IsEmpty();
    bool joins = false;
    if (i > 0 && !sizes.empty() && sizes.back() < kMaxWordLinkGroupCitations) {
      const WT::FormattedCitation& before = spec.Citations[i - 1];
      if (note)
        joins = cite.Footnote == WT::kInNoteText && before.Footnote != WT::kNotInNote &&
                before.NoteID == cite.NoteID;
      else
        joins = cite.Contiguous != 0 && before.Footnote == WT::kNotInNote;
    }
    // The first citation of a group settles for all of it whether it is a note and whether it is
    // set as author and year.
    if (!joins) {
      OZ::Format::CitationRequest group;
      group.footnote = note;
      group.authorYear = cite.citation.AuthorYear != 0;
      request.citations.push_back(std::move(group));
      sizes.push_back(0);
    }
    // Set before the test for a record, so a citation that was not found still belongs to its
    // group, counts toward the limit and later shows the group's text.
    groupOf[i] = request.citations.size() - 1;
    ++sizes.back();
    if (!records[i]) continue;
    OZ::Format::CiteRequest one;
    one.key = keys[i];
    one.pages = std::wstring(cite.citation.Pages.View());
    one.prefix = std::wstring(cite.citation.Prefix.View());
    one.suffix = std::wstring(cite.citation.Suffix.View());
    one.excludeAuthor = cite.citation.ExcludeAuth != 0;
    one.excludeYear = cite.citation.ExcludeYear != 0;
    request.citations.back().cites.push_back(std::move(one));
  }
  // The writer's categories name their records by library and record number.
  if (spec.CategoriesEnabled != 0 && !spec.ReferenceGroups.empty()) {
    // The writer's categories use library uuid and record number, the formatter its own keys; this
    // map leads from one to the other. It holds only records found above, so a category can't
    // bring in a record that the document doesn't cite.
    std::map<std::pair<std::string, std::string>, std::string> formatterKeys;
    for (std::size_t i = 0; i < count; ++i) {
      if (!records[i]) continue;
      OZ::Store::Library* store = nullptr;
      if (records[i]->library->store->Store(store) != 0 || !store) continue;
      formatterKeys[{store->uuid(), std::to_string(records[i]->record.recno)}] = keys[i];
    }
    for (const WT::ReferenceGroup& group : spec.ReferenceGroups) {
      OZ::Format::BibliographyCategory category;
      category.heading = CStyledString(pf::utf8ToWideReplacing(group.heading).c_str());
      category.alignment = group.alignment;
      // Each entry can have several keys; the first that is known stands for it, and the break
      // keeps the record from being listed twice.
      for (const WT::RecordKeys& named : group.records)
        for (const WT::RecordKey& key : named)
          if (auto found = formatterKeys.find({key.dbID, key.key}); found != formatterKeys.end()) {
            category.keys.push_back(found->second);
            break;
          }
      // Added even when it has no keys, so that category numbers stay equal to the places in
      // ReferenceGroups, which are used as an index further down.
      request.categories.push_back(std::move(category));
    }
  }
  // A group of citations none of which was found is left to show its temporary text.
  std::vector<std::size_t> formattedIndex(request.citations.size(), SIZE_MAX);
  OZ::Format::FormatRequest sent = request;
  sent.citations.clear();
  for (std::size_t g = 0; g < request.citations.size(); ++g) {
    // With three groups of which the second has no record, the indexes are 0, SIZE_MAX and 1.
    // SIZE_MAX fails the range check below, so that group's display text stays empty.
    if (request.citations[g].cites.empty()) continue;
    formattedIndex[g] = sent.citations.size();
    sent.citations.push_back(request.citations[g]);
  }

  std::vector<OZ::Format::FormattedItem> items;
  std::string error;
  // The items are read back as one text per citation group sent, in order, followed by the
  // headings and entries of the reference list.
  OZ::Format::FormatJob job = Formatter().Job();
  if (!job.Run(sent, items, error)) throw std::runtime_error(error);

  for (std::size_t i = 0; i < count; ++i) {
    const WT::Citation& cite = spec.Citations[i].citation;
    WT::FormattedCitationResult entry;
    // Starts from what the document already holds, which is all that a citation without a single
    // match has. For a found record the library's present data replaces it, so edits there reach
    // the document.
    entry.Author = cite.Author;
    entry.Year = cite.Year;
    entry.RecNum = cite.RecNum;
    entry.IDText = cite.IDText;
    entry.RecordXML = cite.MDL;
    if (records[i]) {
      const WT::Citation found = CitationOf(*records[i]->library, records[i]->record);
      entry.Author = found.Author;
      entry.Year = found.Year;
      entry.RecNum = found.RecNum;
      entry.RecordXML = found.MDL;
      OZ::Store::Library* store = nullptr;
      if (records[i]->library->store->Store(store) == 0 && store) {
        const std::string& uuid = store->uuid();
        // A library is listed once, at its first record; later records only add their numbers
        // under its uuid.
        if (result.LibraryKeys.count(uuid) == 0) {
          result.LibrariesUsed.emplace_back(
              std::wstring_view(pf::utf8ToWideReplacing(records[i]->library->path)));
          result.LibraryKeys[uuid].name = records[i]->library->path;
        }
        result.LibraryKeys[uuid].recordIDs.insert(static_cast<int>(records[i]->record.recno));
      }
    }
    const std::size_t at = formattedIndex[groupOf[i]];
    if (at < items.size()) entry.DisplayText = items[at].text;
    result.Citations.push_back(std::move(entry));
  }
  const bool grouped = !request.categories.empty();
  // The start value has to differ from the first item's category, so that the first item opens a
  // run. Otherwise back() below would be called on an empty list.
  std::int32_t current = -2;
  for (std::size_t i = sent.citations.size(); i < items.size(); ++i) {
    // The writer's categories come back as runs of entries, each under its heading.
    if (grouped && items[i].category != current) {
      current = items[i].category;
      WT::GroupedRefListItem category;
      // A negative category is a run outside the writer's categories and gets no heading. The
      // others index ReferenceGroups, where the heading's kind and alignment are taken from.
      if (current >= 0) {
        const WT::ReferenceGroup& group = spec.ReferenceGroups[static_cast<std::size_t>(current)];
        WT::GroupedRefListHeading heading;
        heading.kind = group.kind;
        heading.Text = items[i].text;
        if (heading.Text.text.empty() || heading.Text.text.back() != L'\r') heading.Text += L'\r';
        heading.alignment = group.alignment;
        if (items[i].kind == OZ::Format::FormattedItem::Kind::kHeading)
          category.Headings.push_back(std::move(heading));
      }
      result.GroupedRefList.push_back(std::move(category));
    }
    // Headings have been dealt with above and must not enter the flat list or the reference
    // counts.
    if (items[i].kind != OZ::Format::FormattedItem::Kind::kBibliographyEntry) continue;
    if (grouped) {
      ++result.GroupedRefList.back().ReferenceCount;
      result.GroupedRefList.back().RefNumbers.push_back(static_cast<int>(items[i].number));
    }
    WT::RefListItem item;
    item.Text = items[i].text;
    // Each entry is a paragraph of its own: the add-in writes the entries one after another
    // and sets each one's spacing on the paragraph that holds its last character.
    if (item.Text.text.empty() || item.Text.text.back() != L'\r') item.Text += L'\r';
    // A style that hangs its entries hangs each paragraph of them: where each starts.
    if (items[i].hangingIndent) {
      const std::wstring& text = item.Text.text;
      // Offsets of the paragraph starts: "A\rB\r" gives 0 and 2. The final return starts no
      // paragraph, because the offset after it is the text's length.
      item.Indents.push_back(0);
      for (std::size_t at = text.find(L'\r'); at != std::wstring::npos && at + 1 < text.size();
           at = text.find(L'\r', at + 1))
        item.Indents.push_back(static_cast<int>(at + 1));
    }
    result.RefList.push_back(std::move(item));
  }
  return result;
}

// Gives alternating labels and values, beginning with the reference type. Works from the record
// alone, so it serves both a search row and a record sent as XML.
std::vector<CStyledString> CWordLinkServer::Preview(const OZ::Store::RecordData& record) {
  std::vector<CStyledString> lines;
  auto* types = dynamic_cast<CReferenceTypeService*>(
      m_request.GetExtension(HVServices::ExtensionID::kReferenceType));
  if (!types) return lines;
  // Held for the whole method, since type and layout point into this table.
  const std::shared_ptr<const OZ::Store::RefTypeTable> table = types->Table();
  const OZ::Store::RefTypeEntry* type = table->byId(record.refType);
  // A record of an unknown type is laid out with the generic type's fields, while its type name is
  // shown as empty. If the generic type is missing too, only the type lines are returned.
  const OZ::Store::RefTypeEntry* layout =
      type != nullptr ? type : table->byId(HVServices::RefTypes::kGeneric);
  lines.emplace_back(L"Reference Type");
  lines.emplace_back(type != nullptr ? TextCodec::toWide(type->name).c_str() : L"");
  if (!layout) return lines;
  for (const OZ::Store::RefTypeField& field : layout->fields) {
    auto it = record.fields.find(field.id);
    // Empty fields are left out together with their labels, which keeps the label and value pairs
    // in step.
    if (it == record.fields.end() || it->second.text().empty()) continue;
    std::string label = field.label.empty() ? table->fieldLabel(field.id) : field.label;
    lines.emplace_back(TextCodec::toWide(label).c_str());
    lines.push_back(OZ::Format::FormatRecord::ToStyled(it->second));
  }
  return lines;
}

// Reads the record from the text sent, so the preview works even when no open library holds it.
// Text that can't be read gives an empty preview.
std::vector<CStyledString> CWordLinkServer::GetRecordPreview(const CString& text) {
  // The add-in sends the cited record's XML.
  OZ::Store::RecordData record;
  if (text.IsEmpty() ||
      !OZ::Store::RecordXml::read(pf::wideToUtf8Replacing(text.View()), record).isOk())
    return {};
  return Preview(record);
}

void CWordLinkServer::OnApplicationChanged() {
  if (Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request)) {
    ui->OnPenwiseApplicationChanged();
  }
}

void CWordLinkServer::OnChangeSandboxedPrefs(const WT::HotKeys& keys) {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return;
  // The order of the five bindings is their meaning for the callback, so they have to be passed on
  // in the order of the keys received.
  Refloom::IUIServicesCallback::KeyboardBinding b[5];
  for (std::size_t i = 0; i < 5; ++i) {
    b[i].character = keys.keys[i].key;
    b[i].modifiers = keys.keys[i].modifiers;
  }
  ui->UpdatePenwiseKeyboardBindings(b[0], b[1], b[2], b[3], b[4]);
}

// Finds the first row, from the given one on, whose column begins with the text, regardless of
// case. It returns the row's place in the set, or -1. Looking for "smi" from row 3 returns 5 when
// row 5 is the first to show "Smith".
std::int32_t CWordLinkServer::Find(std::uint64_t set, std::int32_t row, std::int32_t column,
                                   const CString& text) {
  auto it = m_sets.find(set);
  if (it == m_sets.end() || row < 0 || column < 0 || column >= 5 ||
      static_cast<std::size_t>(text.GetLength()) > kMaxWordLinkQueryChars)
    return -1;
  const std::wstring wanted = pf::lowercased(std::wstring(text.View()));
  const auto libraries = OpenLibraries();
  CategoryCache categories;
  for (std::size_t i = static_cast<std::size_t>(row); i < it->second.size(); ++i) {
    const Library* library = WordLinkLibraryOf(libraries, *it->second[i].library);
    // Groups are read only when the category column is searched; for the others that work would be
    // wasted.
    const Categories* these = column == 4 ? CachedCategories(categories, library) : nullptr;
    const std::wstring shown =
        pf::lowercased(std::wstring(RowOf(it->second[i], library, these).Columns[column].View()));
    // An empty text is the beginning of each row, so the first row looked at answers.
    if (shown.compare(0, wanted.size(), wanted) == 0) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Opens the record of each citation that has exactly one match. The limit applies to the citations
// looked at, so skipped ones use it up as well.
void CWordLinkServer::EditRefs(const std::vector<WT::Citation>& citations) {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return;
  const std::size_t count = std::min(citations.size(), kMaxEditedRecords);
  for (std::size_t i = 0; i < count; ++i) {
    // A citation no open library answers for alone has no record to open.
    const std::vector<Match> matches = Candidates(citations[i]);
    if (matches.size() != 1) continue;
    const std::string key = OZ::Store::RecordList::keyOf(
        {matches.front().library->store->Handle(), matches.front().record.recno});
    ui->OpenRecord(key.c_str());
  }
}

// Turns the selection into citations in its own order. Records that are in the trash, can't be
// read or belong to a library no longer open are left out, so there may be fewer citations than
// selected records.
std::vector<WT::Citation> CWordLinkServer::GetSelectedRefs() {
  std::vector<WT::Citation> citations;
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return citations;
  Ovalith::CBasePtr<HVServices::IRecordList> selected;
  // The result code is not used; whether a list came back decides.
  ui->GetSelectedRecords(selected.Out());
  if (!selected) return citations;
  const auto libraries = OpenLibraries();
  const std::int64_t count = std::min(selected->GetCount(), kMaxWordLinkSelectedRecords);
  for (std::int64_t i = 0; i < count; ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    OZ::Store::RecordRef ref;
    if (selected->GetRecordKey(i, key.Out()) != 0 || !key ||
        !OZ::Store::RecordList::parseKey(key->c_str(), ref))
      continue;
    for (const auto& library : libraries) {
      OZ::Store::RecordData record;
      // The handle in the key tells which open library the record is from. It is compared first,
      // because the same number may exist in several libraries.
      if (library->store->Handle() != ref.db || !WordLinkRead(*library->store, ref.recno, record))
        continue;
      citations.push_back(CitationOf(*library, record));
      break;
    }
  }
  return citations;
}

void CWordLinkServer::Help(std::int32_t topic) {
  if (Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request)) ui->Help(topic);
}

// Empty and overlong names are refused here, before the callback is asked.
bool CWordLinkServer::ValidateStyle(const CString& name) {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr || name.IsEmpty() ||
      static_cast<std::size_t>(name.GetLength()) > kMaxWordLinkQueryChars)
    return false;
  return ui->ValidateStyle(pf::wideToUtf8Replacing(name.View()).c_str());
}

bool CWordLinkServer::ValidateDelimiterPrefs(const CString& open, const CString& close) {
  const std::wstring a = WordLinkTrimmed(open.View());
  const std::wstring b = WordLinkTrimmed(close.View());
  // Both present, different, short, and without line ends: the text parser scans for them.
  auto usable = [](const CString& text, const std::wstring& trimmed) {
    // Emptiness is judged on the trimmed text, but the length on the text as given, so blanks
    // around a delimiter count toward the 16 characters.
    return !trimmed.empty() && text.GetLength() <= kMaxWordLinkDelimiterChars &&
           std::wstring(text.View()).find_first_of(L"\r\n") == std::wstring::npos;
  };
  return usable(open, a) && usable(close, b) && open != close;
}

// Stores both texts without checking them; ValidateDelimiterPrefs has to be asked first. The paper
// scan reads the same preferences at each scan and each formatting, so a change takes effect with
// the next one.
void CWordLinkServer::SetDelimiterPrefs(const CString& open, const CString& close) {
  Common::Preferences::strOpenExpr = std::wstring(open.View());
  Common::Preferences::strCloseExpr = std::wstring(close.View());
}

// Names and categories are parallel lists: the entry at one place in both belongs to the same
// style. If the callback reports failure, all parts are empty.
WT::Link::ILinkServer::StyleList CWordLinkServer::GetFullStyleList() {
  StyleList styles;
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return styles;
  Ovalith::CBasePtr<HVServices::IString> folder;
  Ovalith::CBasePtr<HVServices::IStringList> names, texts;
  if (!ui->GetStyleList(folder.Out(), names.Out(), texts.Out())) return styles;
  auto wide = [](const char* utf8) {
    return CString(std::wstring_view(pf::utf8ToWideReplacing(utf8 ? utf8 : "")));
  };
  if (folder) styles.folder = wide(folder->c_str());
  const std::uint32_t count = names ? names->size() : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A name without a category text still gets an empty one, since skipping it would shift the
    // categories of the styles after it.
    styles.names.push_back(wide(names->item(static_cast<std::int32_t>(i))));
    styles.categories.push_back(
        texts && i < texts->size() ? wide(texts->item(static_cast<std::int32_t>(i))) : CString());
  }
  return styles;
}

void CWordLinkServer::AddStyleToFavorites(const CString& name) {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr || name.IsEmpty() ||
      static_cast<std::size_t>(name.GetLength()) > kMaxWordLinkQueryChars)
    return;
  ui->AddStyleToFavorites(pf::wideToUtf8Replacing(name.View()).c_str());
}

// Brings the records of the citations sent into one library and reports what they became there.
// Records the library already holds are reused, the others copied. The result is written only
// after the import succeeded, so an answer of false leaves it as it was.
bool CWordLinkServer::ImportCitations(std::int32_t mode, const CString& path,
                                      const std::vector<WT::Citation>& citations,
                                      WT::ImportResult& result) {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr || path.IsEmpty() || citations.size() > kMaxWordLinkImportedRecords)
    return false;
  const std::string wanted = pf::wideToUtf8Replacing(path.View());
  // 1 a new library at the path, 2 one of the open libraries, 3 a library file: opened
  // in a window of its own, which keeps it open.
  std::shared_ptr<const Library> target;
  if (mode == 1) {
    if (ui->CreateLibrary(std::wstring(path.View()).c_str()) == nullptr) return false;
  } else if (mode == 3) {
    if (ui->OpenLibrary(std::wstring(path.View()).c_str()) == nullptr) return false;
  } else if (mode != 2) {
    return false;
  }
  // All three modes come together here: a library just created or opened must also appear among
  // the open ones. Equal files count as well as equal paths, so a path through a link finds its
  // library. The error code keeps a missing file from throwing.
  for (const auto& library : OpenLibraries()) {
    std::error_code ec;
    if (library->path == wanted || std::filesystem::equivalent(library->path, wanted, ec)) {
      target = library;
      break;
    }
  }
  OZ::Store::Library* store = nullptr;
  // Checked before any record is read, so a library that can't be written to is refused even when
  // there would be nothing to copy.
  if (!target || target->store->Store(store) != 0 || !store || !store->requireWritable().isOk())
    return false;

  // A citation of a record this library already holds keeps that record; the others'
  // records are copied, all in one transaction.
  std::set<RecNo> recordIDs;
  std::vector<OZ::Store::RecordData> records;
  std::vector<std::size_t> copiedFor;  // the citation each copied record came from
  for (std::size_t i = 0; i < citations.size(); ++i) {
    const WT::Citation& citation = citations[i];
    if (citation.MDL.IsEmpty()) continue;
    OZ::Store::RecordData record;
    if (!OZ::Store::RecordXml::read(pf::wideToUtf8Replacing(citation.MDL.View()), record).isOk())
      continue;
    // The record's own key names its library and number there.
    const std::string& number = record.foreignKey.key;
    // Only a key with this library's uuid can name a record here; the same number from another
    // library means a different record. The nine digits keep the conversion in range.
    if (record.foreignKey.dbId == store->uuid() && !number.empty() && number.size() <= 9 &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      OZ::Store::RecordData existing;
      // A record deleted or moved to the trash since it was cited fails this read and is copied as
      // a new one.
      if (WordLinkRead(*target->store, std::stoll(number), existing)) {
        recordIDs.insert(existing.recno);
        continue;
      }
    }
    // The number came from the other library and may belong to a different record in this one.
    record.recno = 0;
    records.push_back(std::move(record));
    copiedFor.push_back(i);
  }
  // The numbers in created are taken to be in the order of the records, since the loop below pairs
  // them by place with copiedFor.
  std::vector<RecNo> created;
  if (!records.empty() && !store->records().importRecords(records, &created).isOk()) return false;
  recordIDs.insert(created.begin(), created.end());

  // One text per citation sent: the record data of its copy in this library, which the
  // document's citation takes; empty where the citation keeps its own (no record, or one
  // this library already holds).
  result.Libraries.assign(citations.size(), CString());
  // For four citations where the first has no record, the second is already held and the others
  // are new, copiedFor is 2, 3. Only the last two texts are then filled. A copy that can't be read
  // back leaves its text empty.
  for (std::size_t k = 0; k < created.size() && k < copiedFor.size(); ++k) {
    OZ::Store::RecordData copy;
    if (WordLinkRead(*target->store, created[k], copy))
      result.Libraries[copiedFor[k]] = CitationOf(*target, copy).MDL;
  }
  // Covers the reused records as well as the copies, so the caller learns each record number that
  // the citations now stand for.
  WT::LibraryKeyItem& item = result.LibraryKeys[store->uuid()];
  item.name = target->path;
  for (RecNo recno : recordIDs)
    item.recordIDs.insert(static_cast<int>(recno));
  return true;
}

// Gives the whole reference type table as XML, or an empty text when the type service is missing.
CString CWordLinkServer::GetRefTypes() {
  auto* types = dynamic_cast<CReferenceTypeService*>(
      m_request.GetExtension(HVServices::ExtensionID::kReferenceType));
  if (!types) return CString();
  return CString(std::wstring_view(pf::utf8ToWideReplacing(types->Table()->toXml())));
}

// Loads the style and copies its figure and table settings into the add-in's layout, with
// yes-or-no settings as 1 or 0. False means a refused name or a style that could not be loaded;
// layout is then untouched. Formatter can throw when its services are missing.
bool CWordLinkServer::GetFigureLayout(const CString& style, WT::FigureLayoutSpec& layout) {
  if (style.IsEmpty() || static_cast<std::size_t>(style.GetLength()) > kMaxWordLinkQueryChars)
    return false;
  std::string error;
  const auto compiled = Formatter().Styles().Load(std::wstring(style.View()), error);
  if (!compiled) return false;
  const Ovalith::ImageFmtRec& f = compiled->Style().figuresAndTables;
  layout.NumberPeriod = f.periodAfterLabel ? 1 : 0;
  layout.EndWithPeriod = f.periodAfterCaption ? 1 : 0;
  layout.InlineBlankLines = f.separationFromText;
  layout.ListBlankLines = f.separationBetween;
  // The style keeps the page-break choice inverted to its name.
  layout.ListPageBreaks = f.noPageBreak ? 1 : 0;
  layout.FigurePlacement = f.figurePlacement;
  layout.FigureCaptionPosition = f.figureCaption;
  layout.FigureCaptionOwnLine = f.figureSeparateLines ? 1 : 0;
  layout.TablePlacement = f.tablePlacement;
  layout.TableCaptionPosition = f.tableCaption;
  layout.TableCaptionOwnLine = f.tableSeparateLines ? 1 : 0;
  return true;
}

// Registers the two extensions at once but leaves the event link to an init handler, so the server
// is not created and gets no events before the request runs its handlers.
void InstallWordLinkServices(CRequest& request) {
  request.AddService(HVServices::ExtensionID::kCitationInsertion,
                     std::make_unique<CCitationInsertion>(request));
  request.AddService(HVServices::ExtensionID::kPaperScan, std::make_unique<CPaperScan>(request));
  request.AddInitHandler([&request] {
    // Both objects are static because the installed handler uses them long after this function has
    // returned. They are created once and stay tied to the first request, which has to outlive
    // them. The server comes first, since the link refers to it, and is destroyed last.
    static CWordLinkServer server(request);
    static WT::Link::LinkServer link(server);
    // The event link delivers only events of processes of the same user.
    pf::ae::Manager::shared().installHandler(
        WT::Link::kEventClass, pf::ae::kTypeWildcard,
        [](const pf::ae::Event& event, pf::ae::Event& reply) { return link.Handle(event, reply); });
  });
}

}  // namespace ozcore
