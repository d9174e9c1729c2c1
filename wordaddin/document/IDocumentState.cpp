/*
 * Builds a document's citation list and passes the questions of background scanning on to its task
 * queue. BuildCitationList reads the note starts once into a NoteInfoCache, then walks the
 * convertible citation fields and gives each citation its note, section and adjacency data before
 * sorting all by position. The ignored texts are a separate sorted list, which insertion and
 * lookup must compare alike. ResetPendingFormat ends a format by dropping the citations and having
 * the scan tasks take the present text as their new baseline.
 */
#include "wordaddin/document/IDocumentState.h"

#include <algorithm>
#include <exception>

#include "Ovalith/CBaseObject.h"
#include "formats/wt/SharedTexts.h"
#include "formats/wt/UnformattedSpec.h"
#include "pf/word/Note.h"
#include "pf/word/Section.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTProgress.h"

namespace WT {

namespace {
// A group holds at most 250 citations.
constexpr std::size_t kMaxGroupCitations = 250;
}  // namespace

NoteInfoCache::NoteInfoCache(const pf::word::DocumentPtr& document) {
  // Notes are numbered from 1 and stored in that order, so the text starts ascend as the binary
  // search in CalcNoteInfo needs.
  for (auto [kind, notes] : {std::pair{pf::word::StoryType::Footnotes, &footnotes_},
                             std::pair{pf::word::StoryType::Endnotes, &endnotes_}}) {
    const int n = document->noteCount(kind);
    for (int i = 1; i <= n; ++i) {
      auto note = document->note(kind, i);
      notes->emplace_back(note->range()->start(), note->reference()->start());
    }
  }
}

void NoteInfoCache::CalcNoteInfo(const pf::word::FieldPtr& field, int& footnote,
                                 unsigned& noteNumber, std::int32_t& position) const {
  auto result = field->result();
  const pf::word::StoryType type = result->storyType();
  const std::int32_t c = result->start();
  if (type != pf::word::StoryType::Footnotes && type != pf::word::StoryType::Endnotes) {
    footnote = kNotInNote;
    noteNumber = static_cast<unsigned>(type);
    position = c;
    return;
  }
  const Notes& notes = type == pf::word::StoryType::Footnotes ? footnotes_ : endnotes_;
  // The note holding the field is the last one starting before c. With text starts 0, 40 and 90
  // and c = 55, found is the entry 90, the holder is 40 and the number is 2.
  auto found = std::lower_bound(notes.begin(), notes.end(), c,
                                [](const auto& note, std::int32_t at) { return note.first < at; });
  if (found == notes.begin()) {
    // Before every note of the cache: the field sorts where it stands.
    footnote = kInNoteText;
    noteNumber = 0;
    position = c;
    return;
  }
  const auto& holding = *std::prev(found);
  noteNumber = static_cast<unsigned>(found - notes.begin());
  // Sorting by the mark's start puts a note's citations among those of the main text, where the
  // reader meets the mark.
  position = holding.second;
  auto whole = MakeFieldRange(field);
  const std::int32_t fs = whole->start();
  // The move is made on a duplicate, so whole keeps its place. A field one character after its
  // sentence's start still counts as opening the note.
  const int moved = whole->duplicate()->startOf(pf::word::Unit::Sentence);
  footnote = fs == holding.first || moved == -1 ? kNoteStart : kInNoteText;
}

// The document must not be null: its format settings are read at once to fill the queue.
IDocumentState::IDocumentState(IDocument* document)
    : m_document(document), m_tasks(std::make_unique<ReformattingTaskMgr>()) {
  OnChangeScanTasks();
}

IDocumentState::~IDocumentState() = default;

Ovalith::CBasePtr<IDocumentState> IDocumentState::Make(IDocument* document) {
  return Ovalith::CBasePtr<IDocumentState>(new Ovalith::CBaseObject<IDocumentState>(document));
}

// The order of adding is the order of running, so the quick scan comes before the full one.
// Clearing also sets the start tick to 0; delays count from now only after StartScanTasks or
// RestartScanTasks.
void IDocumentState::OnChangeScanTasks() {
  m_tasks->ClearScanTasks();
  const InstantFormatSpec& spec = m_document->GetInstantFormatSpec();
  if (spec.ScanUnformatted != 0) m_tasks->AddTask(new CQuickScanTask);
  if (spec.ScanChanges != 0) m_tasks->AddTask(new CScanChangesTask);
  if (spec.ScanUnformatted != 0) m_tasks->AddTask(new CFullScanTask);
}

bool IDocumentState::HasScanTasks() {
  return m_tasks->HasScanTasks();
}
void IDocumentState::StartScanTasks() {
  m_tasks->StartScanTasks();
}
void IDocumentState::RestartScanTasks() {
  m_tasks->RestartScanTasks();
}

// The longest delay among tasks still queued; finished tasks don't count, and an empty queue gives
// 0.
unsigned IDocumentState::GetScanTaskDelay() {
  unsigned delay = 0;
  for (IReformattingTask* task : m_tasks->ActiveTasks())
    delay = std::max(delay, task->GetDelay());
  return delay;
}

int IDocumentState::NeedsReformat() {
  return m_tasks->NeedsReformat(m_document);
}
void IDocumentState::UpdateReformatInfo() {
  m_tasks->UpdateReformatInfo(m_document);
}

void IDocumentState::ClearCitationList() {
  m_citations.clear();
}

// A cancel leaves the citations gathered so far, unsorted, so the result must be checked before
// the list is used.
int IDocumentState::BuildCitationList() {
  stDisableScreenUpdating screen(m_document);
  stDisableRevisionTracking tracking(m_document);
  StCacheUnformattedSpec syntax;
  WTProgress::SetMessage(22009u);
  WTProgress::SetRange(0, WTProgress::CalcDocumentRange(m_document), 0, 20);
  WTProgress::SetValue(0);
  ClearCitationList();
  const pf::word::DocumentPtr document = m_document->GetWordDocument();
  const NoteInfoCache notes(document);
  const int sections = document->sectionCount();
  std::int32_t previousEnd = -1;
  std::size_t previousCount = 0;
  SharedTexts records;
  for (auto cite = m_document->GetFirstCitation(&IDocument::IsConvertableCitationField); cite;
       cite = cite->Next()) {
    const pf::word::FieldPtr field = cite->GetField();
    if (WTProgress::SetValue(WTProgress::CalcRangeValue(field->result())) == 0) return 0;
    std::vector<Citation> group;
    try {
      cite->GetData(group);
    } catch (const std::exception&) {
      continue;
    }
    auto range = cite->GetRange();
    const std::size_t n = group.size();
    // An empty group still hands on its end, so a field that touches it can count as adjacent.
    if (n == 0) {
      previousEnd = range->end();
      previousCount = 0;
      continue;
    }
    const bool adjacent =
        range->start() == previousEnd && previousCount + n < kMaxGroupCitations + 1;
    bool noteSeen = false;
    for (std::size_t i = 0; i < n; ++i) {
      CitationFieldPair entry;
      entry.citation.citation = std::move(group[i]);
      records.share(entry.citation.citation.MDL);
      noteSeen = noteSeen || !entry.citation.citation.Note.IsEmpty();
      // A citation with a note breaks the run for itself and for the rest of its field;
      // previousEnd = -1 below then keeps the next field from joining.
      entry.citation.Contiguous = (i > 0 || adjacent) && !noteSeen ? 1 : 0;
      entry.field = cite;
      unsigned noteNumber = 0;
      notes.CalcNoteInfo(field, entry.citation.Footnote, noteNumber, entry.position);
      entry.citation.NoteID = static_cast<int>(noteNumber);
      // With a single section the lookup is spared and the number is 1.
      entry.citation.SectionID = sections >= 2 ? field->result()->sections().front()->index() : 1;
      m_citations.push_back(std::move(entry));
    }
    previousEnd = noteSeen ? -1 : range->end();
    previousCount = n;
  }
  // Citations of one field, or of one note, share a position; the stable sort keeps them in
  // reading order.
  std::stable_sort(m_citations.begin(), m_citations.end());
  // The list is kept while the result is written: without the room growing left over.
  m_citations.shrink_to_fit();
  return 1;
}

// Inserting at the lower bound keeps the list sorted for IsIgnoredString. A text added twice is
// stored twice.
void IDocumentState::AddIgnoredString(const CString& text) {
  auto at = std::lower_bound(
      m_ignoredStrings.begin(), m_ignoredStrings.end(), text,
      [](const CString& entry, const CString& t) { return entry.View() < t.View(); });
  m_ignoredStrings.insert(at, text);
}

bool IDocumentState::IsIgnoredString(const CString& text) {
  auto at = std::lower_bound(
      m_ignoredStrings.begin(), m_ignoredStrings.end(), text,
      [](const CString& entry, const CString& t) { return entry.View() < t.View(); });
  return at != m_ignoredStrings.end() && at->View() == text.View();
}

void IDocumentState::ResetIgnoredStrings() {
  m_ignoredStrings.clear();
}

void IDocumentState::ResetPendingFormat() {
  ClearCitationList();
  UpdateReformatInfo();
  m_pendingFormat = 0;
}

}  // namespace WT
