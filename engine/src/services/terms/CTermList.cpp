/*
 * Serves one stored term list to callers: its name, delimiters, terms and linked fields are read
 * from the library and written back to it. Most public calls run their body in CEngineCall::Run
 * and start with Info, which finds the library and the list's stored settings, then pass the work
 * to TermListTable or TermListOps and turn the status into a result code. Calls by row go through
 * Rows, a cached vector of term ids in entry order that is read again once the library's
 * generation differs. A row number therefore holds only until the library changes. Calls that
 * return a bool or a number cannot report an error and fall back to false or 0.
 */
#include "engine/src/services/terms/CTermList.h"

#include <algorithm>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/terms/TermListOps.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::TermEntry;
using OZ::Store::TermListInfo;
using OZ::Store::TextCodec;

namespace {

// Null reads as an empty string, because a std::wstring must not be built from a null pointer.
std::wstring termTextOf(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

// Puts the full name first and the three abbreviations after it, the order that GetJournalTerm's
// columns 0 to 3 follow. A null argument becomes an empty form.
OZ::Terms::JournalForms journalFormsOf(const wchar_t* full, const wchar_t* a1, const wchar_t* a2,
                                       const wchar_t* a3) {
  return {OZ::Terms::trimmedTerm(termTextOf(full)), OZ::Terms::trimmedTerm(termTextOf(a1)),
          OZ::Terms::trimmedTerm(termTextOf(a2)), OZ::Terms::trimmedTerm(termTextOf(a3))};
}

// The result of a store call that a progress object followed: a cancel is 23047.
HVResult termProgressResult(const OZ::Store::Status& status, const CProgressBridge& bridge) {
  // A status that is OK still counts as cancelled when the bridge saw a cancel. Any other failure
  // keeps its own code, even if a cancel came as well.
  if (status.code() == HVServices::kErrCancelled || (status.isOk() && bridge.Cancelled()))
    return HVServices::kErrCancelled;
  return CEngineCall::Result(status);
}

}  // namespace

// Sets lib before the list is looked up, so lib can be non-null although the call fails; callers
// must go by the result. The "if (HVResult rc = ...) return rc" form used here and below relies on
// success being zero.
HVResult CTermList::Info(OZ::Store::Library*& lib, TermListInfo& info) {
  lib = nullptr;
  if (HVResult rc = m_database->Store(lib)) return rc;
  return CEngineCall::Result(OZ::Store::TermListTable(*lib).byId(m_listId, info));
}

HVResult CTermList::Rows(OZ::Store::Library& lib, const std::vector<std::int64_t>*& rows) {
  // Outside a transaction the ids are reused while the generation stays the same. Inside one they
  // are read at every call.
  if (m_rowsGeneration != lib.generation() || lib.inTransaction()) {
    // Marked as not valid before the read, so that a failed read, which may leave m_rows half
    // filled, is not taken for a good cache at the next call.
    m_rowsGeneration = -1;
    if (HVResult rc =
            CEngineCall::Result(OZ::Store::TermListTable(lib).orderedIds(m_listId, m_rows)))
      return rc;
    // Ids read inside a transaction are stored under -1, so the first call after it ends reads
    // them again, whether it was committed or rolled back.
    m_rowsGeneration = lib.inTransaction() ? -1 : lib.generation();
  }
  // The caller gets a pointer to the member, not a copy. The next call of Rows may refill the
  // vector, so the pointer must not be kept across a change to the library.
  rows = &m_rows;
  return HVServices::kNoError;
}

HVResult CTermList::EntryAt(std::int64_t row, TermEntry& entry) {
  // A table asks for its rows one by one: the list's settings (and their count of terms)
  // are not read again for each.
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = m_database->Store(lib)) return rc;
  const std::vector<std::int64_t>* rows = nullptr;
  if (HVResult rc = Rows(*lib, rows)) return rc;
  // Rows count from 0: a list of 5 terms takes 0 to 4, and both 5 and -1 are refused here before
  // the vector is indexed.
  if (row < 0 || static_cast<std::uint64_t>(row) >= rows->size())
    return CEngineCall::Fail(HVServices::kErrMemory,
                             "The list has no row " + std::to_string(row) + ".");
  return CEngineCall::Result(OZ::Store::TermListTable(*lib).entry(
      m_listId, (*rows)[static_cast<std::size_t>(row)], entry));
}

HVResult CTermList::RowOf(OZ::Store::Library& lib, const std::string& fold, const std::string& text,
                          std::int64_t& row) {
  // A search of the cached rows in entry order (fold, then text): a few lookups by key
  // rather than a count over the list, at every key typed.
  const std::vector<std::int64_t>* rows = nullptr;
  if (HVResult rc = Rows(lib, rows)) return rc;
  OZ::Store::TermListTable table(lib);
  // Finds the first entry that does not sort before the key. With folds b, d, f, h and the key f:
  // mid 2 is not below f, so high becomes 2; mid 1 is d, so low becomes 2, and the row is 2. For
  // the key g the result is 3, the place g would take. Whether the entry there equals the key is
  // not checked.
  std::size_t low = 0, high = rows->size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    TermEntry entry;
    if (HVResult rc = CEngineCall::Result(table.entry(m_listId, (*rows)[mid], entry))) return rc;
    // This comparison must agree with the order in which orderedIds returns the ids. If the two
    // differ, the halving goes the wrong way and yields a wrong row.
    if (entry.fold < fold || (entry.fold == fold && entry.text < text))
      low = mid + 1;
    else
      high = mid;
  }
  row = static_cast<std::int64_t>(low);
  return HVServices::kNoError;
}

HVResult CTermList::GetName(HVServices::IWideString** name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    return CEngineCall::SetWideString(name, TextCodec::toWide(info.name));
  });
}

HVResult CTermList::SetName(const wchar_t* name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Trimmed before the test, so a name that trims to nothing is refused like an empty or null
    // one, and the library is not touched for it.
    const std::wstring text = OZ::Terms::trimmedTerm(termTextOf(name));
    if (text.empty())
      return CEngineCall::Fail(HVServices::kErrNullParameter, "A term list needs a name.");
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    return CEngineCall::Result(
        OZ::Store::TermListTable(*lib).rename(m_listId, TextCodec::toUtf8(text)));
  });
}

// False stands for a plain list and also for a list that could not be read.
bool CTermList::IsJournalList() noexcept {
  bool out = false;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    out = info.kind == OZ::Store::TermKind::kJournals;
    return HVServices::kNoError;
  });
  return out;
}

bool CTermList::IsAuthorList() noexcept {
  bool out = false;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // The stored kind tells journals from other lists, but it does not settle this question, so
    // TermListOps works it out from the list's settings.
    return CEngineCall::Result(OZ::Terms::TermListOps(*lib).isAuthorList(info, out));
  });
  return out;
}

HVResult CTermList::GetCustomDelimiters(HVServices::IWideString** delimiters) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    return CEngineCall::SetWideString(delimiters, TextCodec::toWide(info.delims));
  });
}

HVResult CTermList::SetCustomDelimiters(const wchar_t* delimiters) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    const std::wstring text = termTextOf(delimiters);
    // The limit counts wchar_t units before the change to UTF-8, so 32 units pass and 33 are
    // refused, however many bytes they take when stored. Null gives an empty set.
    if (text.size() > 32)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "A list takes at most 32 delimiter characters.");
    // The store call writes bits and characters together. The bits just read are handed back so
    // that setting the characters leaves them as they were; SetDelimiterBits does the same the
    // other way round.
    return CEngineCall::Result(OZ::Store::TermListTable(*lib).setDelimiters(
        m_listId, info.delimBits, TextCodec::toUtf8(text)));
  });
}

std::int16_t CTermList::GetDelimiterBits() noexcept {
  std::int16_t out = 0;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // The mask is applied before the narrowing to 16 bits, so stored bits outside it do not reach
    // the caller.
    out = static_cast<std::int16_t>(info.delimBits & OZ::Terms::kDelimiterBitsMask);
    return HVServices::kNoError;
  });
  return out;
}

HVResult CTermList::SetDelimiterBits(std::int32_t bits) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // Bits outside the mask are dropped without an error.
    return CEngineCall::Result(OZ::Store::TermListTable(*lib).setDelimiters(
        m_listId, bits & OZ::Terms::kDelimiterBitsMask, info.delims));
  });
}

// Counts the same cached rows that GetTerm indexes rather than using the stored term count, so
// that at one generation the rows 0 to count - 1 are the ones GetTerm accepts.
std::int64_t CTermList::GetTermCount() noexcept {
  std::int64_t out = 0;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // The rows in entry order, kept until the library changes: asked for at every frame.
    const std::vector<std::int64_t>* rows = nullptr;
    if (HVResult rc = Rows(*lib, rows)) return rc;
    out = static_cast<std::int64_t>(rows->size());
    return HVServices::kNoError;
  });
  return out;
}

// Column 0 is the term itself or a journal's full name, so both kinds of list share one path.
HVResult CTermList::GetTerm(std::int64_t row, HVServices::IWideString** term) noexcept {
  return GetJournalTerm(row, 0, term);
}

HVResult CTermList::GetJournalTerm(std::int64_t row, std::int32_t column,
                                   HVServices::IWideString** term) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!term) return CEngineCall::Fail(HVServices::kErrNullParameter, "No term out.");
    *term = nullptr;
    if (column < 0 || column > 3)
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "A journal has no column " + std::to_string(column) + ".");
    TermEntry entry;
    if (HVResult rc = EntryAt(row, entry)) return rc;
    // Column 0 is the entry's text and columns 1 to 3 are abbreviations 0 to 2, so column 2 reads
    // abbreviations[1]. The range test above keeps the index within bounds. The list's kind is not
    // looked at.
    const std::string& text =
        column == 0 ? entry.text : entry.abbreviations[static_cast<std::size_t>(column - 1)];
    return CEngineCall::SetWideString(term, TextCodec::toWide(text));
  });
}

bool CTermList::CanAddTerm(const wchar_t* term) noexcept {
  bool out = false;
  (void)CEngineCall::Run([&]() -> HVResult {
    const std::wstring text = termTextOf(term);
    // An invalid term is an answer, not an error: the call ends well with out still false, and the
    // library is not asked.
    if (!OZ::Terms::isValidTerm(text)) return HVServices::kNoError;
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    if (lib->isReadOnly()) return HVServices::kNoError;
    TermEntry existing;
    // Only the "not found" code means that the term can be added. A term already in the list gives
    // OK, and any other failure also leaves the answer false.
    out = OZ::Store::TermListTable(*lib)
              .findText(m_listId, TextCodec::toUtf8(text), existing)
              .code() == HVServices::kErrNoProperty;
    return HVServices::kNoError;
  });
  return out;
}

bool CTermList::CanAddJournal(const wchar_t* full, const wchar_t* abbreviation1,
                              const wchar_t* abbreviation2, const wchar_t* abbreviation3) noexcept {
  const auto forms = journalFormsOf(full, abbreviation1, abbreviation2, abbreviation3);
  // The forms are tested first, then the trimmed full name must be new to the list. Abbreviations
  // that another journal already has are not looked for here.
  return OZ::Terms::TermListOps::canAddJournal(forms) && CanAddTerm(forms[0].c_str());
}

bool CTermList::CanReplaceJournal(const wchar_t* full, const wchar_t* abbreviation1,
                                  const wchar_t* abbreviation2,
                                  const wchar_t* abbreviation3) noexcept {
  bool out = false;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // Unlike CanAddJournal, this does not ask whether the full name is already in the list, since
    // a replacement may keep it. A library open for reading only gives false.
    out = !lib->isReadOnly() && OZ::Terms::TermListOps::canAddJournal(journalFormsOf(
                                    full, abbreviation1, abbreviation2, abbreviation3));
    return HVServices::kNoError;
  });
  return out;
}

HVResult CTermList::AddTerm(const wchar_t* term, std::int64_t* row) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Set before anything can fail, so a call that stops early leaves -1 and not the caller's old
    // value. The caller may pass null if the row is not wanted.
    if (row) *row = -1;
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    return CEngineCall::Result(OZ::Terms::TermListOps(*lib).addTerm(info, termTextOf(term), row));
  });
}

HVResult CTermList::AddJournal(const wchar_t* full, const wchar_t* abbreviation1,
                               const wchar_t* abbreviation2, const wchar_t* abbreviation3,
                               std::int64_t* row) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (row) *row = -1;
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // Four forms make sense only in a journal list, so the kind is tested before anything is
    // written.
    if (info.kind != OZ::Store::TermKind::kJournals)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "The list is no journal list.");
    return CEngineCall::Result(OZ::Terms::TermListOps(*lib).addJournal(
        info, journalFormsOf(full, abbreviation1, abbreviation2, abbreviation3), row));
  });
}

HVResult CTermList::DeleteTerm(const wchar_t* term) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    return CEngineCall::Result(OZ::Terms::TermListOps(*lib).deleteTerm(info, termTextOf(term)));
  });
}

HVResult CTermList::DeleteJournal(const wchar_t* full, const wchar_t* abbreviation1,
                                  const wchar_t* abbreviation2,
                                  const wchar_t* abbreviation3) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // The forms are trimmed just as in AddJournal, so the strings that added a journal lead to the
    // same four forms here.
    return CEngineCall::Result(OZ::Terms::TermListOps(*lib).deleteJournal(
        info, journalFormsOf(full, abbreviation1, abbreviation2, abbreviation3)));
  });
}

// Works in two steps: all rows are first turned into term ids, then the ids are removed in one
// store call. A bad row anywhere in the array therefore ends the call with nothing deleted. Ids
// are handed on because row numbers shift as entries go.
HVResult CTermList::DeleteTerms(std::uint64_t count, const std::uint64_t* rows) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (count == 0) return HVServices::kNoError;
    if (!rows) return CEngineCall::Fail(HVServices::kErrNullParameter, "No rows were given.");
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    const std::vector<std::int64_t>* ordered = nullptr;
    if (HVResult rc = Rows(*lib, ordered)) return rc;
    std::vector<std::int64_t> ids;
    // The count comes from the caller, so the reservation is capped at the size of the list.
    // Strictly ascending valid rows cannot be more than that.
    ids.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, ordered->size())));
    for (std::uint64_t i = 0; i < count; ++i) {
      // Each row must lie in the list and be greater than the one before, which also rules out
      // duplicates: 2, 5, 7 passes, while 2, 5, 5 fails at the third row.
      if (rows[i] >= ordered->size() || (i > 0 && rows[i] <= rows[i - 1]))
        return CEngineCall::Fail(HVServices::kErrMemory,
                                 "The rows to delete are not ascending rows of the list.");
      ids.push_back((*ordered)[static_cast<std::size_t>(rows[i])]);
    }
    return CEngineCall::Result(OZ::Store::TermListTable(*lib).removeTerms(m_listId, ids));
  });
}

// Finds an entry that begins with the typed text. The row is read as well as written: it names the
// row to go on from, and -1 starts afresh. Full names are searched by key first; abbreviations are
// tried only if no full name fits.
HVResult CTermList::FindTerm(const wchar_t* typed, std::int64_t* row,
                             HVServices::IWideString** term, bool* startsWith,
                             bool* exact) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!row) return CEngineCall::Fail(HVServices::kErrNullParameter, "No row out.");
    // Must be read before the outputs are reset, as the same variable carries the answer back.
    const std::int64_t after = *row;
    *row = -1;
    if (term) *term = nullptr;
    if (startsWith) *startsWith = false;
    if (exact) *exact = false;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    const std::wstring text = termTextOf(typed);
    // The search below runs over folded keys from the prefix up to the prefix plus the byte 0xFF.
    // That byte sorts above every byte of UTF-8 text, so the range takes in the keys that begin
    // with the prefix.
    const std::string prefix = OZ::Terms::foldKey(text);
    OZ::Store::TermListTable table(*lib);
    std::vector<TermEntry> entries;
    std::wstring found;
    // Full names (and terms) in entry order, then a journal's abbreviations.
    if (HVResult rc =
            CEngineCall::Result(table.foldRange(m_listId, prefix, prefix + "\xFF", 1, entries)))
      return rc;
    if (!entries.empty()) {
      std::int64_t first = 0;
      if (HVResult rc = RowOf(*lib, entries[0].fold, entries[0].text, first)) return rc;
      *row = first;
      found = TextCodec::toWide(entries[0].text);
      TermEntry next;
      // Steps to the next match when the same text is searched again. With matches in rows 4 to 6,
      // a start of -1 gives 4, 4 gives 5, and 6 looks at row 7, finds no match and goes back to 4.
      // A start on the last row of the list makes EntryAt fail, which also leads back to the first
      // match.
      if (after >= first && EntryAt(after + 1, next) == HVServices::kNoError &&
          next.fold.compare(0, prefix.size(), prefix) == 0) {
        *row = after + 1;
        found = TextCodec::toWide(next.text);
      }
    } else if (TermListInfo info; Info(lib, info) == HVServices::kNoError &&
                                  info.kind == OZ::Store::TermKind::kJournals) {
      // No key helps here, so every entry is read and its abbreviations are compared one by one.
      // The index i is handed out as the row, so the entries must come in the same order as the
      // ids in Rows. This pass takes the first match and does not step on from the given row.
      if (HVResult rc = CEngineCall::Result(table.entries(m_listId, entries))) return rc;
      // The test of *row ends the outer loop after a match, because the break below leaves only
      // the inner one.
      for (std::size_t i = 0; i < entries.size() && *row < 0; ++i)
        for (const std::string& a : entries[i].abbreviations)
          if (!a.empty() && OZ::Terms::foldedStartsWith(TextCodec::toWide(a), text)) {
            *row = static_cast<std::int64_t>(i);
            // The abbreviation is returned rather than the full name, so that the text continues
            // what was typed.
            found = TextCodec::toWide(a);
            break;
          }
    }
    // Finding nothing is no error: the result is OK, with row -1, no term and both flags false.
    if (*row < 0) return HVServices::kNoError;
    if (startsWith) *startsWith = true;
    // Exact means equal after folding, not letter for letter.
    if (exact) *exact = OZ::Terms::foldKey(found) == prefix;
    return term ? CEngineCall::SetWideString(term, found) : HVServices::kNoError;
  });
}

HVResult CTermList::ImportTerms(const wchar_t* path, std::int64_t* added,
                                HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (added) *added = 0;
    if (!path || !*path)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No file was given.");
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // Counted in a local and copied out only at the end, so a failed or cancelled import reports
    // 0.
    std::int64_t count = 0;
    OZ::Store::Status status;
    {
      // The total is 0 because the number of terms is not known before the file is read; the
      // export below can pass the stored count.
      CProgressBridge bridge(progress, L"Importing Terms", 0);
      status = OZ::Terms::TermListOps(*lib).importFile(
          info, std::filesystem::path(TextCodec::toUtf8(path)), count, bridge.Fn());
      // Must run while the bridge still exists, since it asks the bridge about a cancel.
      if (HVResult rc = termProgressResult(status, bridge)) return rc;
    }
    if (added) *added = count;
    return HVServices::kNoError;
  });
}

HVResult CTermList::ExportTerms(const wchar_t* path, HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!path || !*path)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No file was given.");
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    // A negative count is raised to 0 first; cast to an unsigned size it would become an enormous
    // total.
    CProgressBridge bridge(progress, L"Exporting Terms",
                           static_cast<std::size_t>(std::max<std::int64_t>(info.termCount, 0)));
    // The export has finished before termProgressResult starts, so a cancel made during it is
    // seen.
    return termProgressResult(
        OZ::Terms::TermListOps(*lib).exportFile(
            info, std::filesystem::path(TextCodec::toUtf8(path)), bridge.Fn()),
        bridge);
  });
}

HVResult CTermList::AddTermsFromRecords(HVServices::IRecordList* records, std::int16_t fieldCount,
                                        const std::int32_t* fieldIds, std::int64_t* added,
                                        HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (added) *added = 0;
    // A null field array is accepted when the count is zero or less; the loop then adds no fields.
    if (!records || (fieldCount > 0 && !fieldIds))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No records or fields were given.");
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    std::vector<OZ::Store::FieldId> fields;
    // One unsuitable field refuses the whole call before any term is added. With the ids x, 0, y,
    // the field y stays the third part.
    for (std::int16_t i = 0; i < fieldCount; ++i) {
      // 0 holds a journal part's place without a field, so the parts after it keep theirs.
      if (fieldIds[i] != 0 && !OZ::Store::Fields::isStored(fieldIds[i]))
        return CEngineCall::Fail(HVServices::kErrNullParameter,
                                 "Field " + std::to_string(fieldIds[i]) + " holds no terms.");
      fields.push_back(fieldIds[i]);
    }
    std::vector<OZ::Store::RecNo> recnos;
    // The record numbers are gathered before the bridge is made, because their count is its total.
    if (HVResult rc = m_database->NumbersOf(records, recnos)) return rc;
    std::int64_t count = 0;
    {
      CProgressBridge bridge(progress, L"Adding Terms", recnos.size());
      const auto status =
          OZ::Terms::TermListOps(*lib).addFromRecords(info, fields, recnos, count, bridge.Fn());
      if (HVResult rc = termProgressResult(status, bridge)) return rc;
    }
    if (added) *added = count;
    return HVServices::kNoError;
  });
}

HVResult CTermList::LinkField(std::int32_t field) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!OZ::Store::Fields::isStored(field))
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Field " + std::to_string(field) + " cannot serve a term list.");
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    // Read only to be sure that the list still exists, so no link is written for a deleted one.
    if (HVResult rc = Info(lib, info)) return rc;
    return CEngineCall::Result(OZ::Store::TermListTable(*lib).link(m_listId, field));
  });
}

HVResult CTermList::GetLinkedFields(std::int16_t* count, std::int32_t* fields) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // The count is output only and says nothing about the array's size, so the caller must provide
    // room for kStoredCount fields, the number GetMaxLinkedFields returns.
    if (!count || !fields)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No field array was given.");
    *count = 0;
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    std::vector<OZ::Store::FieldId> linked;
    if (HVResult rc =
            CEngineCall::Result(OZ::Store::TermListTable(*lib).linkedFields(m_listId, linked)))
      return rc;
    // Caps the copy at the size the caller was told to provide, so a longer result cannot run past
    // the array.
    const std::size_t n = std::min<std::size_t>(linked.size(), OZ::Store::Fields::kStoredCount);
    for (std::size_t i = 0; i < n; ++i)
      fields[i] = linked[i];
    *count = static_cast<std::int16_t>(n);
    return HVServices::kNoError;
  });
}

bool CTermList::IsLinkedForType(std::int32_t referenceType) noexcept {
  bool out = false;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    TermListInfo info;
    if (HVResult rc = Info(lib, info)) return rc;
    std::vector<OZ::Store::FieldId> linked;
    if (HVResult rc =
            CEngineCall::Result(OZ::Store::TermListTable(*lib).linkedFields(m_listId, linked)))
      return rc;
    // A missing type service, a missing table or an unknown type number all give false without an
    // error.
    const auto table = m_types ? m_types->Table() : nullptr;
    const OZ::Store::RefTypeEntry* type = table ? table->byId(referenceType) : nullptr;
    if (!type) return HVServices::kNoError;
    // One linked field that the type has is enough.
    for (OZ::Store::FieldId f : linked)
      out = out || type->field(f) != nullptr;
    return HVServices::kNoError;
  });
  return out;
}

}  // namespace ozcore
