// Where a document's bibliography and figure lists stand: an existing field, a placeholder
// the user typed, a place derived from the other lists, or the end of the text.

#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Section.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTDocumentImp.h"
#include "wordaddin/document/WTFormattedCitation.h"
#include "wordaddin/document/WTReferenceListImp.h"

namespace WT {

namespace {

// The closing bracket is left out because IsPlaceholder looks for these as a part of the field
// code, whatever follows.
constexpr const char16_t* kRefListPlaceholder = u"[Insert Reference List here";
constexpr const char16_t* kFiguresPlaceholder = u"[Insert Figures here";
constexpr const char16_t* kTablesPlaceholder = u"[Insert Tables here";
constexpr const char16_t* kLegendsPlaceholder = u"[Insert Figure Legends here";

// The trailing space belongs to the tag, so a longer word that merely begins alike doesn't match.
const std::u16string& GetRefListTag_501() {
  static std::u16string tag;
  if (tag.empty()) tag = GetAddinTag() + u"OZ.REFLIST ";
  return tag;
}

// The tag of the older bibliography field, a QUOTE field; the word processor's QUOTE code
// text is learned the first time one must be recognised.
const std::u16string& GetRefListTag_500() {
  // The tag is stored only after the probe field has been read and removed, so a failure before
  // that is tried again at the next call. The first call needs an active document and briefly
  // changes its end.
  static std::u16string tag;
  if (!tag.empty()) return tag;
  pf::word::DocumentPtr doc = WordApp().activeDocumentOrNull();
  if (!doc) throw pf::word::com::Error(pf::word::com::E_POINTER, "no active document");
  auto at = doc->content();
  at->collapse(pf::word::Collapse::End);
  auto probe = at->addField(pf::word::FieldType::Quote);
  probe->update();
  std::u16string quote = probe->code()->text();
  probe->remove();
  tag = quote + u"OZ.REFLIST ";
  return tag;
}

// Neither this tag nor the document-wide one is a prefix of the other, so a section's list is not
// taken for the document's.
const std::u16string& GetSectionRefListTag() {
  static std::u16string tag;
  if (tag.empty()) tag = GetAddinTag() + u"OZ.SECTION.REFLIST ";
  return tag;
}

// Only the range is narrowed to the tag's length, not the text; whatever follows the tag in the
// code is ignored.
bool CodeBeginsWith(const pf::word::FieldPtr& field, const std::u16string& tag) {
  auto code = field->code();
  code->setRange(code->start(), code->start() + static_cast<std::int32_t>(tag.size()));
  return GetSafeText(code) == tag;
}

bool IsPlaceholder(const pf::word::FieldPtr& field, const char16_t* pattern) {
  return field->type() == pf::word::FieldType::MacroButton &&
         GetSafeText(field->code()).find(pattern) != std::u16string::npos;
}

// Turns the field into an empty field with the code given.
void SetWholeCode(const pf::word::FieldPtr& field, const std::u16string& code) {
  // New lists are inserted as QUOTE fields with a dummy code and get their real code here. The
  // update must follow the text, since later searches test the field's type as well as its code.
  field->code()->setText(code);
  field->update();
}

}  // namespace

// This test can change the document: an older field that matches is rewritten on the spot, which
// also empties its result.
bool WTDocumentImp::IsOZRefListField(const pf::word::FieldPtr& field) {
  switch (field->type()) {
    case pf::word::FieldType::AddIn:
      return CodeBeginsWith(field, GetRefListTag_501());
    case pf::word::FieldType::Quote:
      if (!CodeBeginsWith(field, GetRefListTag_500())) return false;
      // The older field becomes the ADDIN bibliography field from now on.
      SetWholeCode(field, GetRefListTag_501());
      return true;
    default:
      return false;
  }
}

// The order matters: a remembered field may have been deleted meanwhile, so its validity is asked
// before its type and code are read.
bool WTDocumentImp::IsValidReferenceListField(const pf::word::FieldPtr& field) {
  return field && WordApp().isObjectValid(field.get()) && IsOZRefListField(field);
}

bool WTDocumentImp::IsSectionRefListField(const pf::word::FieldPtr& field) {
  return field->type() == pf::word::FieldType::AddIn &&
         CodeBeginsWith(field, GetSectionRefListTag());
}

// Fields count from 1, so the count is the index of the last. Null for a text without fields ends
// the callers' backward loops at once.
pf::word::FieldPtr WTDocumentImp::LastMainTextField() {
  auto main = m_document->content();
  const int n = main->fieldCount();
  return n == 0 ? nullptr : main->field(n);
}

// A hit is remembered in the state, so the next call need not walk the fields again.
int WTDocumentImp::ReferenceListExists() {
  if (IsValidReferenceListField(m_state->m_refListField)) return 1;
  for (auto f = LastMainTextField(); f; f = f->previous()) {
    if (IsOZRefListField(f)) {
      m_state->m_refListField = f;
      return 1;
    }
  }
  return 0;
}

pf::word::RangePtr WTDocumentImp::GetReferenceListPlaceholderRange() {
  for (auto f = LastMainTextField(); f; f = f->previous())
    if (IsPlaceholder(f, kRefListPlaceholder)) return f->result();
  return nullptr;
}

// Finds the list or creates it, and remembers it in the state either way. A placeholder wins over
// the place before the figure and table lists, and that wins over the end of the text.
Ovalith::CBasePtr<IReferenceList> WTDocumentImp::GetReferenceList() {
  stDisableScreenUpdating screen(this);
  stDisableRevisionTracking tracking(this);
  if (IsValidReferenceListField(m_state->m_refListField))
    return WTReferenceListImp::Make(this, m_state->m_refListField, false);
  pf::word::FieldPtr found, firstList, placeholder;
  for (auto f = LastMainTextField(); f; f = f->previous()) {
    if (IsOZRefListField(f)) {
      found = f;
      break;
    }
    // The walk runs backwards and overwrites firstList, so it ends as the earliest list of the
    // text, while placeholder keeps the last one in the text.
    if (IsOZFigureListField(f, kFigure) || IsOZFigureListField(f, kTable)) firstList = f;
    if (!placeholder && IsPlaceholder(f, kRefListPlaceholder)) placeholder = f;
  }
  if (!found) {
    pf::word::RangePtr at;
    if (placeholder) {
      // The place must be taken before the placeholder is removed, as the field can't be asked for
      // it afterwards.
      at = placeholder->result();
      placeholder->remove();
    } else if (firstList) {
      // A paragraph of its own just before the first list.
      at = firstList->code();
      // The code starts just after the field's opening character, so one less stands before the
      // whole field. Collapsing to the start then puts the bibliography into the new paragraph
      // rather than next to the list.
      at->setRange(at->start() - 1, at->start() - 1);
      at->insertAfter(u"\r");
      at->collapse(pf::word::Collapse::Start);
    } else {
      // At the end of the text, after exactly one empty paragraph: empty paragraphs the text
      // already ends with count towards it.
      at = m_document->storyRange(pf::word::StoryType::MainText);
      // Only the last paragraphs are read: a long text's every paragraph as a range would
      // cost more than the text.
      std::size_t empty = 0;
      // Counts at most two empty paragraphs from the end. A text ending in "abc\r\r" gives 1 and
      // gets one mark more; one ending in "abc\r" gives 0 and gets two. The test on end stops the
      // loop at the start of the text.
      for (std::int32_t end = at->end(); empty < 2 && end > 0; ++empty) {
        auto last = at->duplicate();
        last->setRange(end - 1, end);
        last = last->paragraphs().back();
        if (last->text() != u"\r") break;
        end = last->start();
      }
      at->collapse(pf::word::Collapse::End);
      at->setText(empty == 0 ? u"\r\r" : empty == 1 ? u"\r" : u"");
      at->collapse(pf::word::Collapse::End);
    }
    found = at->addField(pf::word::FieldType::Quote, u".");
    SetWholeCode(found, GetRefListTag_501());
  }
  m_state->m_refListField = found;
  return WTReferenceListImp::Make(this, found, false);
}

int WTDocumentImp::SectionReferenceListExists(const std::shared_ptr<pf::word::Section>& section) {
  auto fields = section->range()->fields();
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (IsSectionRefListField(*it)) return 1;
  return 0;
}

namespace {

// False only when the section's last paragraph is nothing but its closing character: for a section
// ending at 120, when the last paragraph of r starts at 119.
bool RangeNeedsEndingParagraph(const pf::word::RangePtr& section, const pf::word::RangePtr& r) {
  return section->end() - 1 != r->paragraphs().back()->start();
}

// Steps back before the section's closing character and inserts a mark there, so that character
// gets a paragraph of its own and r stands before the new mark.
void AddSectionEndingParagraph(const pf::word::RangePtr& section, const pf::word::RangePtr& r) {
  r->setRange(section->end(), section->end());
  r->move(pf::word::Unit::Character, -1);
  r->setText(u"\r");
  r->collapse(pf::word::Collapse::Start);
}

// Leaves r just before the mark that ends the paragraph before the last: a last paragraph starting
// at 200 gives 199.
void SetRangeToEndOfLastParagraph(const pf::word::RangePtr& r) {
  const std::int32_t lastStart = r->paragraphs().back()->start();
  if (lastStart == 0) return;  // no paragraph before the last
  r->setRange(lastStart, lastStart);
  r->move(pf::word::Unit::Character, -1);
}

}  // namespace

// Returns the section's list, creating it when missing. Of several lists the last is kept and the
// others are removed. A document-wide bibliography standing in this section is deleted and the
// section's list takes its place.
Ovalith::CBasePtr<IReferenceList> WTDocumentImp::GetSectionReferenceList(
    const std::shared_ptr<pf::word::Section>& section) {
  stDisableScreenUpdating screen(this);
  stDisableRevisionTracking tracking(this);
  auto whole = section->range();
  auto fields = whole->fields();
  pf::word::FieldPtr counts;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (!IsSectionRefListField(*it)) continue;
    if (!counts)
      counts = *it;  // the last one of the section
    else
      (*it)->remove();
  }
  if (counts) return WTReferenceListImp::Make(this, counts, true);

  // In a section other than the last, the place is moved before the closing character, so that the
  // list stays inside the section.
  const bool last = section->index() == m_document->sectionCount();
  auto adjust = [&](const pf::word::RangePtr& r) {
    if (RangeNeedsEndingParagraph(whole, r))
      AddSectionEndingParagraph(whole, r);
    else
      SetRangeToEndOfLastParagraph(r);
  };
  pf::word::RangePtr at;
  if (ReferenceListExists() &&
      m_state->m_refListField->result()->sections().front()->index() == section->index()) {
    auto list = GetReferenceList();
    at = DeleteReferenceList(list.get());
    if (!last) adjust(at);
  } else {
    at = whole->duplicate();
    if (last)
      at->collapse(pf::word::Collapse::End);
    else
      adjust(at);
  }
  // These are the two marks that DeleteReferenceList looks for when a list is removed again.
  at->setText(u"\r\r");
  at->collapse(pf::word::Collapse::End);
  auto field = at->addField(pf::word::FieldType::Quote, u".");
  SetWholeCode(field, GetSectionRefListTag());
  return WTReferenceListImp::Make(this, field, true);
}

// Returns the place where the list stood, for a new list to go there. The start is read first
// because the list has no field after Delete.
pf::word::RangePtr WTDocumentImp::DeleteReferenceList(IReferenceList* list) {
  auto at = MakeFieldRange(pf::word::com::required(list->GetField()));
  at->collapse(pf::word::Collapse::Start);
  // The tests below widen at even when they fail, so the untouched place is kept apart.
  auto kept = at->duplicate();
  list->Delete();
  // The two paragraph marks that creation put before a list standing alone go with it.
  if (at->expand(pf::word::Unit::Paragraph) == 1 &&
      at->moveStart(pf::word::Unit::Paragraph, -1) == -1 && at->characterCount() == 2) {
    // At the end of the text the final paragraph mark stays and the text's last paragraph
    // joins it: that paragraph keeps its own style and format, not the bibliography's.
    auto story = m_document->storyRange(pf::word::StoryType::MainText);
    if (at->end() >= story->end() && at->start() > story->start()) {
      auto before = at->duplicate();
      before->setRange(at->start() - 1, at->start() - 1);
      auto previous = before->paragraphs().front();
      auto last = at->duplicate();
      last->collapse(pf::word::Collapse::End);
      last->setRange(at->end() - 1, at->end() - 1);
      // The style comes first, then the direct formatting is cleared and the previous paragraph's
      // is copied over it.
      if (auto style = previous->style()) last->setStyle(*style);
      last->paragraphFormat().reset();
      last->paragraphFormat().assign(previous->paragraphFormat());
    }
    at->remove();
    return at;
  }
  return kept;
}

// Containment is tested both ways, so a selection inside the list and one spanning its whole code
// or result both answer 1.
int WTDocumentImp::RangeInReferenceList(const pf::word::RangePtr& range) {
  if (!ReferenceListExists() || !IsValidReferenceListField(m_state->m_refListField)) return 0;
  const auto& field = m_state->m_refListField;
  auto code = field->code();
  auto result = field->result();
  return range->inRange(*code) || range->inRange(*result) || code->inRange(*range) ||
                 result->inRange(*range)
             ? 1
             : 0;
}

std::shared_ptr<pf::word::Bookmark> WTDocumentImp::GetRefListBookmark(int section, int index) {
  return m_document->bookmark(MakeReflistBookmarkName(section, index));
}

// With a titleID of 0 the list starts empty. Otherwise the font is copied before the text is
// replaced and put back in bold, so the title keeps the field's other font settings.
pf::word::FieldPtr WTDocumentImp::InsertFigureList(const pf::word::RangePtr& range,
                                                   const std::u16string& code, unsigned titleID) {
  auto field = range->addField(pf::word::FieldType::Quote, u".");
  auto result = field->result();
  if (titleID != 0) {
    pf::word::Font kept = result->font().duplicate();
    kept.setBold(true);
    result->setText(LoadWordString(titleID) + u"\r");
    result->setFont(kept);
  } else {
    result->setText(u"");
  }
  SetWholeCode(field, code);
  return field;
}

// Searches all stories forwards and keeps the first match of each kind. Nothing is removed during
// the walk, because it goes on from the current field. The result is null when there is neither a
// list nor a placeholder for it.
pf::word::FieldPtr WTDocumentImp::GetFigureListField(int figureType) {
  const char16_t* pattern = figureType == kTable ? kTablesPlaceholder : kFiguresPlaceholder;
  pf::word::FieldPtr list, placeholder, legends;
  for (auto story = FirstStoryRange(); story; story = NextStoryRange(story)) {
    if (story->fieldCount() == 0) continue;
    for (auto f = story->field(1); f; f = f->next()) {
      if (!list && IsOZFigureListField(f, figureType)) {
        list = f;
        continue;
      }
      if (!placeholder && IsPlaceholder(f, pattern)) placeholder = f;
      if (!legends && IsPlaceholder(f, kLegendsPlaceholder)) legends = f;
    }
  }
  // A legends placeholder is replaced whichever figure type was asked for, and even when the list
  // already exists.
  if (legends) {
    auto at = legends->result();
    legends->remove();
    m_document->addTableOfFigures(*at, pf::word::CaptionLabel::Figure, false);
  }
  if (list) return list;
  if (!placeholder) return nullptr;
  auto at = placeholder->result();
  placeholder->remove();
  return InsertFigureList(at, GetFigureListTag(figureType), 0);
}

}  // namespace WT
