#include "engine/src/services/word/CWordLinkServer.h"

#include <algorithm>
#include <cwctype>
#include <set>

#include "HVServices/FieldIds.h"
#include "HVServices/FlatQueryEscape.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IUIServicesCallback.h"
#include "engine/src/format/FormatRecord.h"
#include "engine/src/format/PersonName.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"
#include "engine/src/services/format/FormatServices.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/services/word/CCitationInsertion.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/Collation.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"
#include "pf/ae/Manager.h"
#include "wordaddin/link/LinkFormat.h"

namespace ozcore {

namespace {

using OZ::Store::RecNo;
using OZ::Store::TextCodec;

// What the add-in may ask for at once; longer texts and larger groups are refused.
constexpr std::size_t kMaxWordLinkQueryChars = 1024;
constexpr std::size_t kMaxWordLinkQueryWords = 16;
constexpr std::size_t kMaxWordLinkGroupCitations = 250;
constexpr std::size_t kMaxWordLinkDocumentCitations = 20000;
// A result row named by its place in the set rather than by its record number.
constexpr std::uint32_t kWordLinkPlaceId = 0x80000000u;

Refloom::IUIServicesCallback* WordLinkCallback(CRequest& request) {
  return request.UIServices().Callback();
}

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

std::wstring WordLinkFirstAuthor(const OZ::Store::RecordData& record) {
  const auto names = OZ::Format::ParseNames(WordLinkFieldText(record, HVServices::Fields::kAuthor));
  return names.empty() ? std::wstring() : names.front().family;
}

// The flat query of one term, in an "OZQuery" document: word and prefix
// matches through the index, a number also matching the record number.
std::string WordLinkQuery(const char* field, const char* comparison, std::wstring_view value) {
  const std::string escaped = pf::xmlEscaped(
      TextCodec::toUtf8(HVServices::FlatQuery::escape(value, HVServices::FlatQuery::Part::kValue)));
  return std::string(
             "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
             "<UseIndexes>1</UseIndexes><RecNumOptional>1</RecNumOptional><FlatQuery>('") +
         field + "' " + comparison + " [" + escaped + "])</FlatQuery></OZQuery>";
}

std::vector<RecNo> WordLinkSearch(HVServices::IDatabase& database, CDatabase& store,
                                  const std::string& query) {
  Ovalith::CBasePtr<HVServices::IRecordList> found;
  std::vector<RecNo> recnos;
  if (database.Search(query.c_str(), nullptr, found.Out()) != 0 || !found) return recnos;
  if (store.NumbersOf(found.get(), recnos) != 0) recnos.clear();
  return recnos;
}

bool WordLinkRead(CDatabase& store, RecNo recno, OZ::Store::RecordData& record) {
  OZ::Store::Library* library = nullptr;
  if (store.Store(library) != 0 || !library) return false;
  bool exists = false, trashed = false;
  if (!library->records().state(recno, exists, trashed).isOk() || !exists || trashed) return false;
  return library->records().read(recno, record).isOk();
}

// A temporary citation's parts where the add-in left them empty: "{Author, Year #12}".
void WordLinkParseTemporary(std::wstring_view text, WT::Citation& citation) {
  std::wstring body = WordLinkTrimmed(text);
  if (!body.empty() && body.front() == L'{') body.erase(0, 1);
  if (!body.empty() && body.back() == L'}') body.pop_back();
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
  for (const auto& library : libraries)
    if (library->path == path) return library.get();
  return nullptr;
}

}  // namespace

CWordLinkServer::CWordLinkServer(CRequest& request) : m_request(request) {}

CWordLinkServer::~CWordLinkServer() = default;

std::vector<std::shared_ptr<const CWordLinkServer::Library>> CWordLinkServer::OpenLibraries() {
  std::vector<std::shared_ptr<const Library>> libraries;
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return libraries;
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  if (ui->GetOpenDatabases(list.Out()) != 0 || !list) return libraries;
  for (std::int32_t i = 0; i < list->GetCount(); ++i) {
    auto library = std::make_shared<Library>();
    if (list->GetDatabaseAt(i, library->database.Out()) != 0 || !library->database) continue;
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

WT::Citation CWordLinkServer::CitationFor(CRequest& request, CDatabase& database,
                                          const OZ::Store::RecordData& record) {
  WT::Citation citation;
  citation.Author = CString(std::wstring_view(WordLinkFirstAuthor(record)));
  citation.Year = CString(std::wstring_view(WordLinkFieldText(record, HVServices::Fields::kYear)));
  citation.RecNum = CString(std::wstring_view(std::to_wstring(record.recno)));
  OZ::Store::RecordXml::Identity identity;
  identity.recno = record.recno;
  OZ::Store::Library* store = nullptr;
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

std::optional<std::uint64_t> CWordLinkServer::SearchLibrary(const WT::SearchSpec& search,
                                                            std::int32_t /*sinkID*/) {
  // Figures are not searched here; an overlong text is refused before any work.
  if (search.Kind != 0 ||
      static_cast<std::size_t>(search.Text.GetLength()) > kMaxWordLinkQueryChars)
    return std::nullopt;
  std::vector<std::wstring> words;
  std::wstring word;
  for (wchar_t c : std::wstring(search.Text.View()) + L' ') {
    if (!std::iswspace(static_cast<wint_t>(c))) {
      word += c;
    } else if (!word.empty()) {
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
      word.clear();
    }
  }
  if (words.empty() || words.size() > kMaxWordLinkQueryWords) return std::nullopt;

  std::vector<Row> rows;
  for (const auto& library : OpenLibraries()) {
    // Every word must match some field of the record.
    std::vector<RecNo> found;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::vector<RecNo> these = WordLinkSearch(*library->database, *library->store,
                                                WordLinkQuery("Any Field", "CONTAINS", words[i]));
      std::sort(these.begin(), these.end());
      if (i == 0) {
        found = std::move(these);
      } else {
        std::vector<RecNo> both;
        std::set_intersection(found.begin(), found.end(), these.begin(), these.end(),
                              std::back_inserter(both));
        found = std::move(both);
      }
      if (found.empty()) break;
    }
    found.erase(std::unique(found.begin(), found.end()), found.end());
    auto path = std::make_shared<const std::string>(library->path);
    for (RecNo recno : found)
      rows.push_back(Row{path, recno});
  }
  if (rows.empty()) return std::nullopt;
  // Rows of two libraries may share a record number; those are named by their place.
  std::map<RecNo, int> numbers;
  for (const Row& row : rows)
    ++numbers[row.recno];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    const bool plain = numbers[row.recno] == 1 && row.recno > 0 && row.recno < kWordLinkPlaceId;
    row.id = plain ? static_cast<std::uint32_t>(row.recno)
                   : kWordLinkPlaceId | static_cast<std::uint32_t>(i);
  }
  while (m_sets.size() >= kMaxRecordSets)
    m_sets.erase(m_sets.begin());
  const std::uint64_t id = m_nextSet++;
  m_sets.emplace(id, std::move(rows));
  return id;
}

std::int32_t CWordLinkServer::GetCount(std::uint64_t set) {
  auto it = m_sets.find(set);
  return it == m_sets.end() ? 0 : static_cast<std::int32_t>(it->second.size());
}

std::shared_ptr<const CWordLinkServer::Library> CWordLinkServer::LibraryAt(
    const std::string& path) {
  for (auto& library : OpenLibraries())
    if (library->path == path) return library;
  return nullptr;
}

WT::RecordSetRow CWordLinkServer::RowOf(const Row& row, const Library* library) {
  WT::RecordSetRow out;
  out.id = WT::RecordID(row.id);
  OZ::Store::RecordData record;
  if (library == nullptr || !WordLinkRead(*library->store, row.recno, record)) return out;
  // Author, year, title, reference type; no categories here.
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
  return out;
}

std::vector<WT::RecordSetRow> CWordLinkServer::GetRange(std::uint64_t set, std::int32_t first,
                                                        std::int32_t last) {
  std::vector<WT::RecordSetRow> out;
  auto it = m_sets.find(set);
  if (it == m_sets.end() || first < 0 || last < first) return out;
  const std::size_t end = std::min(it->second.size(), static_cast<std::size_t>(last) + 1);
  const auto libraries = OpenLibraries();
  for (std::size_t i = static_cast<std::size_t>(first); i < end; ++i)
    out.push_back(RowOf(it->second[i], WordLinkLibraryOf(libraries, *it->second[i].library)));
  return out;
}

void CWordLinkServer::Sort(std::uint64_t set, std::int16_t column, bool ascending) {
  auto it = m_sets.find(set);
  if (it == m_sets.end() || column < 0 || column >= 5) return;
  std::vector<std::pair<std::wstring, Row>> keyed;
  keyed.reserve(it->second.size());
  const auto libraries = OpenLibraries();
  for (Row& row : it->second) {
    std::wstring key(RowOf(row, WordLinkLibraryOf(libraries, *row.library)).Columns[column].View());
    keyed.emplace_back(std::move(key), std::move(row));
  }
  std::unique_ptr<icu::Collator> collator = pf::makeCollator(icu::Locale::getDefault(), {});
  auto less = [&](const std::wstring& a, const std::wstring& b) {
    if (collator) {
      if (auto order = pf::collate(*collator, a, b)) return *order < 0;
    }
    return a < b;
  };
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return ascending ? less(a.first, b.first) : less(b.first, a.first);
  });
  it->second.clear();
  for (auto& [key, row] : keyed)
    it->second.push_back(std::move(row));
}

const CWordLinkServer::Row* CWordLinkServer::FindRow(std::uint64_t set, WT::RecordID id) const {
  auto it = m_sets.find(set);
  if (it == m_sets.end()) return nullptr;
  for (const Row& row : it->second)
    if (row.id == id.number) return &row;
  return nullptr;
}

std::optional<WT::Citation> CWordLinkServer::GetCitation(std::uint64_t set, WT::RecordID id) {
  const Row* row = FindRow(set, id);
  const auto library = row != nullptr ? LibraryAt(*row->library) : nullptr;
  OZ::Store::RecordData record;
  if (library == nullptr || !WordLinkRead(*library->store, row->recno, record)) return std::nullopt;
  return CitationOf(*library, record);
}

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

void CWordLinkServer::ReleaseRecordSet(std::uint64_t set) {
  m_sets.erase(set);
}

std::vector<CWordLinkServer::Match> CWordLinkServer::Candidates(const WT::Citation& citation) {
  std::vector<Match> matches;
  const std::wstring author = pf::lowercased(WordLinkTrimmed(citation.Author.View()));
  const std::wstring year = WordLinkTrimmed(citation.Year.View());
  auto authorAgrees = [&](const OZ::Store::RecordData& record) {
    return author.empty() || pf::lowercased(WordLinkFirstAuthor(record)) == author;
  };
  const auto libraries = OpenLibraries();
  const std::wstring number = WordLinkTrimmed(citation.RecNum.View());
  if (!number.empty() && number.size() <= 9 &&
      std::all_of(number.begin(), number.end(),
                  [](wchar_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; })) {
    const RecNo recno = std::stoll(number);
    for (const auto& library : libraries) {
      Match match{library, {}};
      if (WordLinkRead(*library->store, recno, match.record) && authorAgrees(match.record))
        matches.push_back(std::move(match));
    }
    if (!matches.empty()) return matches;
  }
  // No number, or none that agrees: the first author and the year decide.
  if (author.empty()) return matches;
  for (const auto& library : libraries) {
    for (RecNo recno : WordLinkSearch(*library->database, *library->store,
                                      WordLinkQuery("Author", "CONTAINS", author))) {
      Match match{library, {}};
      if (!WordLinkRead(*library->store, recno, match.record) || !authorAgrees(match.record))
        continue;
      if (!year.empty() &&
          WordLinkTrimmed(WordLinkFieldText(match.record, HVServices::Fields::kYear)) != year)
        continue;
      matches.push_back(std::move(match));
    }
  }
  return matches;
}

bool CWordLinkServer::ResolveUnformatted(const CString& text, WT::Citation& citation,
                                         std::int32_t /*sinkID*/, bool /*flag*/) {
  if (static_cast<std::size_t>(text.GetLength()) > kMaxWordLinkQueryChars) return false;
  WordLinkParseTemporary(text.View(), citation);
  const std::vector<Match> matches = Candidates(citation);
  // Only one record may answer: an ambiguous or unknown citation stays as typed.
  if (matches.size() != 1) return false;
  const WT::Citation found = CitationOf(*matches.front().library, matches.front().record);
  citation.Author = found.Author;
  citation.Year = found.Year;
  citation.RecNum = found.RecNum;
  citation.IDText = CString();
  citation.MDL = found.MDL;
  return true;
}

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
    std::wstring asked = std::wstring(cite.RecNum.View()) + L'\n' +
                         std::wstring(cite.Author.View()) + L'\n' + std::wstring(cite.Year.View());
    if (auto seen = looked.find(asked); seen != looked.end()) {
      records[i] = records[seen->second];
      keys[i] = keys[seen->second];
      continue;
    }
    looked.emplace(std::move(asked), i);
    std::vector<Match> matches = Candidates(cite);
    if (matches.size() != 1) continue;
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
    if (!joins) {
      OZ::Format::CitationRequest group;
      group.footnote = note;
      group.authorYear = cite.citation.AuthorYear != 0;
      request.citations.push_back(std::move(group));
      sizes.push_back(0);
    }
    groupOf[i] = request.citations.size() - 1;
    ++sizes.back();
    if (!records[i]) continue;
    OZ::Format::CiteRequest one;
    one.key = keys[i];
    one.pages = std::wstring(cite.citation.Pages.View());
    one.prefix = std::wstring(cite.citation.Prefix.View());
    one.suffix = std::wstring(cite.citation.Suffix.View());
    request.citations.back().cites.push_back(std::move(one));
  }
  // A group of citations none of which was found is left to show its temporary text.
  std::vector<std::size_t> formattedIndex(request.citations.size(), SIZE_MAX);
  OZ::Format::FormatRequest sent = request;
  sent.citations.clear();
  for (std::size_t g = 0; g < request.citations.size(); ++g) {
    if (request.citations[g].cites.empty()) continue;
    formattedIndex[g] = sent.citations.size();
    sent.citations.push_back(request.citations[g]);
  }

  std::vector<OZ::Format::FormattedItem> items;
  std::string error;
  OZ::Format::FormatJob job = Formatter().Job();
  if (!job.Run(sent, items, error)) throw std::runtime_error(error);

  for (std::size_t i = 0; i < count; ++i) {
    const WT::Citation& cite = spec.Citations[i].citation;
    WT::FormattedCitationResult entry;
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
  for (std::size_t i = sent.citations.size(); i < items.size(); ++i) {
    if (items[i].kind != OZ::Format::FormattedItem::Kind::kBibliographyEntry) continue;
    WT::RefListItem item;
    item.Text = items[i].text;
    result.RefList.push_back(std::move(item));
  }
  return result;
}

std::vector<CStyledString> CWordLinkServer::Preview(const OZ::Store::RecordData& record) {
  std::vector<CStyledString> lines;
  auto* types = dynamic_cast<CReferenceTypeService*>(
      m_request.GetExtension(HVServices::ExtensionID::kReferenceType));
  if (!types) return lines;
  const std::shared_ptr<const OZ::Store::RefTypeTable> table = types->Table();
  const OZ::Store::RefTypeEntry* type = table->byId(record.refType);
  const OZ::Store::RefTypeEntry* layout =
      type != nullptr ? type : table->byId(HVServices::RefTypes::kGeneric);
  lines.emplace_back(L"Reference Type");
  lines.emplace_back(type != nullptr ? TextCodec::toWide(type->name).c_str() : L"");
  if (!layout) return lines;
  for (const OZ::Store::RefTypeField& field : layout->fields) {
    auto it = record.fields.find(field.id);
    if (it == record.fields.end() || it->second.text().empty()) continue;
    std::string label = field.label.empty() ? table->fieldLabel(field.id) : field.label;
    lines.emplace_back(TextCodec::toWide(label).c_str());
    lines.push_back(OZ::Format::FormatRecord::ToStyled(it->second));
  }
  return lines;
}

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

void InstallWordLinkServices(CRequest& request) {
  request.AddService(HVServices::ExtensionID::kCitationInsertion,
                     std::make_unique<CCitationInsertion>(request));
  request.AddInitHandler([&request] {
    static CWordLinkServer server(request);
    static WT::Link::LinkServer link(server);
    // The event link delivers only events of processes of the same user.
    pf::ae::Manager::shared().installHandler(
        WT::Link::kEventClass, pf::ae::kTypeWildcard,
        [](const pf::ae::Event& event, pf::ae::Event& reply) { return link.Handle(event, reply); });
  });
}

}  // namespace ozcore
