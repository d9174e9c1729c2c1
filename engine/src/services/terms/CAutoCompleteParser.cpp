/*
 * Completes and colours the terms of a field by handing its text to a parser that works on a
 * snapshot of the bound term list. Bind drops all former state and takes the list; Parse and
 * GetCursor call Refresh first, which keeps the snapshot while the library is unchanged. The calls
 * that take a term number use the parser as it stands, without refreshing. Something not found is
 * no error: the call succeeds and says so through found or a term number of -1.
 */
#include "engine/src/services/terms/CAutoCompleteParser.h"

#include <algorithm>
#include <string>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/terms/CTermCursor.h"
#include "engine/src/services/terms/CTermList.h"
#include "engine/src/storage/Library.h"
#include "engine/src/terms/TermListOps.h"

namespace ozcore {

using HVServices::HVResult;
using Refloom::AutoComplete::ColorRunsRecord;
using Refloom::AutoComplete::ScrpSTElement;

namespace {

// The runs of a colour record another side made, as start and red; the starts
// are kept within the text and ascending, whatever the record says.
std::vector<OZ::Terms::ColourRun> colourRunsOfRecord(const std::uint8_t* record,
                                                     std::size_t length) {
  std::vector<OZ::Terms::ColourRun> out;
  const std::size_t count = ColorRunsRecord::CountOf(record);
  for (std::size_t i = 0; i < count; ++i) {
    const ScrpSTElement e = ColorRunsRecord::ElementOf(record, i);
    // Negative starts are caught before the cast, which would turn them into huge values that the
    // next line puts at the end of the text.
    std::size_t start = e.startChar < 0 ? 0 : static_cast<std::size_t>(e.startChar);
    start = std::min(start, length);
    // With a length of 10, the starts -3, 7, 5 and 40 become 0, 7, 7 and 10.
    if (!out.empty() && start < out.back().start) start = out.back().start;
    out.push_back(OZ::Terms::ColourRun{start, e.red != 0});
  }
  return out;
}

}  // namespace

// Succeeds without a list, leaving no snapshot, so callers must check for that themselves. The new
// snapshot and generation are stored only after all reads went well; a failure keeps the old ones,
// and the next call tries again.
HVResult CAutoCompleteParser::Refresh() {
  if (!m_list) return HVServices::kNoError;
  OZ::Store::Library* lib = nullptr;
  OZ::Store::TermListInfo info;
  if (HVResult rc = m_list->Info(lib, info)) return rc;
  // While a transaction is open the list is read on each call, as the generation alone is not
  // taken as proof that nothing changed.
  if (m_snapshot && m_generation == lib->generation() && !lib->inTransaction())
    return HVServices::kNoError;
  OZ::Terms::TermListOps ops(*lib);
  std::vector<OZ::Store::TermEntry> entries;
  if (HVResult rc = CEngineCall::Result(ops.table().entries(info.id, entries))) return rc;
  OZ::Terms::Splitting splitting;
  if (HVResult rc = CEngineCall::Result(ops.splittingOf(info, splitting))) return rc;
  // A journal field holds one journal a line, whatever the list.
  if (m_journalField) splitting.wholeLines = true;
  // Stays -1 for lists of other kinds than journals.
  int column = -1;
  if (info.kind == OZ::Store::TermKind::kJournals) {
    // The field's place among the list's fields says which form it holds.
    std::vector<OZ::Store::FieldId> fields;
    if (HVResult rc = CEngineCall::Result(ops.table().linkedFields(info.id, fields))) return rc;
    const auto at = std::find(fields.begin(), fields.end(), m_field);
    // The first linked field gives column 0, the third 2, and the fifth is held at 3. A field that
    // is not linked to the list uses column 0.
    column =
        at == fields.end() ? 0 : static_cast<int>(std::min<std::ptrdiff_t>(at - fields.begin(), 3));
  }
  // The snapshot is const and replaced as a whole, so a position found in an older one does not
  // shift for a cursor that was made from it.
  m_snapshot = std::make_shared<const OZ::Terms::TermSnapshot>(
      entries, info.kind == OZ::Store::TermKind::kJournals);
  if (!m_parser.bound())
    m_parser.bind(m_snapshot, std::move(splitting), column);
  else
    m_parser.update(m_snapshot, std::move(splitting), column);
  // What was read inside a transaction may yet be rolled back. Storing -1 keeps the check above
  // from accepting it once the transaction has ended.
  m_generation = lib->inTransaction() ? -1 : lib->generation();
  return HVServices::kNoError;
}

// The list, the snapshot and its generation stay as they are, so no new Bind is needed. The colour
// runs handed out by Parse are gone after this.
HVResult CAutoCompleteParser::Reset() noexcept {
  m_parser.reset();
  m_colors.Clear();
  return HVServices::kNoError;
}

// A null list just unbinds. The old state is dropped before the new list is checked, so a refused
// list leaves the object unbound rather than on its former list.
HVResult CAutoCompleteParser::Bind(Refloom::ITermList* list, std::int16_t field,
                                   bool journalField) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    m_list = nullptr;
    m_snapshot.reset();
    m_parser = OZ::Terms::CompletionParser();
    m_colors.Clear();
    if (!list) return HVServices::kNoError;
    auto* ours = dynamic_cast<CTermList*>(list);
    if (!ours)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "The term list is not one of this engine's.");
    m_list = Ovalith::CBasePtr<CTermList>(ours);
    m_field = field;
    m_journalField = journalField;
    m_generation = -1;
    // If this read fails, the error goes to the caller but m_list stays set, and the next Parse or
    // GetCursor reads again.
    return Refresh();
  });
}

HVResult CAutoCompleteParser::GetTermList(Refloom::ITermList** list) noexcept {
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
  *list = m_list.get();
  // The caller gets a reference of its own to release. With nothing bound the list is null and the
  // call still succeeds.
  if (*list) (*list)->AddRef();
  return HVServices::kNoError;
}

// The colours come back null when nothing is bound, when the call fails, or when current already
// holds the same runs. Otherwise they point into m_colors, which this object owns, and hold only
// until a later Parse, Reset or Bind changes it.
HVResult CAutoCompleteParser::Parse(const wchar_t* text, std::int32_t length,
                                    const std::uint8_t* current,
                                    Refloom::AutoComplete::CompletionRecord* completion,
                                    const std::uint8_t** colors) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (colors) *colors = nullptr;
    if (length < 0 || (length > 0 && !text))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No text was given.");
    const std::int64_t caret = completion ? completion->caret : -1;
    // Cleared before Refresh can fail, so an early return leaves no completion from an earlier
    // call in the record.
    if (completion) {
      completion->termNumber = -1;
      completion->term[0] = 0;
      completion->trailingWhiteSpace = 0;
    }
    if (HVResult rc = Refresh()) return rc;
    const std::wstring_view view(text ? text : L"", static_cast<std::size_t>(length));
    const OZ::Terms::CompletionParser::Completion found = m_parser.parse(view, caret);
    if (completion && found.termNumber >= 0) {
      // One place is kept for the closing zero: in an array of 8, a term of 12 characters is cut
      // to 7.
      const std::size_t n = std::min(found.term.size(), std::size(completion->term) - 1);
      std::copy_n(found.term.begin(), n, completion->term);
      completion->term[n] = 0;
      completion->termNumber = found.termNumber;
      completion->trailingWhiteSpace = static_cast<std::int32_t>(found.trailing);
    }
    if (!m_parser.bound() || !colors) return HVServices::kNoError;
    // Capped before the comparison, since a record can hold no more than this; uncapped runs of a
    // long text would never equal the record made from them.
    const auto runs = OZ::Terms::capColourRuns(m_parser.colours(), ColorRunsRecord::kMaxElements);
    if (current && colourRunsOfRecord(current, view.size()) == runs) return HVServices::kNoError;
    m_colors.Clear();
    for (const OZ::Terms::ColourRun& run : runs) {
      ScrpSTElement e;
      e.startChar = static_cast<std::int32_t>(run.start);
      // colourRunsOfRecord takes any value but 0 as red, so this record compares equal when it is
      // passed back as current.
      e.red = run.red ? 65535 : 0;
      // A refused append ends the list; the runs added so far are still handed out.
      if (!m_colors.Append(e)) break;
    }
    *colors = m_colors.data();
    return HVServices::kNoError;
  });
}

HVResult CAutoCompleteParser::AcceptCompletion(std::int32_t* consumeReturn) noexcept {
  const bool consume = m_parser.accept();
  if (consumeReturn) *consumeReturn = consume ? 1 : 0;
  return HVServices::kNoError;
}

HVResult CAutoCompleteParser::GetTermInfo(std::int32_t termNumber, HVServices::IWideString** text,
                                          std::int32_t* start, std::int32_t* trailingWhiteSpace,
                                          std::int32_t* found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (found) *found = 0;
    OZ::Terms::TermSpan span;
    std::wstring term;
    if (!m_parser.span(termNumber, span) || !m_parser.termText(termNumber, 0, term))
      return HVServices::kNoError;
    if (start) *start = static_cast<std::int32_t>(span.start);
    if (trailingWhiteSpace) *trailingWhiteSpace = static_cast<std::int32_t>(span.trailing);
    if (text)
      if (HVResult rc = CEngineCall::SetWideString(text, term)) return rc;
    // Set last, so a failure to hand over the text leaves found at 0 even though start and
    // trailingWhiteSpace are already filled.
    if (found) *found = 1;
    return HVServices::kNoError;
  });
}

HVResult CAutoCompleteParser::GetTermText(std::int32_t termNumber, HVServices::IWideString** text,
                                          std::int32_t trailingWhiteSpace,
                                          std::int32_t* found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (found) *found = 0;
    std::wstring term;
    // A negative count is raised to 0, as the cast to an unsigned size would make it huge.
    if (!m_parser.termText(termNumber,
                           static_cast<std::size_t>(std::max<std::int32_t>(trailingWhiteSpace, 0)),
                           term))
      return HVServices::kNoError;
    if (text)
      if (HVResult rc = CEngineCall::SetWideString(text, term)) return rc;
    if (found) *found = 1;
    return HVServices::kNoError;
  });
}

HVResult CAutoCompleteParser::GetCursor(const wchar_t* text, Refloom::ITermCursor** cursor,
                                        std::int32_t* found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!cursor) return CEngineCall::Fail(HVServices::kErrNullParameter, "No cursor out.");
    *cursor = nullptr;
    if (found) *found = 0;
    if (HVResult rc = Refresh()) return rc;
    if (!m_snapshot || !text) return HVServices::kNoError;
    const std::size_t at = m_snapshot->find(text);
    // A position at or past the end of the forms means that the text is not in the list.
    if (at >= m_snapshot->forms().size()) return HVServices::kNoError;
    auto* made = new CTermCursor(m_snapshot, at);
    // This reference belongs to the caller, who must release it.
    made->AddRef();
    *cursor = made;
    if (found) *found = 1;
    return HVServices::kNoError;
  });
}

HVResult CAutoCompleteParser::GetCursorTerm(Refloom::ITermCursor* cursor, const wchar_t* prefix,
                                            HVServices::IWideString** term,
                                            std::int32_t* found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (found) *found = 0;
    // The cast gives null for a null cursor as well as for one of another class, so both end in
    // the same error.
    auto* ours = dynamic_cast<CTermCursor*>(cursor);
    if (!ours) return CEngineCall::Fail(HVServices::kErrNullParameter, "No cursor was given.");
    const std::wstring& text = ours->Current().text;
    // The text comes from the cursor itself, so neither the parser nor a refresh is needed. A null
    // prefix counts as empty.
    if (!OZ::Terms::foldedStartsWith(text, prefix ? prefix : L"")) return HVServices::kNoError;
    if (term)
      if (HVResult rc = CEngineCall::SetWideString(term, text)) return rc;
    if (found) *found = 1;
    return HVServices::kNoError;
  });
}

HVResult CAutoCompleteParser::RecordCompletion(std::int32_t termNumber, const wchar_t* completion,
                                               std::int32_t completed) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // A null completion is passed on as empty text and a negative count as 0.
    m_parser.recordCompletion(termNumber, completion ? completion : L"",
                              static_cast<std::size_t>(std::max<std::int32_t>(completed, 0)));
    return HVServices::kNoError;
  });
}

HVResult CAutoCompleteParser::SelectionAtTermEnd(std::int32_t selectionStart,
                                                 std::int32_t selectionEnd, bool caret,
                                                 bool trailingWhiteSpace, std::int32_t* termNumber,
                                                 std::int32_t* result) noexcept {
  // Remains -1 for the caller if the parser names no term.
  int k = -1;
  const bool at =
      m_parser.selectionAtTermEnd(selectionStart, selectionEnd, caret, trailingWhiteSpace, k);
  if (termNumber) *termNumber = k;
  if (result) *result = at ? 1 : 0;
  return HVServices::kNoError;
}

}  // namespace ozcore
