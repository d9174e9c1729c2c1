/*
 * Keeps a list of entries that can be written as tab-separated text and read back, and hands them
 * out again by fingerprint. Two sorts share m_entries: creates, and service copies to expunge,
 * told apart by the mark in the match field. Replace, Take and Empty deal with the creates alone,
 * so expunges survive them. The fingerprints are stored with the entries, so a change to what is
 * hashed, or in which order, leaves entries saved earlier without a match.
 */
#include "app/sync/SyncCreatesInFlight.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <sstream>

#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/SyncRecordFields.h"
#include "pf/TextConversion.h"

namespace {

// 64-bit FNV-1a, as hex text.
class InFlightHash {
 public:
  void add(const std::string& bytes) {
    // The bytes are read as unsigned because a negative char would be sign-extended and flip the
    // upper bits of the hash too.
    for (unsigned char c : bytes) {
      m_value ^= c;
      m_value *= 1099511628211ULL;
    }
    m_value ^= 0x1e;  // a separator, so that "ab"+"c" is not "a"+"bc"
    m_value *= 1099511628211ULL;
  }
  // White space is dropped first, so "Smith, J." and "Smith,J." hash alike.
  void add(const std::wstring& text) {
    std::wstring kept;
    for (wchar_t c : text)
      if (!std::iswspace(static_cast<std::wint_t>(c))) kept.push_back(c);
    add(pf::wideToUtf8Replacing(kept));
  }
  std::string text() const {
    // Sixteen zero-padded hex digits and the terminating null.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(m_value));
    return out;
  }

 private:
  std::uint64_t m_value = 14695981039346656037ULL;
};

// A field that cannot be read counts as empty, yet still adds its separator, so the same text in
// another field gives another hash.
void addContent(InFlightHash& hash, const CGetRecordData& reference) {
  hash.add(std::to_string(reference.GetReferenceType()));
  for (const SyncRecordFields::NamedField& f : SyncRecordFields::BiblioValues()) {
    if (f.field == 0) continue;
    std::wstring text;
    (void)reference.GetField(f.field, text);
    hash.add(text);
  }
  for (const SyncRecordFields::NamedField& f : SyncRecordFields::BiblioLists()) {
    std::vector<std::wstring> lines;
    (void)reference.GetField(f.field, lines);
    // The lines are joined without a separator, so "ab", "c" and a single "abc" count as the same
    // list.
    std::wstring joined;
    for (const std::wstring& line : lines)
      joined += line;
    hash.add(joined);
  }
}

// An entry that lists a service copy to expunge, not a create: its local id is the GUID.
// No fingerprint has this form (they are hex).
constexpr const char* kExpungeMark = "expunge";

bool isExpunge(const SyncCreatesInFlight::Entry& e) {
  return e.match == kExpungeMark;
}

}  // namespace

SyncCreatesInFlight SyncCreatesInFlight::Parse(const std::string& text) {
  SyncCreatesInFlight out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Entry e;
    std::string kind;
    // placeholder
    if (!std::getline(fields, kind, '\t') || !std::getline(fields, e.localId, '\t') ||
        !std::getline(fields, e.match, '\t') || !std::getline(fields, e.state))
      continue;
    // Text that is no number gives 0, which the next check rejects.
    e.kind = static_cast<std::uint32_t>(std::strtoul(kind.c_str(), nullptr, 10));
    if (e.kind == 0 || e.localId.empty() || e.match.empty()) continue;
    out.m_entries.push_back(std::move(e));
  }
  return out;
}

// Nothing is escaped: a tab or line break inside an id would shift or split the fields when Parse
// reads them.
std::string SyncCreatesInFlight::Text() const {
  std::string out;
  for (const Entry& e : m_entries)
    out += std::to_string(e.kind) + "\t" + e.localId + "\t" + e.match + "\t" + e.state + "\n";
  return out;
}

bool SyncCreatesInFlight::Empty(std::uint32_t kind) const {
  return std::none_of(m_entries.begin(), m_entries.end(),
                      [kind](const Entry& e) { return e.kind == kind && !isExpunge(e); });
}

void SyncCreatesInFlight::Replace(std::uint32_t kind, std::vector<Entry> entries) {
  std::erase_if(m_entries, [kind](const Entry& e) { return e.kind == kind && !isExpunge(e); });
  for (Entry& e : entries) {
    e.kind = kind;
    m_entries.push_back(std::move(e));
  }
}

// Removes and returns the first create that fits; an empty match accepts any fingerprint. Because
// the entry leaves the list, two creates with equal content are given out one per call. The usable
// callback runs during the iteration and must not change this list.
std::optional<SyncCreatesInFlight::Entry> SyncCreatesInFlight::Take(
    std::uint32_t kind, const std::string& match, const std::function<bool(const Entry&)>& usable) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->kind != kind || isExpunge(*it) || (!match.empty() && it->match != match) ||
        !usable(*it))
      continue;
    Entry found = std::move(*it);
    m_entries.erase(it);
    return found;
  }
  return std::nullopt;
}

// An empty or already listed GUID changes nothing. The mark also fills the state, since Parse
// drops a line whose last field is empty.
void SyncCreatesInFlight::AddExpunge(std::uint32_t kind, const std::string& guid) {
  if (guid.empty()) return;
  const std::vector<std::string> listed = Expunges(kind);
  if (std::find(listed.begin(), listed.end(), guid) == listed.end())
    m_entries.push_back({kind, guid, kExpungeMark, kExpungeMark});
}

std::vector<std::string> SyncCreatesInFlight::Expunges(std::uint32_t kind) const {
  std::vector<std::string> out;
  for (const Entry& e : m_entries)
    if (e.kind == kind && isExpunge(e)) out.push_back(e.localId);
  return out;
}

bool SyncCreatesInFlight::DropExpunge(std::uint32_t kind, const std::string& guid) {
  return std::erase_if(m_entries, [&](const Entry& e) {
           return e.kind == kind && isExpunge(e) && e.localId == guid;
         }) > 0;
}

std::string SyncCreatesInFlight::ReferenceMatch(const CGetRecordData& reference) {
  InFlightHash hash;
  addContent(hash, reference);
  return hash.text();
}

// Extends the content of ReferenceMatch with read flag, rating, deletion and groups, so a new
// rating changes the state but not the match.
std::string SyncCreatesInFlight::ReferenceState(const CGetRecordData& reference) {
  InFlightHash hash;
  addContent(hash, reference);
  std::wstring read, rating;
  (void)reference.GetHasBeenRead(read);
  (void)reference.GetUserRating(rating);
  // An unset flag or rating hashes like "0".
  hash.add(read.empty() ? L"0" : read);
  hash.add(rating.empty() ? L"0" : rating);
  hash.add(std::string(reference.GetDeleted() ? "1" : "0"));
  std::vector<std::string> groups;
  for (std::int32_t i = 0; i < reference.GetSizeGroupGuids(); ++i) {
    std::string guid;
    if (reference.GetGroupGuids(guid, i)) groups.push_back(guid);
  }
  // Sorted so that the order of the groups does not matter.
  std::sort(groups.begin(), groups.end());
  for (const std::string& guid : groups)
    hash.add(guid);
  return hash.text();
}

// The name goes in as bytes, so here white space counts: "My Set" and "MySet" differ.
std::string SyncCreatesInFlight::GroupMatch(const std::string& name, std::int32_t kind) {
  InFlightHash hash;
  hash.add(name);
  // The kinds as the wire tells them apart (custom, smart, combined).
  hash.add(std::string(kind == 8 ? "3" : kind == 4 ? "2" : "1"));
  return hash.text();
}
