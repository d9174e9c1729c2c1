/*
 * Puts a caption on the picture of a figure field and spaces the two as the layout asks.
 * InsertCaption drives the rest: the word processor inserts label and number, the SEQ field is
 * looked up in the field's result, and the text from MakeCaption goes right behind it.
 * ApplyLineSpacing comes last because it needs the range of the finished title.
 */
#include "wordaddin/document/FigureCaptions.h"

#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/StyledText.h"

namespace WT {

bool IsInline(int kind, const FigureLayoutSpec& layout) {
  return (kind == kTable ? layout.TablePlacement : layout.FigurePlacement) == 0;
}

// With a number period, a closing period and no line of its own, "Cells" gives ". Cells.", while
// "Why?" keeps its own ending. An empty caption leaves only the number period, if that is wanted.
CStyledString MakeCaption(const Figure& figure, const FigureLayoutSpec& layout) {
  CStyledString title;
  if (layout.NumberPeriod != 0) title += L".";
  const CStyledString& caption = figure.Caption;
  if (!caption.IsEmpty()) {
    const int ownLine =
        figure.Kind == kFigure ? layout.FigureCaptionOwnLine : layout.TableCaptionOwnLine;
    title += ownLine != 0 ? L"\r" : L" ";
    title = title + caption;
    const wchar_t last = caption.text.back();
    if (layout.EndWithPeriod != 0 && last != L'.' && last != L'?' && last != L'!') title += L".";
  }
  return title;
}

void FixInsertedCaption(const pf::word::RangePtr& result) {
  auto first = result->duplicate();
  first->setRange(result->start(), result->start() + 1);
  if (first->text() != u"\r") return;
  const auto paragraphs = result->paragraphs();
  // The real first paragraph's style goes on the whole result before the empty paragraph in front
  // is removed.
  if (paragraphs.size() >= 2) result->setStyle(*paragraphs[1]->style());
  first->remove();
}

void InsertCaption(const pf::word::FieldPtr& field, const Figure& figure,
                   const FigureLayoutSpec& layout,
                   const std::shared_ptr<pf::word::InlineShape>& shape) {
  field->update();
  const pf::word::CaptionPosition position = GetCaptionPosition(figure.Kind, layout);
  const pf::word::CaptionLabel label = GetCaptionType(figure.Kind);
  auto s = shape->range();
  if (position == pf::word::CaptionPosition::Above) {
    // An empty paragraph in front of the picture takes the caption below it.
    s->collapse(pf::word::Collapse::Start);
    s->insertParagraph();
    s->insertCaption(label, u"", pf::word::CaptionPosition::Below);
    field->update();
    FixInsertedCaption(field->result());
  } else {
    // The caption is inserted below the one character that follows the picture.
    const std::int32_t e = s->end();
    s->setRange(e, e + 1);
    s->insertCaption(label, u"", pf::word::CaptionPosition::Below);
  }
  auto seq = GetSEQField(field->result());
  if (!seq) return;  // the word processor left no number inside the field
  auto title = MakeFieldRange(seq);
  title->collapse(pf::word::Collapse::End);
  // The start is kept and set again so that the range covers the whole inserted title when the
  // spacing is applied.
  const std::int32_t start = title->start();
  title->setText(ToWord(MakeCaption(figure, layout).text));
  title->setStart(start);
  ApplyLineSpacing(figure, layout, shape->range(), title, position);
}

namespace {
pf::word::ParagraphFormat ParagraphAt(const pf::word::RangePtr& range,
                                      pf::word::Collapse direction) {
  auto at = range->duplicate();
  at->collapse(direction);
  return at->paragraphs().front()->paragraphFormat();
}
}  // namespace

void ApplyLineSpacing(const Figure& figure, const FigureLayoutSpec& layout,
                      const pf::word::RangePtr& picture, const pf::word::RangePtr& title,
                      pf::word::CaptionPosition position) {
  // Direct formatting is cleared first; otherwise the additions below would pile up each time the
  // spacing is applied.
  picture->paragraphFormat().reset();
  title->paragraphFormat().reset();
  const bool below = position == pf::word::CaptionPosition::Below;
  const bool inline_ = IsInline(figure.Kind, layout);
  // In a list with page breaks, the upper of picture and title starts a new page and no blank
  // lines are added.
  if (!inline_ && layout.ListPageBreaks != 0) {
    if (below)
      ParagraphAt(picture, pf::word::Collapse::End).setPageBreakBefore(true);
    else
      ParagraphAt(title, pf::word::Collapse::Start).setPageBreakBefore(true);
    return;
  }
  // Two blank lines make 24 points, added to the spacing already there: 6 becomes 30.
  const double d = kBlankLinePoints * (inline_ ? layout.InlineBlankLines : layout.ListBlankLines);
  auto addBefore = [d](pf::word::ParagraphFormat format) {
    format.setSpaceBefore(format.spaceBefore() + d);
  };
  auto addAfter = [d](pf::word::ParagraphFormat format) {
    format.setSpaceAfter(format.spaceAfter() + d);
  };
  // The space goes around the pair, before the upper part and after the lower one, never between
  // them.
  if (below) {
    addBefore(ParagraphAt(picture, pf::word::Collapse::Start));
    addAfter(ParagraphAt(title, pf::word::Collapse::End));
  } else {
    addBefore(ParagraphAt(title, pf::word::Collapse::Start));
    addAfter(ParagraphAt(picture, pf::word::Collapse::End));
  }
}

}  // namespace WT
