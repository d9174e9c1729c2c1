// The subject bibliography's terms (gathered from the chosen fields, selected, ordered) and
// the steps that write a term's heading and references.
#include "app/content/SubjectBib/SubjectBibController.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Refloom/IParsedRecord.h"
#include "app/content/SubjectBib/SBOutputFacilitator.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/SortSpec.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleEditorUtils.h"
#include "foundation/Common/TextCase.h"
#include "foundation/Common/TextRule.h"

namespace {

// The pointer itself is returned by reference, so that the constructor can set it and the
// destructor can clear it.
SubjectBibController*& sbInstance() {
  static SubjectBibController* instance = nullptr;
  return instance;
}

Ovalith::CBasePtr<HVServices::IDatabaseList> sbOpenLibraries() {
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) HVServices::FailOnError(HVServices::kErrNotImplemented);
  Ovalith::CBasePtr<HVServices::IDatabaseList> libraries;
  HVServices::FailOnError(service->GetDatabaseList(libraries.Out()));
  return libraries;
}

Ovalith::CBasePtr<HVServices::IRecordList> sbListOf(const std::vector<std::string>& keys) {
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  HVServices::FailOnError(sbOpenLibraries()->CreateRecordList(list.Out()));
  // The keys go in one by one in the given order, which is how ProcessTerm passes on its ranking.
  // A key that cannot be added does not stop the others, so callers loop over the list's own count
  // and not over the number of keys.
  for (const std::string& key : keys)
    (void)list->AddRecordKey(key.c_str());
  return list;
}

// Each search starts again at the beginning, so the replacement must not contain the searched
// text, and the searched text must not be empty; otherwise the loop would not end.
void sbReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from))
    text.replace(at, from.size(), to);
}

void sbAppend(CStyledString& heading, const std::wstring& text, std::uint16_t face) {
  if (text.empty()) return;
  CStyleRunElement run;
  run.length = static_cast<std::int32_t>(text.size());
  run.face = face;
  heading.AddStyledText(text.c_str(), static_cast<int>(text.size()), run);
}

std::uint16_t sbFace(bool bold, bool italic, bool underline) {
  return static_cast<std::uint16_t>((bold ? kStyleBold : 0) | (italic ? kStyleItalic : 0) |
                                    (underline ? kStyleUnderline : 0));
}

}  // namespace

// --- the object

SubjectBibController& SubjectBibController::GetInstance() {
  // The result of new is not lost: the constructor stores the object in sbInstance(), which the
  // next line reads.
  if (!sbInstance()) new SubjectBibController();
  return *sbInstance();
}

SubjectBibController::SubjectBibController() {
  // Registered before the style is set up, so that a GetInstance call made during construction
  // finds this object instead of constructing another one.
  sbInstance() = this;
  SetOutputStyle(Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle(), true);
  m_layoutModified = false;
}

SubjectBibController::~SubjectBibController() {
  if (m_terms) ClearTerms(*m_terms);
  // Only the registered object clears the pointer; destroying another instance leaves it alone.
  if (sbInstance() == this) sbInstance() = nullptr;
}

// --- gathering

Ovalith::CBasePtr<HVServices::IDatabase> SubjectBibController::TransformLibrary() const {
  // Without a list, or with an empty one, the result is a null pointer, which GatherTerms stores
  // and AddFieldTerms passes on to SetUpAuthor as it is.
  if (!m_recordList || m_recordList->GetCount() == 0) return {};
  Ovalith::CBasePtr<HVServices::IString> key;
  HVServices::FailOnError(m_recordList->GetRecordKey(0, key.Out()));
  Ovalith::CBasePtr<HVServices::IDatabase> library;
  if (key) HVServices::FailOnError(m_recordList->GetRecordDatabase(key->c_str(), library.Out()));
  return library;
}

std::wstring SubjectBibController::ReferenceTypeName(const std::wstring& number) {
  // The type field's term arrives as decimal text, so "17" becomes type 17; text without leading
  // digits becomes 0.
  const HVServices::ReferenceTypeID id =
      static_cast<HVServices::ReferenceTypeID>(std::wcstol(number.c_str(), nullptr, 10));
  HVServices::HVResult why = 0;
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table = GetReferenceTypeTable(&why);
  HVServices::FailOnError(static_cast<std::int16_t>(why));
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> type;
  HVServices::FailOnError(table->GetTypeByNumber(id, type.Out()));
  Ovalith::CBasePtr<HVServices::IString> name;
  HVServices::FailOnError(type->GetName(name.Out()));
  // A missing name becomes an empty string, and AddFieldTerms then drops the term because its
  // display text is empty.
  return Common::WideText(name && name->c_str() ? name->c_str() : "");
}

void SubjectBibController::AddFieldTerms(Refloom::IParsedRecord& record, HVServices::FieldID field,
                                         const std::string& key, TermVector& terms) {
  const std::int32_t flags = Refloom::kFieldTermsPlain |
                             (m_authorsSeparate ? Refloom::kFieldTermsNames : 0) |
                             (m_othersSeparate ? Refloom::kFieldTermsOthers : 0);
  Ovalith::CBasePtr<HVServices::IWideStringList> entries;
  HVServices::FailOnError(record.GetFieldTerms(field, flags, entries.Out()));
  if (!entries) return;
  for (std::uint32_t i = 0; i < entries->size(); ++i) {
    const wchar_t* entry = entries->item(static_cast<std::int32_t>(i));
    auto term = std::make_unique<termCriteria>();
    term->fieldID = static_cast<std::int16_t>(field);
    term->displayText = entry ? entry : L"";
    if (field == HVServices::Fields::kType) {
      // The number is looked up in the type table only the first time a gathering meets it; later
      // references of the same type take the name from the map.
      auto [at, fresh] = m_typeNames.try_emplace(term->displayText);
      if (fresh) at->second = ReferenceTypeName(term->displayText);
      term->displayText = at->second;
    }
    // The sort key is taken after the type number has been replaced by its name, so reference
    // types are ordered by name and not by number.
    term->sortKey = term->displayText;
    term->Normalize();
    if (term->sortKey.empty() || term->displayText.empty()) continue;
    termCriteria::RemoveInternalLineBreaks(term->displayText);
    term->SetUpAuthor(m_transformLibrary.get());
    // The vector has to be sorted by the terms' operator< on entry, and inserting at the lower
    // bound keeps it so without duplicates. If reference A brings "Birds", the term is inserted
    // with key A; when reference B brings an equal term, the search finds the first one and only
    // key B is added to it.
    auto at = std::lower_bound(terms.begin(), terms.end(), term,
                               [](const std::unique_ptr<termCriteria>& a,
                                  const std::unique_ptr<termCriteria>& b) { return *a < *b; });
    termCriteria* kept = nullptr;
    if (at == terms.end() || **at != *term)
      kept = terms.insert(at, std::move(term))->get();
    else
      kept = at->get();
    // A reference adds all its terms before the next one does: its key, if there, is last.
    if (kept->recordKeys.empty() || kept->recordKeys.back() != key) kept->recordKeys.push_back(key);
  }
}

void SubjectBibController::GatherTerms(SubjectBibProgress* progress) {
  m_gatheredFields = m_fields;
  Ovalith::CBasePtr<HVServices::IRecordList> source;
  if (m_useRecordList) {
    source = m_recordList;
  } else {
    Ovalith::CBasePtr<HVServices::IDatabase> first;
    HVServices::FailOnError(sbOpenLibraries()->GetDatabaseAt(0, first.Out()));
    HVServices::FailOnError(first->GetAllRecords(source.Out()));
  }
  if (!source) HVServices::FailOnError(HVServices::kErrNullParameter);
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser) HVServices::FailOnError(HVServices::kErrNotImplemented);
  const std::int64_t count = source->GetCount();
  m_transformLibrary = TransformLibrary();
  m_typeNames.clear();
  if (progress) progress->beginProgress(count);
  // The destructor ends the progress display on each way out: the normal end, a cancel, or an
  // exception from an engine call. It is set up only after beginProgress, so an end always follows
  // a begin.
  struct EndProgress {
    SubjectBibProgress* p;
    ~EndProgress() {
      if (p) p->endProgress();
    }
  } ending{progress};
  // The new terms are built apart from m_terms and replace them only after the loop, so an
  // exception on the way leaves the earlier terms in place.
  auto terms = std::make_unique<TermVector>();
  // A reference listed twice is read once: its terms would only repeat its key.
  std::unordered_set<std::string> seen;
  for (std::int64_t i = 0; i < source->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    HVServices::FailOnError(source->GetRecordKey(i, key.Out()));
    const std::string text = key && key->c_str() ? key->c_str() : "";
    if (seen.insert(text).second) {
      Ovalith::CBasePtr<Refloom::IParsedRecord> record;
      HVServices::FailOnError(parser->ParseListRecord(source.get(), text.c_str(), record.Out()));
      for (HVServices::FieldID field : m_fields)
        AddFieldTerms(*record, field, text, *terms);
    }
    // A repeated reference also counts as a step, so the steps add up to the announced count. A
    // cancel is noticed after the current reference has been added in full, and the terms gathered
    // up to then are kept.
    if (progress && !progress->incrementProgress()) break;
  }
  if (m_terms) ClearTerms(*m_terms);
  m_terms = std::move(terms);
  // AddFieldTerms left the vector in ascending term order, and the sort state is set to match. The
  // first ToggleSortTerms(0) after a gathering therefore reverses the list.
  m_termSortKey = 0;
  m_termSortAscending = true;
}

// Frees the terms but leaves the vector's size as it was, with null slots. Code that may see such
// a vector has to test each pointer, as SelectTerms does.
void SubjectBibController::ClearTerms(TermVector& terms) {
  for (std::unique_ptr<termCriteria>& term : terms)
    term.reset();
}

void SubjectBibController::SelectTerms(const std::vector<std::int64_t>& indexes) {
  if (!m_terms) return;
  for (const std::unique_ptr<termCriteria>& term : *m_terms)
    if (term) term->selected = false;
  // Indexes count in the current order of m_terms, so they must be taken after the last sort. One
  // out of range is skipped, and a repeated one changes nothing.
  for (std::int64_t i : indexes)
    if (i >= 0 && i < static_cast<std::int64_t>(m_terms->size()) && (*m_terms)[std::size_t(i)])
      (*m_terms)[std::size_t(i)]->selected = true;
}

void SubjectBibController::ToggleSortTerms(std::int16_t key) {
  if (!m_terms) return;
  bool (*order)(const termCriteria*, const termCriteria*) = nullptr;
  // Starting from key 0 ascending, passing 0 gives descending, 0 again gives ascending, and 1 then
  // gives ascending record counts. A new key always starts ascending, and a key other than 0 sorts
  // by record count.
  if (key == m_termSortKey && m_termSortAscending) {
    order = key == 0 ? greaterTermP : greaterRecsP;
    m_termSortAscending = false;
  } else {
    m_termSortKey = key;
    m_termSortAscending = true;
    order = key == 0 ? lessTermP : lessRecsP;
  }
  std::sort(m_terms->begin(), m_terms->end(),
            [order](const std::unique_ptr<termCriteria>& a,
                    const std::unique_ptr<termCriteria>& b) { return order(a.get(), b.get()); });
}

// --- output steps

void SubjectBibController::ParseFormatSymbolics(std::wstring& text) const {
  // Both cases of "^p" and "^l" become a carriage return, so "^p^p" gives two. There is no escape
  // for these symbols, so they cannot appear literally in a prefix or suffix.
  sbReplaceAll(text, L"^p", L"\r");
  for (const wchar_t* symbol : {L"^l", L"^P", L"^L"})
    sbReplaceAll(text, symbol, L"\r");
  sbReplaceAll(text, L"^t", L"\t");
}

void SubjectBibController::BeginSubjectBibliography(ISBOutputFacilitator& facilitator) {
  facilitator.Init();
  facilitator.SetMargins(m_leftMargin, m_rightMargin, m_topMargin, m_bottomMargin);
  const std::filesystem::path file = LayoutStyleFile();
  std::error_code ec;
  // The error code is not examined here: if the folder is missing, saving the style below fails
  // and the exception reports it.
  if (!file.empty()) std::filesystem::create_directories(file.parent_path(), ec);
  // Formatting with a stale or missing file would write another layout than the one set.
  if (file.empty() || !StyleEditorUtils::SaveStyleWithPath_style(file.wstring(), m_layoutStyle))
    throw std::runtime_error("The subject bibliography's layout could not be written to " +
                             file.string() + ".");
  // From here on outputStyleName() returns the file's path, so FormatList formats with the layout
  // style. The switch follows the successful save, so a failed one leaves the name untouched. A
  // second Begin without an End between them would store the path as the saved name and lose the
  // real one.
  m_savedOutputStyle = m_outputStyle;
  m_outputStyle = file.wstring();
}

void SubjectBibController::EndSubjectBibliography(ISBOutputFacilitator&) {
  ResetOutputStyle();
}

void SubjectBibController::ResetOutputStyle() {
  if (m_savedOutputStyle.empty()) return;
  m_outputStyle = m_savedOutputStyle;
  // An empty saved name means that no output is in progress, so calling this again does nothing.
  m_savedOutputStyle.clear();
}

// Joins prefix, term, count, record numbers and suffix, each with its own face. With the default
// settings, a term "Birds" with 3 records gives "\rBirds\t(3)\r\r", the term in bold and the count
// plain. Capitals are applied to a copy, so the stored term keeps its spelling.
CStyledString SubjectBibController::TermHeading(const termCriteria& term) const {
  std::wstring prefix = m_termsPrefix, suffix = m_termsSuffix;
  ParseFormatSymbolics(prefix);
  ParseFormatSymbolics(suffix);
  const std::uint16_t termFace = sbFace(m_termsBold, m_termsItalic, m_termsUnderline);
  CStyledString heading;
  sbAppend(heading, prefix, termFace);
  std::wstring shown = term.displayText;
  if (m_termsUpperCase)
    for (std::size_t i = 0; i < shown.size(); ++i)
      Ovalith::TextCase::SetLetterCase(shown, i, true);
  sbAppend(heading, shown, termFace);
  if (m_termCounts) {
    // The tab is a run of its own with no face, so an underlined term or count does not underline
    // the gap between them.
    sbAppend(heading, L"\t", 0);
    sbAppend(heading, L"(" + std::to_wstring(term.recordCount()) + L")",
             sbFace(m_termCountsBold, m_termCountsItalic, m_termCountsUnderline));
  }
  if (m_listOfRecords) {
    // The record numbers of the term's references, however many and however long.
    std::wstring ids;
    Ovalith::CBasePtr<HVServices::IRecordList> list = sbListOf(term.recordKeys);
    Refloom::IRecordParser* parser = GetRecordParser();
    if (!parser) HVServices::FailOnError(HVServices::kErrNotImplemented);
    for (std::int64_t i = 0; i < list->GetCount(); ++i) {
      Ovalith::CBasePtr<Refloom::IParsedRecord> record;
      HVServices::FailOnError(parser->ParseRecordAt(list.get(), i, record.Out()));
      Ovalith::CBasePtr<HVServices::IWideString> number;
      HVServices::FailOnError(
          record->GetFieldText(HVServices::Fields::kRecordNumber, number.Out()));
      // The comma goes in front of each number but the first, giving "12, 15, 20" without one at
      // the end.
      if (!ids.empty()) ids += L", ";
      ids += number && number->c_str() ? number->c_str() : L"";
    }
    sbAppend(heading, m_recsSameLine ? L"\t" : L"\r", 0);
    sbAppend(heading, ids, sbFace(m_recIDsBold, m_recIDsItalic, m_recIDsUnderline));
  }
  sbAppend(heading, suffix, termFace);
  return heading;
}

void SubjectBibController::BeginTerm(const termCriteria& term, ISBOutputFacilitator& facilitator) {
  const CStyledString heading = TermHeading(term);
  facilitator.WriteStyledText(heading);
  // WriteRun repeats m_termHeading between references, so this step has to come before
  // ProcessTerm; otherwise a term's references would carry the heading of the term before.
  if (m_repeatingTerms) facilitator.m_termHeading = heading;
}

void SubjectBibController::RankReferences(const std::vector<const termCriteria*>& terms) {
  // Old ranks are dropped before the early return, so ProcessTerm never orders by an earlier
  // output's ranks when this one needs none.
  m_referenceRanks.clear();
  if (m_layoutStyle.bibliography.sort.sortMode != 0 || m_referenceSort.empty() || terms.empty())
    return;
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  // A reference listed under several terms enters the sort once. Terms with keys A, C and B, A
  // collect A, C, B; if the sort gives B, A, C, the ranks are 0, 1 and 2, and ProcessTerm writes
  // A, C for the first term and B, A for the second.
  for (const termCriteria* term : terms)
    for (const std::string& key : term->recordKeys)
      if (seen.insert(key).second) keys.push_back(key);
  Ovalith::CBasePtr<HVServices::IRecordList> all = sbListOf(keys);
  (void)all->SortRecords(m_referenceSort.c_str());
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    HVServices::FailOnError(all->GetRecordKey(i, key.Out()));
    if (key && key->c_str()) m_referenceRanks.emplace(key->c_str(), static_cast<std::size_t>(i));
  }
}

void SubjectBibController::ProcessTerm(const termCriteria& term, std::int64_t&,
                                       ISBOutputFacilitator& facilitator) {
  if (m_termsOnly) return;
  const bool sorted = m_layoutStyle.bibliography.sort.sortMode == 0 && !m_referenceSort.empty();
  if (sorted && !m_referenceRanks.empty()) {
    // The order of the one sort of all the references, restricted to this term's; each
    // reference's rank looked up once.
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    ranked.reserve(term.recordKeys.size());
    for (const std::string& key : term.recordKeys) {
      const auto rank = m_referenceRanks.find(key);
      // A key without a rank gets the map's size, for example 3 when the ranks are 0 to 2, and so
      // comes last. The stable sort keeps several such keys in the order they were gathered. The
      // pointers stay valid because the term's keys do not change here.
      ranked.emplace_back(rank != m_referenceRanks.end() ? rank->second : m_referenceRanks.size(),
                          &key);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    keys.reserve(ranked.size());
    for (const auto& [rank, key] : ranked)
      keys.push_back(*key);
    Ovalith::CBasePtr<HVServices::IRecordList> list = sbListOf(keys);
    facilitator.WriteRecList(list.get());
    return;
  }
  Ovalith::CBasePtr<HVServices::IRecordList> list = sbListOf(term.recordKeys);
  // Without ranks the term's list is sorted on its own. When the sort mode is not 0 or there is no
  // reference sort, the keys stay in gathered order.
  if (sorted) (void)list->SortRecords(m_referenceSort.c_str());
  facilitator.WriteRecList(list.get());
}

void SubjectBibController::ProcessSubject(const termCriteria& term, std::int64_t& number,
                                          ISBOutputFacilitator& facilitator) {
  ProcessTerm(term, number, facilitator);
}

// Writes nothing: the space after a heading comes from the suffix in TermHeading, and each
// reference ends its own paragraph.
void SubjectBibController::EndTerm(const termCriteria&, ISBOutputFacilitator&) {}

// Rebuilds m_referenceSort from the layout style's sort fields. The string does not follow later
// changes to the style by itself, so this has to run after them and before RankReferences and
// ProcessTerm read it.
void SubjectBibController::UpdateSortSpec() {
  SortSpec spec;
  spec.maxKeys = Ovalith::SortFieldsRec::kMaxKeys;
  const Ovalith::SortFieldsRec& fields = m_layoutStyle.bibliography.sort.fields;
  if (fields.count > 0) {
    Refloom::ISpecialTransformService* transform = GetTransformService();
    // The stored count is capped at kMaxKeys, so that a larger one cannot index past the key
    // array.
    const int n = std::min(fields.count, Ovalith::SortFieldsRec::kMaxKeys);
    for (int i = 0; i < n; ++i) {
      const Ovalith::SortByRec& key = fields.keys[static_cast<std::size_t>(i)];
      HVServices::FieldID field = 0;
      if (transform) (void)transform->MapStyleSortField(key.fieldId, &field);
      // A field that was not mapped is still 0, and the style's own field id is used in its place.
      // The second argument is true for ascending, hence the test for descending being 0.
      spec.AppendField(field != 0 ? field : key.fieldId, key.descending == 0);
    }
    spec.locale = fields.sortText;
  }
  m_referenceSort = spec.GetXML();
}
