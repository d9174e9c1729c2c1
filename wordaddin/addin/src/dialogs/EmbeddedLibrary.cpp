/*
 * Collects the reference records that a document's citations carry into one list without
 * duplicates, and arranges them in categories read from and written back to the document. A
 * record's id is its position in the database's vector, and record sets hold ids instead of
 * records, so sorting or erasing in the database changes what ids held elsewhere refer to. Records
 * are therefore loaded and deduplicated first, and the groups built afterwards. Sets reach the
 * records through a weak pointer to the database, and sorting a set writes its keys onto those
 * shared records.
 */
#include "wordaddin/addin/src/dialogs/EmbeddedLibrary.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "formats/wt/NotificationManager.h"
#include "formats/wt/OZRecord.h"
#include "formats/wt/RecordXml.h"
#include "pf/TextConversion.h"
#include "wordaddin/addin/src/CMDLSinkImp.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/dialogs/TextCompare.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/online/OnlineResults.h"
#include "wordaddin/online/RecordPreview.h"

namespace CocoaDialogs {

namespace {

constexpr unsigned kMsgAllReferences = 22019;
constexpr unsigned kMsgUnassigned = 22020;
constexpr unsigned kMsgFirstCategory = 22021;
constexpr unsigned kMsgSecondCategory = 22022;
constexpr unsigned kMsgNotInLibrary = 25040;

const std::pair<const wchar_t*, const wchar_t*> kEscapeSequences[] = {
    {L"\t", L"^t"}, {L"\r", L"^p"}, {L"\n", L"^l"}};

// The search resumes behind the inserted text, so a replacement is not searched again: "a\tb"
// matches at 1, becomes "a^tb", and the next search starts at 3. The loop would not end for an
// empty `from`, which is found at every position.
std::wstring ReplaceEvery(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (std::size_t at = text.find(from); at != std::wstring::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::wstring LoadText(unsigned id) {
  return std::wstring(WT::LoadCommandString(id).View());
}

// Gives 0 when the key does not begin with a number; trailing text is ignored, so "1998a" counts
// as 1998.
long LeadingNumber(const std::wstring& key) {
  return std::wcstol(key.c_str(), nullptr, 10);
}

}  // namespace

std::wstring EncodeEscapeSequences(const std::wstring& text) {
  std::wstring out = text;
  for (const auto& [plain, code] : kEscapeSequences)
    out = ReplaceEvery(out, plain, code);
  return out;
}

std::wstring DecodeEscapeSequences(const std::wstring& text) {
  std::wstring out = text;
  for (const auto& [plain, code] : kEscapeSequences)
    out = ReplaceEvery(out, code, plain);
  return out;
}

// ---- sorting

std::wstring RecordSortKey(const CEmbeddedLibraryDatabase& database, WT::RecordID id, int column) {
  const CEmbeddedLibraryRecord* r = database.GetRecord(id);
  if (!r) return {};
  switch (column) {
    case 1:
      return ::MakeSortKey(r->m_year, r->m_author, r->m_title);
    case 2:
      return ::MakeSortKey(r->m_title, r->m_author, r->m_year);
    case 3:
      return ::MakeSortKey(r->m_typeName, r->m_author, r->m_year);
    case 4: {
      // A record in no category gets an empty name here.
      const CReferenceGroup* group = database.FindReferenceGroupContainingRecord(id);
      return ::MakeSortKey(group ? group->m_name : std::wstring(), r->m_year, r->m_title);
    }
    default:
      return ::MakeSortKey(r->m_author, r->m_year, r->m_title);
  }
}

// Descending order swaps the operands instead of negating the result, because equal keys must
// compare false both ways for the standard sort and search. In column 1 two records of 1998 are
// equal whatever their authors, and the stable sorts leave them in the order they had.
bool CompareRecordSetSortKeys(const std::wstring& a, const std::wstring& b, int column,
                              bool ascending) {
  if (column == 1) {
    const long x = LeadingNumber(a), y = LeadingNumber(b);
    return ascending ? x < y : y < x;
  }
  return ascending ? StSetLocale::CompareText(a, b) < 0 : StSetLocale::CompareText(b, a) < 0;
}

// ---- the database

std::shared_ptr<CEmbeddedLibraryDatabase> CEmbeddedLibraryDatabase::Create() {
  // std::make_shared could not reach the private constructor. The shared_ptr must exist before
  // NewRecordSet runs, since weak_from_this would otherwise give an empty pointer.
  return std::shared_ptr<CEmbeddedLibraryDatabase>(new CEmbeddedLibraryDatabase());
}

std::shared_ptr<CEmbeddedLibraryRecordSet> CEmbeddedLibraryDatabase::NewRecordSet() {
  // The pointer back is weak because the database owns its groups and they own their sets; a
  // shared one would close a cycle and keep the database alive.
  return std::make_shared<CEmbeddedLibraryRecordSet>(weak_from_this());
}

// Adds to the records already held. Groups must be loaded again afterwards, since records may
// change places.
void CEmbeddedLibraryDatabase::LoadEmbeddedLibrary(WT::IDocument* document) {
  if (!document) return;
  WT::CMDLSinkImp sink(document->GetWordDocument());
  for (const WT::Citation& citation : sink.GetCitations())
    AppendRecord(pf::wideToUtf8Replacing(citation.MDL.View()));
  EliminateDuplicates();
}

void CEmbeddedLibraryDatabase::AppendRecord(const std::string& recordXML) {
  m_records.emplace_back(recordXML);
}

void CEmbeddedLibraryDatabase::Sort(int column, bool ascending) {
  // The keys are stored before anything moves, because the category lookup goes by position and
  // would find the wrong record during the sort.
  for (std::uint32_t i = 0; i < m_records.size(); ++i)
    m_records[i].m_sortKey = RecordSortKey(*this, WT::RecordID(i), column);
  std::stable_sort(m_records.begin(), m_records.end(),
                   [&](const CEmbeddedLibraryRecord& a, const CEmbeddedLibraryRecord& b) {
                     return CompareRecordSetSortKeys(a.m_sortKey, b.m_sortKey, column, ascending);
                   });
}

// Duplicates are looked for among neighbours, hence the sort by author first. After an erase i
// stays put, so a run collapses onto its first record: with A A A B, i remains 0 through two
// erasures and then moves on to B. Testing i + 1 against the size also avoids an underflow when
// the library is empty.
void CEmbeddedLibraryDatabase::EliminateDuplicates() {
  Sort(0, true);
  for (std::size_t i = 0; i + 1 < m_records.size();) {
    if (m_records[i + 1].IsDuplicate(m_records[i]))
      m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i + 1));
    else
      ++i;
  }
}

// Groups 0 and 1 must be pushed first, because other methods address them by index. The unassigned
// group is filled last, as it is what remains once the categories are known.
void CEmbeddedLibraryDatabase::LoadReferenceGroups(WT::IDocument* document) {
  m_groups.clear();
  for (unsigned id : {kMsgAllReferences, kMsgUnassigned}) {
    CReferenceGroup group;
    group.m_name = LoadText(id);
    group.m_records = NewRecordSet();
    m_groups.push_back(std::move(group));
  }
  InitAllReferencesReferenceGroup(m_groups);
  // A stored but empty list counts as found, so no default categories are added then.
  if (!LoadUserDefinedReferenceGroups(document, m_groups))
    InitDefaultUserDefinedReferenceGroups(m_groups);
  InitUnassignedReferencesReferenceGroup(m_groups);
}

void CEmbeddedLibraryDatabase::InitAllReferencesReferenceGroup(
    std::vector<CReferenceGroup>& groups) {
  if (groups.empty()) return;
  for (std::uint32_t i = 0; i < m_records.size(); ++i)
    groups[0].m_records->AddRecord(WT::RecordID(i));
}

// Starts from the whole library and takes away what the categories hold: with records 0 to 4 in
// group 0, and 1 and 3 in categories, 0, 2 and 4 remain.
void CEmbeddedLibraryDatabase::InitUnassignedReferencesReferenceGroup(
    std::vector<CReferenceGroup>& groups) {
  if (groups.size() < 2) return;
  groups[1].m_records->AddRecordSet(*groups[0].m_records);
  for (std::size_t g = 2; g < groups.size(); ++g)
    groups[1].m_records->RemoveRecordSet(*groups[g].m_records);
}

void CEmbeddedLibraryDatabase::InitDefaultUserDefinedReferenceGroups(
    std::vector<CReferenceGroup>& groups) {
  for (unsigned id : {kMsgFirstCategory, kMsgSecondCategory}) {
    CReferenceGroup group;
    group.m_editable = true;
    group.m_name = LoadText(id);
    group.m_records = NewRecordSet();
    groups.push_back(std::move(group));
  }
}

bool CEmbeddedLibraryDatabase::LoadUserDefinedReferenceGroups(
    WT::IDocument* document, std::vector<CReferenceGroup>& groups) {
  if (!document) return false;
  const bool custom = document->HasCustomReferenceGroups();
  if (!custom && !document->HasDefaultReferenceGroups()) return false;
  const std::vector<WT::ReferenceGroup>& stored =
      custom ? document->GetCustomReferenceGroups() : document->GetDefaultReferenceGroups();
  for (const WT::ReferenceGroup& s : stored) {
    CReferenceGroup group;
    group.m_editable = true;
    group.m_kind = s.kind;
    // Headings are kept in UTF-8, so that no character of one is lost.
    group.m_name = pf::utf8ToWideReplacing(s.heading);
    group.m_alignment = s.alignment;
    group.m_records = NewRecordSet();
    // The keys of one entry are alternatives for the same record: the first that the library knows
    // is taken, and the break leaves just the inner loop. An entry without a match is dropped from
    // its category.
    for (const WT::RecordKeys& keys : s.records)
      for (const WT::RecordKey& key : keys) {
        WT::RecordID id;
        if (RecordForKey(key, id)) {
          group.m_records->AddRecord(id);
          break;
        }
      }
    groups.push_back(std::move(group));
  }
  return true;
}

bool CEmbeddedLibraryDatabase::StoreReferenceGroups(WT::IDocument* document) {
  StoreUserDefinedReferenceGroups(document, m_groups);
  return true;
}

// Starts at index 2, since the first two groups are computed on loading. An empty category is
// still stored, but a record whose XML does not parse is left out, as its keys cannot be read.
void CEmbeddedLibraryDatabase::StoreUserDefinedReferenceGroups(
    WT::IDocument* document, const std::vector<CReferenceGroup>& groups) {
  if (!document) return;
  std::vector<WT::ReferenceGroup> stored;
  for (std::size_t g = 2; g < groups.size(); ++g) {
    WT::ReferenceGroup out;
    out.kind = groups[g].m_kind;
    out.heading = pf::wideToUtf8Replacing(groups[g].m_name);
    out.alignment = groups[g].m_alignment;
    for (WT::RecordID id : groups[g].m_records->Ids()) {
      const CEmbeddedLibraryRecord* r = GetRecord(id);
      WT::OZRecord record;
      if (!r || !WT::LoadXML(r->m_xml, record)) continue;
      WT::RecordKeys keys;
      WT::GetRecordKeys(record, keys);
      out.records.push_back(std::move(keys));
    }
    stored.push_back(std::move(out));
  }
  document->UpdateCustomReferenceGroups(stored);
  if (document->HasDefaultReferenceGroups()) document->DeleteDefaultReferenceGroups();
}

// Returns the first match and leaves id unchanged when there is none.
bool CEmbeddedLibraryDatabase::RecordForKey(const WT::RecordKey& key, WT::RecordID& id) const {
  for (std::uint32_t i = 0; i < m_records.size(); ++i) {
    const WT::RecordKey& mine = m_records[i].m_key;
    // Timestamps count only where both keys have one.
    const bool stamps =
        mine.timestamp.empty() || key.timestamp.empty() || mine.timestamp == key.timestamp;
    if (mine.app == key.app && mine.dbID == key.dbID && mine.key == key.key && stamps) {
      id = WT::RecordID(i);
      return true;
    }
  }
  return false;
}

const CReferenceGroup* CEmbeddedLibraryDatabase::FindReferenceGroupContainingRecord(
    WT::RecordID id) const {
  // Groups 0 and 1 are not categories and are passed over. A record in several categories is
  // reported under the first of them.
  for (std::size_t g = 2; g < m_groups.size(); ++g)
    if (m_groups[g].m_records && m_groups[g].m_records->ContainsRecord(id)) return &m_groups[g];
  return nullptr;
}

// The pointer leads into the vector, so it must not be kept across appending, erasing or sorting.
const CEmbeddedLibraryRecord* CEmbeddedLibraryDatabase::GetRecord(WT::RecordID id) const {
  return id.number < m_records.size() ? &m_records[id.number] : nullptr;
}

CEmbeddedLibraryRecord* CEmbeddedLibraryDatabase::GetRecord(WT::RecordID id) {
  return id.number < m_records.size() ? &m_records[id.number] : nullptr;
}

// The column positions match the column numbers in RecordSortKey and must change together with
// them. On failure the caller's row is not touched.
bool CEmbeddedLibraryDatabase::GetRow(WT::RecordID id, WT::RecordSetRow& row) const {
  const CEmbeddedLibraryRecord* r = GetRecord(id);
  if (!r) return false;
  row = WT::RecordSetRow{};
  row.id = id;
  row.Columns[0] = CString(std::wstring_view(r->m_author));
  row.Columns[1] = CString(std::wstring_view(r->m_year));
  row.Columns[2] = CString(std::wstring_view(r->m_title));
  row.Columns[3] = CString(std::wstring_view(r->m_typeName));
  if (const CReferenceGroup* group = FindReferenceGroupContainingRecord(id))
    row.Columns[4] = CString(std::wstring_view(group->m_name));
  return true;
}

// ---- the record set

WT::RecordID CEmbeddedLibraryRecordSet::IdAt(std::int32_t index) const {
  // Throws for a bad index, where GetRow answers with a blank row.
  if (index < 0 || static_cast<std::size_t>(index) >= m_ids.size())
    throw std::out_of_range("CEmbeddedLibraryRecordSet: no row " + std::to_string(index));
  return m_ids[static_cast<std::size_t>(index)];
}

WT::RecordSetRow CEmbeddedLibraryRecordSet::GetRow(std::int32_t index) {
  WT::RecordSetRow row;
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  if (db && index >= 0 && static_cast<std::size_t>(index) < m_ids.size())
    (void)db->GetRow(m_ids[static_cast<std::size_t>(index)], row);
  return row;
}

std::vector<WT::RecordSetRow> CEmbeddedLibraryRecordSet::GetRange(std::int32_t first,
                                                                  std::int32_t last) {
  std::vector<WT::RecordSetRow> rows;
  // last is inclusive and both ends are clipped: with three rows, -2 to 1 gives rows 0 and 1, and
  // 1 to 9 gives rows 1 and 2.
  for (std::int32_t i = std::max(0, first); i <= last && static_cast<std::size_t>(i) < m_ids.size();
       ++i)
    rows.push_back(GetRow(i));
  return rows;
}

// Reorders the ids of this set alone, so ids in other sets keep their meaning. The keys, however,
// replace those that an earlier sort left on the shared records.
void CEmbeddedLibraryRecordSet::Sort(std::int32_t column, bool ascending) {
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  if (!db) return;
  for (WT::RecordID id : m_ids)
    if (CEmbeddedLibraryRecord* r = db->GetRecord(id))
      r->m_sortKey = RecordSortKey(*db, id, column);
  m_sortColumn = column;
  m_ascending = ascending;
  std::stable_sort(m_ids.begin(), m_ids.end(), [&](WT::RecordID a, WT::RecordID b) {
    const CEmbeddedLibraryRecord* x = db->GetRecord(a);
    const CEmbeddedLibraryRecord* y = db->GetRecord(b);
    return x && y && CompareRecordSetSortKeys(x->m_sortKey, y->m_sortKey, column, ascending);
  });
}

// Returns the position of the first id whose key does not sort before the text, or the count if
// there is none; the starting index is ignored. The binary search needs the set to be sorted by
// this column, with the keys of that sort still on the records. With ascending column 1 keys that
// begin 1998, 2001 and 2005, "2003" gives 2.
std::int32_t CEmbeddedLibraryRecordSet::Find(std::int32_t, std::int32_t column,
                                             const CString& text) {
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  if (!db) return 0;
  std::wstring wanted(text.View());
  for (wchar_t& c : wanted)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  auto it = std::lower_bound(
      m_ids.begin(), m_ids.end(), wanted, [&](WT::RecordID id, const std::wstring& t) {
        const CEmbeddedLibraryRecord* r = db->GetRecord(id);
        return r && CompareRecordSetSortKeys(r->m_sortKey, t, column, m_ascending);
      });
  return static_cast<std::int32_t>(it - m_ids.begin());
}

// The name comes from the active document's key map. That map must know the record's dbID and also
// list its number, otherwise the fallback text is returned; a key without leading digits is looked
// up as 0.
CString CEmbeddedLibraryRecordSet::GetDatabase(WT::RecordID id) {
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  const CEmbeddedLibraryRecord* r = db ? db->GetRecord(id) : nullptr;
  Ovalith::CBasePtr<WT::IDocument> document = WT::IDocument::GetActiveDocument();
  if (r && document) {
    const WT::LibraryKeyMap& keys = document->GetLibraryKeyMap().Keys;
    const auto library = keys.find(r->m_key.dbID);
    const long number = std::strtol(r->m_key.key.c_str(), nullptr, 10);
    if (library != keys.end() && library->second.recordIDs.count(static_cast<int>(number)) != 0)
      return CString(std::wstring_view(pf::utf8ToWideReplacing(library->second.name)));
  }
  return WT::LoadCommandString(kMsgNotInLibrary);
}

// The title travels in IDText, and the XML is widened into MDL, the reverse of
// LoadEmbeddedLibrary.
WT::Citation CEmbeddedLibraryRecordSet::GetCitation(WT::RecordID id) {
  WT::Citation citation;
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  if (const CEmbeddedLibraryRecord* r = db ? db->GetRecord(id) : nullptr) {
    citation.Author = CString(std::wstring_view(r->m_author));
    citation.Year = CString(std::wstring_view(r->m_year));
    citation.IDText = CString(std::wstring_view(r->m_title));
    citation.MDL = CString(std::wstring_view(pf::utf8ToWideReplacing(r->m_xml)));
  }
  return citation;
}

std::vector<CStyledString> CEmbeddedLibraryRecordSet::GetPreview(WT::RecordID id) {
  std::vector<CStyledString> lines;
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  if (const CEmbeddedLibraryRecord* r = db ? db->GetRecord(id) : nullptr)
    WT::GetRecordPreview(r->m_xml, lines);
  return lines;
}

std::shared_ptr<CEmbeddedLibraryRecordSet> CEmbeddedLibraryRecordSet::Search(
    const std::wstring& query) {
  // Matches are added to a new set in this set's order.
  auto found = std::make_shared<CEmbeddedLibraryRecordSet>(m_database);
  std::shared_ptr<CEmbeddedLibraryDatabase> db = m_database.lock();
  if (!db) return found;
  for (WT::RecordID id : m_ids) {
    const CEmbeddedLibraryRecord* r = db->GetRecord(id);
    WT::OZRecord parsed;
    // A record that does not read matches nothing.
    if (r && WT::LoadXML(r->m_xml, parsed) && WT::IsMatch(query, r->m_xml)) found->AddRecord(id);
  }
  return found;
}

void CEmbeddedLibraryRecordSet::AddRecord(WT::RecordID id) {
  if (!ContainsRecord(id)) m_ids.push_back(id);
}

void CEmbeddedLibraryRecordSet::RemoveRecord(WT::RecordID id) {
  std::erase(m_ids, id);
}

bool CEmbeddedLibraryRecordSet::ContainsRecord(WT::RecordID id) const {
  return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

void CEmbeddedLibraryRecordSet::AddRecordSet(const CEmbeddedLibraryRecordSet& other) {
  const std::vector<WT::RecordID> ids = other.m_ids;
  for (WT::RecordID id : ids)
    AddRecord(id);
}

// The ids are copied because other may be this very set, and erasing from the vector being
// iterated would invalidate the loop.
void CEmbeddedLibraryRecordSet::RemoveRecordSet(const CEmbeddedLibraryRecordSet& other) {
  const std::vector<WT::RecordID> ids = other.m_ids;
  for (WT::RecordID id : ids)
    RemoveRecord(id);
}

}  // namespace CocoaDialogs
