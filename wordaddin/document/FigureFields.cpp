/*
 * Finds the add-in's figure and table fields and works on them. A field is recognised by the tag
 * its code starts with, and figure_iterator walks such fields story by story. On that walk rest
 * the pairing of references with the figures they cite and the locking of linked pictures.
 * MoveField carries a field to another place together with its bookmarks, which that pairing
 * depends on.
 */
#include "wordaddin/document/FigureFields.h"

#include <algorithm>

#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Document.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTFormattedCitation.h"

namespace WT {

namespace {

// Builds the tag on first use and keeps it. The blank that ends each keyword matters: without it
// "OZ.FIGURE" would also match the code of an "OZ.FIGURES" list.
const std::u16string& FigureTagOf(const char16_t* keyword, std::u16string& cache) {
  if (cache.empty()) cache = GetAddinTag() + keyword;
  return cache;
}

// The field's code starts with the tag (a shorter code never does).
bool CodeStartsWith(const pf::word::FieldPtr& field, const std::u16string& tag) {
  if (field->type() != pf::word::FieldType::AddIn) return false;
  auto code = field->code();
  // Narrows the range to the tag's length, so that only the start of the code is read and
  // compared.
  code->setRange(code->start(), code->start() + static_cast<std::int32_t>(tag.size()));
  return GetSafeText(code) == tag;
}

// A REF field's code read as words: a word the pairing's 256-character buffer cannot hold
// makes the citation one of nothing.
constexpr std::size_t kMaxCodeWord = 255;

// " REF _Ref12 \h" gives "REF" and "_Ref12". A code with fewer words gives a shorter list, which
// the caller has to check.
std::vector<std::u16string> FirstTwoWords(const std::u16string& code) {
  std::vector<std::u16string> words;
  std::size_t at = 0;
  while (words.size() < 2) {
    at = code.find_first_not_of(u" \t", at);
    if (at == std::u16string::npos) break;
    const std::size_t end = std::min(code.find_first_of(u" \t", at), code.size());
    words.push_back(code.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

const std::u16string& GetFigureTag(int kind) {
  static std::u16string figure, table;
  return kind == kTable ? FigureTagOf(u"OZ.TABLE ", table) : FigureTagOf(u"OZ.FIGURE ", figure);
}

const std::u16string& GetFigureListTag(int kind) {
  static std::u16string figures, tables;
  return kind == kTable ? FigureTagOf(u"OZ.TABLES ", tables) : FigureTagOf(u"OZ.FIGURES ", figures);
}

unsigned GetFigureListTitle(int kind) {
  return kind == kTable ? 22014 : 22011;
}

// A kind other than kFigure counts as a table here, whereas GetFigureTag treats a kind other than
// kTable as a figure.
pf::word::CaptionLabel GetCaptionType(int kind) {
  return kind == kFigure ? pf::word::CaptionLabel::Figure : pf::word::CaptionLabel::Table;
}

pf::word::CaptionPosition GetCaptionPosition(int kind, const FigureLayoutSpec& layout) {
  const int position = kind == kFigure ? layout.FigureCaptionPosition : layout.TableCaptionPosition;
  return position == 0 ? pf::word::CaptionPosition::Above : pf::word::CaptionPosition::Below;
}

// Accepts any REF field; whether it cites a figure shows only when GetFigureList looks up its
// bookmark.
bool IsOZFigureRefField(const pf::word::FieldPtr& field) {
  return field->type() == pf::word::FieldType::Ref;
}

bool IsOZFigureListField(const pf::word::FieldPtr& field, int kind) {
  return CodeStartsWith(field, GetFigureListTag(kind));
}

figure_iterator::figure_iterator(IDocument* document, int kind)
    : m_document(document), m_tag(GetFigureTag(kind)) {}

bool figure_iterator::IsOZFigureField(const pf::word::FieldPtr& field) const {
  return CodeStartsWith(field, m_tag);
}

// Fields are numbered from 1, and stories without one are skipped before the first is asked for.
// Null means that no story is left.
pf::word::FieldPtr figure_iterator::FirstFrom(pf::word::RangePtr story) {
  for (; story; story = m_document->NextStoryRange(story)) {
    if (story->fieldCount() == 0) continue;
    for (auto field = story->field(1); field; field = field->next())
      if (Accepts(field)) return field;
  }
  return nullptr;
}

pf::word::FieldPtr figure_iterator::first() {
  return FirstFrom(m_document->FirstStoryRange());
}

// Goes on from the given field, then to the story after the one that holds its result, so the
// field must still be in the document.
pf::word::FieldPtr figure_iterator::next(const pf::word::FieldPtr& field) {
  for (auto f = field->next(); f; f = f->next())
    if (Accepts(f)) return f;
  return FirstFrom(m_document->NextStoryRange(field->result()));
}

// Without figures it returns false and leaves both lists alone. Otherwise each REF field gets a
// pair, whose figure stays null when no bookmark leads to one; remaining receives the uncited
// figures in document order.
bool GetFigureList(IDocument* document, int kind, std::vector<ReferenceFigurePair>& pairs,
                   std::vector<CollectionSafeFieldPtr>& remaining) {
  std::vector<pf::word::FieldPtr> figures;
  figure_iterator walk(document, kind);
  for (auto f = walk.first(); f; f = walk.next(f))
    figures.push_back(f);
  if (figures.empty()) return false;
  const pf::word::DocumentPtr word = document->GetWordDocument();
  figure_ref_iterator refs(document, kind);
  for (auto ref = refs.first(); ref; ref = refs.next(ref)) {
    pairs.push_back({ref, nullptr});
    const auto words = FirstTwoWords(GetSafeText(ref->code()));
    if (words.size() < 2 || words[0].size() > kMaxCodeWord || words[1].size() > kMaxCodeWord)
      continue;
    const std::string name = pf::utf16ToUtf8Replacing(words[1]);
    if (!word->bookmarkExists(name)) continue;
    auto marked = word->bookmark(name)->range();
    auto cited = std::find_if(figures.begin(), figures.end(), [&](const pf::word::FieldPtr& f) {
      return marked->inRange(*f->result());
    });
    if (cited == figures.end()) continue;
    pairs.back().figure = *cited;
    // A matched figure leaves the list, so only the first reference to it gets it and later ones
    // keep null.
    figures.erase(cited);
  }
  remaining.assign(figures.begin(), figures.end());
  return true;
}

// Positions are kept relative to the range: in one starting at 100, a bookmark from 105 to 110 is
// saved as 5 to 10, and restoring at 300 puts it at 305 to 310.
void bmSpecs::SaveBookmarks(const pf::word::RangePtr& range) {
  const std::int32_t base = range->start();
  for (const auto& b : range->bookmarks(true))
    push_back({b->name(), b->start() - base, b->end() - base});
}

void bmSpecs::RestoreBookmarks(const pf::word::RangePtr& range) {
  const std::int32_t base = range->start();
  for (const bmSpec& spec : *this) {
    auto at = range->duplicate();
    at->setRange(base + spec.start, base + spec.end);
    at->addBookmark(spec.name);
  }
}

void MoveField(pf::word::FieldPtr& field, const pf::word::RangePtr& target) {
  auto whole = MakeFieldRange(field);
  // A target at either end of the field means that it already stands there.
  if (whole->start() == target->start() || whole->end() == target->start()) return;
  bmSpecs saved;
  saved.SaveBookmarks(whole);
  target->setFormattedText(*whole);
  field->remove();
  // Restored only after the original is gone, because a bookmark name can exist just once in a
  // document.
  saved.RestoreBookmarks(target);
  // The caller's pointer named the removed field, so it is set to the copy.
  field = target->field(1);
}

StLockLinkedFigures::StLockLinkedFigures(IDocument* document) : m_document(document) {
  LockLinkedFigures(document, 1);
}

// Runs during unwinding too, where an exception leaving a destructor would end the program.
StLockLinkedFigures::~StLockLinkedFigures() {
  try {
    LockLinkedFigures(m_document, 0);
  } catch (...) {
    // A document gone meanwhile has no links to unlock.
    Common::LogCaught();
  }
}

// Touches only the links inside the results of figure and table fields; other links in the
// document stay as they are.
void StLockLinkedFigures::LockLinkedFigures(IDocument* document, int lock) {
  for (int kind : {kFigure, kTable}) {
    figure_iterator walk(document, kind);
    for (auto f = walk.first(); f; f = walk.next(f))
      for (const auto& inner : f->result()->fields())
        if (inner->type() == pf::word::FieldType::Link) inner->setLocked(lock != 0);
  }
}

pf::word::FieldPtr GetSEQField(const pf::word::RangePtr& range) {
  for (const auto& field : range->fields())
    if (field->type() == pf::word::FieldType::Seq) return field;
  return nullptr;
}

// Gives a shape only when the range holds exactly one; with none, or with two or more, the result
// is null.
std::shared_ptr<pf::word::InlineShape> GetFirstInlineShape(const pf::word::RangePtr& range) {
  const auto shapes = range->inlineShapes();
  return shapes.size() == 1 ? shapes.front() : nullptr;
}

}  // namespace WT
