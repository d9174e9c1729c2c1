/*
 * Puts the figure and table fields of a document where their citations and the layout want them,
 * one kind after the other. The pairs of citation and figure carry the work: they are built once
 * per kind, MoveField changes the figure fields in them, and caption rebuilding and updating then
 * use the same entries. Moves come before captions and captions before updates, so that the
 * citations pick up the final numbers. Tables of figures are refreshed last, when both kinds are
 * done.
 */
#include "wordaddin/document/FigureFormatting.h"

#include <vector>

#include "formats/wt/WTXml.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"
#include "pf/word/Document.h"
#include "pf/word/Style.h"
#include "wordaddin/document/FigureCaptions.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/FigureInsertion.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/StyledText.h"

namespace WT {

// A result that already begins a paragraph leaves m_field null, which tells the destructor that
// there is nothing to undo.
stTempFirstParagraph::stTempFirstParagraph(const pf::word::FieldPtr& field) {
  auto result = field->result();
  if (result->start() == result->paragraphs().front()->start()) return;
  result->collapse(pf::word::Collapse::Start);
  result->insertParagraph();
  result->setStyle(pf::word::BuiltinStyle::Normal);
  m_field = field;
  m_field->update();
}

stTempFirstParagraph::~stTempFirstParagraph() {
  if (!m_field) return;
  try {
    m_field->update();
    auto result = m_field->result();
    const auto paragraphs = result->paragraphs();
    // Removing the first paragraph's mark joins it to the second paragraph, so both get the same
    // style beforehand.
    if (paragraphs.size() >= 2) paragraphs[0]->setStyle(*paragraphs[1]->style());
    auto first = paragraphs[0];
    // The first paragraph can begin in front of the field; cutting it to the result's start keeps
    // that text from being removed.
    first->setStart(result->start());
    first->remove();
  } catch (...) {
    // A field gone meanwhile leaves nothing to take back.
    Common::LogCaught();
  }
}

namespace {

bool IsCaptionParagraph(const pf::word::RangePtr& paragraph, const std::u16string& captionStyle) {
  return paragraph->style()->nameLocal() == captionStyle || GetSEQField(paragraph) != nullptr;
}

// The figure and its kind from the figure XML of the field's code, read in the case it was
// written when the code is shown All Caps.
bool ReadFieldFigure(const pf::word::FieldPtr& field, Figure& figure) {
  auto code = field->code();
  const bool caps = code->font().allCaps() != 0;
  if (caps) code->font().setAllCaps(false);
  const std::u16string text = GetSafeText(field->code());
  if (caps) field->code()->font().setAllCaps(true);
  for (int kind : {kFigure, kTable}) {
    const std::u16string& tag = GetFigureTag(kind);
    if (text.compare(0, tag.size(), tag) != 0) continue;
    if (!LoadXML(pf::utf16ToUtf8Replacing(std::u16string_view(text).substr(tag.size())), figure))
      return false;
    // Set after the load, so that the tag decides the kind whatever the XML held.
    figure.Kind = kind;
    return true;
  }
  return false;
}

void RebuildCaptions(IDocument* document, const FigureLayoutSpec& layout,
                     std::vector<ReferenceFigurePair>& pairs) {
  for (auto& pair : pairs) {
    if (!pair.figure) continue;
    const pf::word::FieldPtr& f = pair.figure;
    if (!GetFirstInlineShape(f->result())) continue;
    auto seq = GetSEQField(f->result());
    if (!seq) return;
    Figure figure;
    if (!ReadFieldFigure(f, figure)) return;
    // The hidden bookmark the citations point to lies around the number.
    bmSpecs saved;
    // Removing the old caption takes its bookmarks along. They are kept as offsets from the
    // number, so they can be made again around the new number wherever it stands.
    saved.SaveBookmarks(seq->result());
    if (!GetFirstInlineShape(f->result())->range()->isEqual(*f->result())) {
      // For this scope the result's own paragraphs are separate from text in front of the field,
      // so the caption test does not judge that text. The scope ends before InsertCaption builds
      // the new caption.
      stTempFirstParagraph first(f);
      const std::u16string caption =
          document->GetWordDocument()->style(pf::word::BuiltinStyle::Caption)->nameLocal();
      auto result = f->result();
      for (const auto& paragraph : result->paragraphs()) {
        if (paragraph->start() < result->start()) paragraph->setStart(result->start());
        if (IsCaptionParagraph(paragraph, caption)) paragraph->remove();
      }
    }
    InsertCaption(f, figure, layout, GetFirstInlineShape(f->result()));
    if (auto number = GetSEQField(f->result())) saved.RestoreBookmarks(number->result());
  }
}

}  // namespace

void FormatFigures(IDocument* document, FigureLayoutSpec& layout, bool reformat) {
  const pf::word::DocumentPtr word = document->GetWordDocument();
  for (int kind : {kFigure, kTable}) {
    std::vector<ReferenceFigurePair> pairs;
    std::vector<CollectionSafeFieldPtr> uncited;
    if (!GetFigureList(document, kind, pairs, uncited)) continue;
    for (const auto& f : uncited)
      f->remove();
    if (IsInline(kind, layout)) {
      auto list = document->GetFigureListField(kind);
      InlineFigureInserter inserter(document, layout);
      for (auto& pair : pairs)
        if (pair.figure)
          MoveField(pair.figure, inserter.GetNewFigureRange(word, pair.citation->result(), pairs));
      if (list) list->result()->font().setHidden(true);
    } else if (!pairs.empty()) {
      auto list = document->GetFigureListField(kind);
      if (!list) list = InsertFigureListField(document, word, kind);
      auto listed = list->result();
      // q is where the next figure's opening field mark belongs, one before its code. It starts at
      // the list's end or, if figures already stand there, at the first one: with the end at 500
      // and codes at 120 and 300, q becomes 119.
      std::int32_t q = listed->end();
      for (const auto& pair : pairs) {
        if (!pair.figure || !pair.figure->code()->inRange(*listed)) continue;
        const std::int32_t c = pair.figure->code()->start();
        if (q == 0 || q >= c) q = c - 1;
      }
      // The listed figures one after another in citation order, from the list's first on.
      for (auto& pair : pairs) {
        if (!pair.figure) continue;
        auto code = pair.figure->code();
        // A figure already in its place is not moved.
        if (code->start() - 1 != q) {
          code->setRange(q, q);
          MoveField(pair.figure, code);
        }
        // Steps over the closing field mark: a result ending at 180 gives 181, so a next figure
        // whose code starts at 182 stays put.
        q = pair.figure->result()->end() + 1;
      }
      listed->font().setHidden(false);
    }
    if (reformat) RebuildCaptions(document, layout, pairs);
    // Within a pair the figure goes first, since the citation repeats text from its caption.
    for (auto& pair : pairs) {
      if (pair.figure) pair.figure->update();
      pair.citation->update();
    }
  }
  for (const auto& table : word->tablesOfFigures())
    table->update();
}

}  // namespace WT
