/*
 * Wraps one open document of the word processor: it finds citation fields, inserts citations, and
 * hands out citation, variable and unformatted-text objects bound to the document. The search goes
 * story by story and field by field, and the caller's predicate decides which fields count; the
 * first and next calls share one helper for moving through stories, so they agree on the order.
 * Insertion goes one of two ways by the instant-formatting setting: a field that carries the
 * citations as XML, or text alone.
 */
#include "wordaddin/document/WTDocumentImp.h"

#include "Ovalith/CBaseObject.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/WTXml.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Window.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTDocumentVariableImp.h"
#include "wordaddin/document/WTFormattedCitation.h"
#include "wordaddin/document/WTUnformatted.h"

namespace WT {

namespace {
// Ids of this process's models: never reused, so the application cannot mistake a closed
// document for another.
std::int32_t NextDocumentID() {
  static std::int32_t next = 0;
  return ++next;
}
}  // namespace

IDocument::~IDocument() = default;

WTDocumentImp::WTDocumentImp(pf::word::DocumentPtr document) : m_docID(NextDocumentID()) {
  // A document the word processor no longer serves fails here.
  (void)pf::word::com::required(document)->name();
  m_document = std::move(document);
  // The state object receives the model while it is still being constructed, so the document
  // pointer is set first; the preference check below reads it too.
  m_state = IDocumentState::Make(this);
  DoHideFieldCodesPref();
}

WTDocumentImp::~WTDocumentImp() = default;

Ovalith::CBasePtr<IDocument> WTDocumentImp::Make(pf::word::DocumentPtr document) {
  return Ovalith::CBasePtr<IDocument>(new Ovalith::CBaseObject<WTDocumentImp>(std::move(document)));
}

pf::word::DocumentPtr WTDocumentImp::GetWordDocument() {
  return m_document;
}

int WTDocumentImp::IsValidDocument() {
  // The application is asked, not the document, since a closed document's own members can no
  // longer be called.
  return WordApp().isObjectValid(m_document.get()) ? 1 : 0;
}

std::shared_ptr<pf::word::Selection> WTDocumentImp::GetSelection() {
  return pf::word::com::required(m_document->activeWindow())->selection();
}

CString WTDocumentImp::GetDocName() {
  return FromWord(m_document->name());
}

Ovalith::CBasePtr<IUnformatted> WTDocumentImp::GetFirstUnformatted(
    const CString& openDelimiter, const CString& closeDelimiter, const pf::word::RangePtr& range) {
  const std::u16string open = ToWord(openDelimiter.View());
  return WTUnformatted::Make(
      m_document, open, WTUnformatted::MakePattern(open, ToWord(closeDelimiter.View())), range);
}

int WTDocumentImp::IsOZCitationField(const pf::word::FieldPtr& field) {
  if (field->type() != pf::word::FieldType::AddIn) return 0;
  const std::u16string& tag = GetOZCitationTag();
  auto code = field->code();
  // Only as many characters as the tag has are read, so whatever follows the tag in the code plays
  // no part in the comparison.
  code->setRange(code->start(), code->start() + static_cast<std::int32_t>(tag.size()));
  return code->text() == tag ? 1 : 0;
}

int WTDocumentImp::IsConvertableCitationField(const pf::word::FieldPtr& field) {
  return IsOZCitationField(field);
}

pf::word::RangePtr WTDocumentImp::StoryOfType(int type) {
  try {
    return m_document->storyRange(static_cast<pf::word::StoryType>(type));
  } catch (const pf::word::com::Error&) {
    return nullptr;  // the document has no story of that type
  }
}

pf::word::RangePtr WTDocumentImp::FirstStoryRange() {
  for (int type = 1; type <= 5; ++type)
    if (auto story = StoryOfType(type)) return story;
  return nullptr;
}

// Linked ranges of the same type come first, such as further text frames; then the higher types
// are tried, passing over comments and types the document lacks. Null after type 5 ends the walk.
pf::word::RangePtr WTDocumentImp::NextStoryRange(const pf::word::RangePtr& story) {
  if (auto linked = story->nextStoryRange()) return linked;
  const int type = static_cast<int>(story->storyType());
  if (type > 4) return nullptr;
  for (int next = type + 1; next <= 5; ++next) {
    if (next == static_cast<int>(pf::word::StoryType::Comments)) continue;
    if (auto found = StoryOfType(next)) return found;
  }
  return nullptr;
}

pf::word::FieldPtr WTDocumentImp::FirstAcceptedField(pf::word::RangePtr story,
                                                     CitationFieldPredicate predicate) {
  for (; story; story = NextStoryRange(story)) {
    // Fields are numbered from 1, so a story without fields has no first one to ask for.
    if (story->fieldCount() == 0) continue;
    for (auto field = story->field(1); field; field = field->next())
      if ((this->*predicate)(field)) return field;
  }
  return nullptr;
}

pf::word::FieldPtr WTDocumentImp::FirstCitationField(CitationFieldPredicate predicate) {
  return FirstAcceptedField(FirstStoryRange(), predicate);
}

pf::word::FieldPtr WTDocumentImp::NextCitationField(const pf::word::FieldPtr& current,
                                                    CitationFieldPredicate predicate) {
  for (auto field = current->next(); field; field = field->next())
    if ((this->*predicate)(field)) return field;
  // The result's range tells which story the field lies in; the search goes on in the story after
  // it.
  return FirstAcceptedField(NextStoryRange(current->result()), predicate);
}

Ovalith::CBasePtr<ICitation> WTDocumentImp::GetFirstCitation(CitationFieldPredicate predicate) {
  auto field = FirstCitationField(predicate);
  if (!field) return nullptr;
  return WTFormattedCitation::Make(std::move(field), this, predicate);
}

Ovalith::CBasePtr<ICitation> WTDocumentImp::GetFieldCitation(const pf::word::FieldPtr& field) {
  if (!field || !IsOZCitationField(field)) return nullptr;
  return WTFormattedCitation::Make(field, this, &IDocument::IsOZCitationField);
}

void WTDocumentImp::InsertCitation(const pf::word::RangePtr& range, const CStyledString& text,
                                   const Citation& citation) {
  InsertCitationGroup(range, text, std::vector<Citation>{citation});
}

void WTDocumentImp::InsertCitationGroup(const pf::word::RangePtr& range, const CStyledString& text,
                                        const std::vector<Citation>& group) {
  if (!InstantFormattingEnabled()) {
    InsertUnformatted(range, text, group);
    return;
  }
  // Taken before the insertion, which changes the document and can move the selection.
  const stInsertState state(this);
  InsertFormatted(range, text, group, state);
}

void WTDocumentImp::InsertFormatted(const pf::word::RangePtr& range, const CStyledString& text,
                                    const std::vector<Citation>& group,
                                    const stInsertState& state) {
  // With replacement off, a non-empty range is removed here, so the field goes in at a single
  // position instead of over the old text.
  if (state.m_replaceSelection == 0 && range->start() != range->end()) range->remove();
  const std::u16string plain = ToWord(text.text);
  // A QUOTE field shows its quoted argument, so plain text needs no further writing; only styled
  // text is written again, into the emptied result.
  auto field = range->addField(pf::word::FieldType::Quote, u"\"" + plain + u"\"");
  const bool styled =
      text.runs.GetSize() > 1 || (text.runs.GetSize() == 1 && !text.runs[0].IsPlain());
  if (styled) {
    auto result = GetEmptyResult(field);
    InsertStyledTextEx(result, text, GetFirstFont(field->code()), nullptr);
  }
  auto citation = WTFormattedCitation::Make(field, this, &IDocument::IsOZCitationField);
  citation->SetFieldData(StoreXML(group));
  DisableProofing(field);
  if (state.m_insertionPoint != 0) {
    auto selection = GetSelection();
    // The caret moves only if it stands where the field went in. The end mark follows the result,
    // so a result ending at 40 puts the caret at 41, past the field.
    if (selection->range()->start() == range->start()) {
      const std::int32_t e = field->result()->end();
      selection->setRange(e + 1, e + 1);
    }
  }
}

// Only the text goes in; the citations are not stored with it. The font is read before the old
// text is replaced, and a caret at the range's start moves behind the new text.
void WTDocumentImp::InsertUnformatted(const pf::word::RangePtr& range, const CStyledString& text,
                                      const std::vector<Citation>& /*group*/) {
  InsertStyledTextEx(range, text, GetFirstFont(range), nullptr);
  auto selection = GetSelection();
  if (selection->type() == pf::word::SelectionType::InsertionPoint &&
      selection->range()->start() == range->start())
    selection->setRange(range->end(), range->end());
}

void WTDocumentImp::DoHideFieldCodesPref() {
  if (!OZPrefs().HideFieldCodes || !IsPenwiseDocument()) return;
  auto window = m_document->activeWindow();
  if (!window) return;
  // Written only when codes are showing, and only for view types up to 6; other views keep their
  // setting.
  if (static_cast<int>(window->viewType()) <= 6 && window->showFieldCodes())
    window->setShowFieldCodes(false);
}

Ovalith::CBasePtr<IDocumentVariable> WTDocumentImp::GetDocumentVariable(const CString& name) {
  return WTDocumentVariableImp::Make(m_document, name);
}

}  // namespace WT
