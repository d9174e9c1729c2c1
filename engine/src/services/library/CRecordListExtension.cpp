/*
 * Carries out operations on whole record lists: finding the row for typed text, sorting with
 * progress, writing temporary citations, reporting selected rows, combining lists and collecting
 * duplicates. Lists that are only read may be of any implementation, and CRecordList gives their
 * entries in a common form. SortRecordList and FindDuplicates rewrite the list they are given and
 * so accept just the engine's own class. To read a record, the library handle in its entry is
 * turned into an open database through m_service, and then into the library that holds the fields.
 */
#include "engine/src/services/library/CRecordListExtension.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine/src/import/DuplicateIndex.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/query/QueryCalls.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/terms/TermText.h"
#include "foundation/Common/Preferences.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::RecordList;

// Shared body of Copy, Union, Intersection and Difference. `op` gets both lists as const and
// returns its result by value, so the inputs stay as they were.
template <class Op>
HVResult CRecordListExtension::Combine(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                       HVServices::IRecordList** result, Op op) {
  return CEngineCall::Run([&]() -> HVResult {
    if (!result) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *result = nullptr;
    // Read in place: only the result is a new list.
    RecordList heldA, heldB;
    const RecordList* left = nullptr;
    // Starts at the empty `heldB`, so a null `b` counts as an empty list. Copy relies on this; the
    // two-list operations refuse a null `b` before they come here, or it would pass for an empty
    // list.
    const RecordList* right = &heldB;
    if (HVResult rc = CRecordList::Entries(a, heldA, left)) return rc;
    if (b) {
      if (HVResult rc = CRecordList::Entries(b, heldB, right)) return rc;
    }
    CRecordList* made = CRecordList::Create(m_service, op(*left, *right));
    // This reference belongs to the caller, who gets the pointer next.
    made->AddRef();
    *result = made;
    return HVServices::kNoError;
  });
}

// Gives the position, from 0, of the first row whose sort field begins with the typed text. The
// scan goes through the rows in order and does not need them to be sorted. With rows Adams, Baker
// and Brown, "Br" gives 2. If nothing matches, the row is -1 and the result is kErrNoProperty.
HVResult CRecordListExtension::TypeToSelect(HVServices::IRecordList* list, const char* prefix,
                                            const char* sortXml, std::int64_t* row) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!row) return CEngineCall::Fail(HVServices::kErrNullParameter, "No row out.");
    *row = -1;
    if (!prefix || !sortXml)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No prefix or sort order.");
    OZ::Query::SortOrder order;
    if (HVResult rc = CEngineCall::Result(OZ::Query::SortOrder::parse(sortXml, order))) return rc;
    // Only the first sort key counts, as it is the one that decides the main order of the rows. An
    // order without keys falls back to the author.
    const OZ::Store::FieldId field =
        order.keys.empty() ? OZ::Store::Fields::kAuthor : order.keys.front().field;
    RecordList held;
    const RecordList* records = nullptr;
    if (HVResult rc = CRecordList::Entries(list, held, records)) return rc;
    const std::wstring typed =
        OZ::Store::TextCodec::toWide(OZ::Store::TextCodec::toUtf8FromCaller(prefix));
    // Empty text begins every value and would pick the first readable row, so it counts as no
    // match. A field that is not stored is refused as well, because the loop reads stored fields
    // only.
    if (typed.empty() || !OZ::Store::Fields::isStored(field))
      return CEngineCall::Fail(HVServices::kErrNoProperty, "No row begins with the typed text.");
    const auto& items = records->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      CDatabase* database = m_service.DatabaseForHandle(items[i].db);
      OZ::Store::Library* lib = nullptr;
      // Store returns a nonzero result on failure. Such a row is passed over but still counts, so
      // the row returned remains a position in the caller's list.
      if (!database || database->Store(lib)) continue;
      OZ::Store::StyledText value;
      if (!lib->records().readField(items[i].recno, field, value)) continue;
      // A multi-line field (authors) sorts by its first line.
      const std::wstring& text = value.text();
      // Without a line break, find_first_of returns npos and the whole text is taken. "Baker, T."
      // followed by a line "Chen, L." gives "Baker, T.", so typing "Chen" does not find that row.
      const std::wstring first = text.substr(0, text.find_first_of(L"\r\n"));
      if (OZ::Terms::foldedStartsWith(first, typed)) {
        *row = static_cast<std::int64_t>(i);
        return HVServices::kNoError;
      }
    }
    return CEngineCall::Fail(HVServices::kErrNoProperty, "No row begins with the typed text.");
  });
}

// Cancelling can happen only before or after the sort, since the sort itself is given no progress
// function. Either way the caller's list ends in its old order.
HVResult CRecordListExtension::SortRecordList(HVServices::IRecordList* list, const char* sortXml,
                                              HVServices::IProgress* progress,
                                              std::int32_t) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    auto* ours = dynamic_cast<CRecordList*>(list);
    if (!ours) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    const std::size_t total = ours->List().size();
    CProgressBridge bridge(progress, L"Sorting References", total);
    auto step = bridge.Fn();
    if (step && !step(0, total)) return HVServices::kErrCancelled;
    // A full copy, needed because Sort reorders the list in place and a cancel at the final step
    // must bring the old order back.
    RecordList before = ours->List();
    if (HVResult rc = QueryCalls::Sort(*ours, sortXml)) return rc;
    if (step && !step(total, total)) {
      ours->List() = std::move(before);
      return HVServices::kErrCancelled;
    }
    return HVServices::kNoError;
  });
}

// Read once for each TextOfRecords call, so all the citations of one text use the same marks.
CRecordListExtension::CitationMarks CRecordListExtension::CitationMarks::Current() {
  auto symbol = [](Common::CPrefString& pref) {
    pref.Synch();
    return std::wstring(static_cast<const wchar_t*>(pref));
  };
  // Filled by position: opening mark, closing mark, record number marker. Swapping two of them
  // would compile and give wrong citations.
  return {symbol(Common::Preferences::strOpenExpr), symbol(Common::Preferences::strCloseExpr),
          symbol(Common::Preferences::strRecNumMarker)};
}

// With the marks {, } and #, the authors "Smith, J." and "Jones, K." on two lines, the year 2004
// and record 12 give {Smith, 2004 #12}.
std::wstring CRecordListExtension::TemporaryCitation(const CitationMarks& marks,
                                                     const std::wstring& authors,
                                                     const std::wstring& year,
                                                     OZ::Store::RecNo recno) {
  // The first author's family name: the first line up to its comma.
  std::wstring name = authors.substr(0, authors.find_first_of(L"\r\n"));
  // A name without a comma is kept whole, because find then returns npos.
  name = OZ::Terms::trimmedTerm(name.substr(0, name.find(L',')));
  std::wstring citation = name;
  const std::wstring y = OZ::Terms::trimmedTerm(year);
  // Separators are added only after something already written: without an author the example gives
  // {2004 #12}, and with neither author nor year {#12}.
  if (!y.empty()) citation += (citation.empty() ? L"" : L", ") + y;
  citation += (citation.empty() ? L"" : L" ") + marks.marker + std::to_wstring(recno);
  return marks.open + citation + marks.close;
}

// The citations follow each other in list order with nothing put between them. The text is handed
// out only at the end, so a cancel or an error leaves `text` null.
HVResult CRecordListExtension::TextOfRecords(HVServices::IRecordList* list,
                                             HVServices::IWideString** text,
                                             HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text out.");
    *text = nullptr;
    RecordList held;
    const RecordList* records = nullptr;
    if (HVResult rc = CRecordList::Entries(list, held, records)) return rc;
    const CitationMarks marks = CitationMarks::Current();
    const auto& items = records->items();
    CProgressBridge bridge(progress, L"Copying References", items.size());
    auto step = bridge.Fn();
    std::wstring out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Progress is reported at every hundredth row, starting with row 0: a list of 250 reports at
      // 0, 100 and 200.
      if (step && i % 100 == 0 && !step(i, items.size())) return HVServices::kErrCancelled;
      CDatabase* database = m_service.DatabaseForHandle(items[i].db);
      OZ::Store::Library* lib = nullptr;
      // Unlike in TypeToSelect, a record that cannot be reached ends the call, because leaving it
      // out would give a text that lacks a citation without saying so.
      if (!database || database->Store(lib))
        return CEngineCall::Fail(HVServices::kErrNoProperty,
                                 "The record " + RecordList::keyOf(items[i]) + " is not open.");
      // A failure to read the author ends the call, while the result of reading the year is
      // ignored, since a citation can do without one.
      OZ::Store::StyledText author, year;
      if (HVResult rc = CEngineCall::Result(
              lib->records().readField(items[i].recno, OZ::Store::Fields::kAuthor, author)))
        return rc;
      (void)lib->records().readField(items[i].recno, OZ::Store::Fields::kYear, year);
      out += TemporaryCitation(marks, author.text(), year.text(), items[i].recno);
    }
    return CEngineCall::SetWideString(text, out);
  });
}

// The sink is told positions in `list`, not in `selected`, which only says which records count.
HVResult CRecordListExtension::DoForSelected(HVServices::IRecordList* list,
                                             HVServices::IRecordList* selected,
                                             IDoForSelectedSink* sink) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sink) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sink.");
    RecordList heldRows, heldChosen;
    const RecordList* rows = nullptr;
    const RecordList* chosen = nullptr;
    if (HVResult rc = CRecordList::Entries(list, heldRows, rows)) return rc;
    if (HVResult rc = CRecordList::Entries(selected, heldChosen, chosen)) return rc;
    // Rows past what the sink can number are not told.
    RecordList::forEachHeld(*rows, *chosen, INT32_MAX, [&](std::size_t row) {
      // The INT32_MAX limit given to forEachHeld keeps this cast within range. What the sink
      // returns goes back to forEachHeld.
      return sink->OnSelected(static_cast<std::int32_t>(row));
    });
    return HVServices::kNoError;
  });
}

HVResult CRecordListExtension::Copy(HVServices::IRecordList* list,
                                    HVServices::IRecordList** copy) noexcept {
  // The function returns its list by value, which makes the copy; the second list is the empty one
  // of Combine.
  return Combine(list, nullptr, copy, [](const RecordList& l, const RecordList&) { return l; });
}

HVResult CRecordListExtension::Union(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                     HVServices::IRecordList** result) noexcept {
  // Checked outside Combine, so in this case `result` is not set to null.
  if (!b) return CEngineCall::Fail(HVServices::kErrNullParameter, "No second list.");
  return Combine(a, b, result, [](const RecordList& l, const RecordList& r) {
    return RecordList::unionOf(l, r);
  });
}

HVResult CRecordListExtension::Intersection(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                            HVServices::IRecordList** result) noexcept {
  // Reading a null list as empty would make the intersection empty and hide the mistake.
  if (!b) return CEngineCall::Fail(HVServices::kErrNullParameter, "No second list.");
  return Combine(a, b, result, [](const RecordList& l, const RecordList& r) {
    return RecordList::intersection(l, r);
  });
}

HVResult CRecordListExtension::Difference(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                          HVServices::IRecordList** result) noexcept {
  if (!b) return CEngineCall::Fail(HVServices::kErrNullParameter, "No second list.");
  // The order matters here: `l` is the list reduced and `r` what is taken from it. With 1, 2, 3
  // and 2, the result is 1, 3.
  return Combine(a, b, result, [](const RecordList& l, const RecordList& r) {
    return RecordList::difference(l, r);
  });
}

// Gives two results: `list` is cut down to the records that have a duplicate, set by set, and
// `later` gets the same records without the first of each set. If A1, B1, A2, C1, B2 is the sorted
// list and equal letters match, `list` becomes A1, A2, B1, B2 and `later` A2, B2.
HVResult CRecordListExtension::FindDuplicates(HVServices::IRecordList* list, std::int32_t,
                                              const char* sortXml, HVServices::IRecordList** later,
                                              std::int32_t, std::int32_t option,
                                              HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!later) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *later = nullptr;
    // The entries are replaced directly at the end, which the interface offers no single call for,
    // so a list of another class is refused.
    auto* mine = dynamic_cast<CRecordList*>(list);
    if (!mine)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list of the engine.");
    OZ::Query::SortOrder order;
    if (HVResult rc =
            CEngineCall::Result(OZ::Query::SortOrder::parse(sortXml ? sortXml : "", order)))
      return rc;
    OZ::Import::DuplicateRule rule;
    rule.ignorePunctuation = option == 5;
    // The fields of the sort order also decide what makes two records duplicates: sorting by
    // author and year compares just those two.
    for (const auto& key : order.keys)
      rule.fields.push_back(key.field);
    // Sorting comes first because it decides which record leads its set and so stays out of
    // `later`. A cancel after this point leaves the list sorted but with all its records.
    if (HVResult rc = list->SortRecords(sortXml)) return rc;

    // Sets by their comparison keys, in the order their first references come.
    const auto& items = mine->List().items();
    // Maps a comparison key to its place in `sets`. The map alone would order the sets by key
    // text; the vector keeps them in the order they were met.
    std::map<std::wstring, std::size_t> setOf;
    std::vector<std::vector<OZ::Store::RecordRef>> sets;
    CProgressBridge bridge(progress, L"Finding duplicates", items.size());
    OZ::Store::ProgressFn step = bridge.Fn();
    const OZ::Import::DuplicateIndex index(rule);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (step && i % 100 == 0 && !step(i, items.size()))
        return CEngineCall::Fail(HVServices::kErrCancelled, "Finding duplicates was cancelled.");
      CDatabase* db = m_service.DatabaseForHandle(items[i].db);
      OZ::Store::Library* library = nullptr;
      // A row whose library cannot be reached joins no set, so it is also gone from the rewritten
      // list. The same goes for a record without a comparison key.
      if (!db || db->Store(library)) continue;
      OZ::Store::RecordData record;
      if (HVResult rc = CEngineCall::Result(library->records().read(items[i].recno, record)))
        return rc;
      auto key = index.keyOf(record);
      if (!key) continue;
      // emplace changes nothing if the key is known, and `it` then points at the earlier set. For
      // a new key, the size before emplace_back is the index of the set about to be added: 0 for
      // the first.
      auto [it, fresh] = setOf.emplace(std::move(*key), sets.size());
      if (fresh) sets.emplace_back();
      sets[it->second].push_back(items[i]);
    }
    // The loop asks only at every hundredth row, so this is the last chance to stop before the
    // list is rewritten.
    if (bridge.Cancelled())
      return CEngineCall::Fail(HVServices::kErrCancelled, "Finding duplicates was cancelled.");
    OZ::Store::RecordList kept, others;
    for (const auto& set : sets) {
      // A set of one has no duplicate and goes into neither result.
      if (set.size() < 2) continue;
      for (std::size_t i = 0; i < set.size(); ++i) {
        kept.add(set[i]);
        if (i > 0) others.add(set[i]);
      }
    }
    // Replaced only now, since `items` refers to this same list and the loop above reads from it.
    mine->List() = std::move(kept);
    CRecordList* made = CRecordList::Create(m_service, std::move(others));
    made->AddRef();
    *later = made;
    return HVServices::kNoError;
  });
}

// Passes the call to the list itself, so it works with any implementation. For the engine's own
// lists, a malformed key or one not in the list comes back as an error.
HVResult CRecordListExtension::RemoveRecordKey(HVServices::IRecordList* list,
                                               const char* key) noexcept {
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
  return list->RemoveRecordKey(key);
}

HVResult CRecordListExtension::Contains(HVServices::IRecordList* list, const char* key,
                                        bool* found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!found) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *found = false;
    OZ::Store::RecordRef ref;
    // A malformed key is an error rather than an answer of false, so the caller can tell it from a
    // record that is not in the list.
    if (!key || !RecordList::parseKey(key, ref))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               std::string("Not a record key: ") + (key ? key : "(none)") + ".");
    // The engine's own list is searched in place. Other lists, groups included, are first read in
    // full into a native one, which costs more for each question; a null list fails there.
    if (auto* mine = dynamic_cast<CRecordList*>(list)) {
      *found = mine->List().contains(ref);
      return HVServices::kNoError;
    }
    RecordList native;
    if (HVResult rc = CRecordList::ToNative(list, native)) return rc;
    *found = native.contains(ref);
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
