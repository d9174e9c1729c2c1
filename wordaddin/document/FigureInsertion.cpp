/*
 * Inserts figures and tables at the selection and writes a citation for each. DoInsertFigures
 * takes one inserter per kind, inline or list, and asks it for the figure's caption number; the
 * inserter looks for a field with the same code and builds a new one only when there is none. That
 * number then serves as the target of the cross-reference, so the figure must stand in the
 * document before its citation is written. Numbers are positions in the figure_iterator walk, so
 * they are looked up again after an insertion or a move.
 */
#include "wordaddin/document/FigureInsertion.h"

#include <array>
#include <cwctype>
#include <filesystem>
#include <string_view>

#include "formats/wt/AddinPrefs.h"
#include "pf/word/ComError.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Selection.h"
#include "pf/word/Style.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureCaptions.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTProgress.h"

namespace WT {

namespace {

// Extensions carry their dot, because IsPictureFormat compares from the last dot on.
constexpr std::array<std::wstring_view, 30> kPictureFilters = {
    L".pdf", L".emf", L".wmf", L".jpg", L".jpeg", L".jfif", L".jpe", L".png",  L".bmp", L".dib",
    L".rle", L".bmz", L".gif", L".gfa", L".emz",  L".wmz",  L".pcz", L".pcd",  L".pcx", L".cdr",
    L".cgm", L".eps", L".fpx", L".wpg", L".tif",  L".tiff", L".pct", L".pict", L".mix", L".ai"};

bool SameText(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// A figure's file comes from the reference source: only an existing local file is taken,
// never a name that something else would resolve.
void RequireRegularFile(const std::filesystem::path& path) {
  // With an error code the test answers false for a missing or unreadable path instead of
  // throwing, so such paths end in the same Error as a folder does.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    throw pf::word::com::Error(pf::word::com::kBadFile, "the figure's file is not a local file");
}

}  // namespace

// Only the part from the last dot counts: "plot.final.PNG" gives ".PNG", which matches. A name
// without a dot is not a picture and becomes a linked object.
bool IsPictureFormat(const std::wstring& path) {
  const auto dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring_view extension = std::wstring_view(path).substr(dot);
  for (std::wstring_view filter : kPictureFilters)
    if (SameText(extension, filter)) return true;
  return false;
}

// This text is also the figure's identity: FindLinkedFigureField compares it whole, so a change in
// how it is built would make figures already in documents count as new ones.
std::u16string MakeFieldCode(const Figure& figure) {
  return GetFigureTag(figure.Kind) + ToWord(figure.FigureXML.View());
}

pf::word::FieldPtr FindLinkedFigureField(IDocument* document, const Figure& figure) {
  const std::u16string code = MakeFieldCode(figure);
  figure_iterator walk(document, figure.Kind);
  for (auto f = walk.first(); f; f = walk.next(f))
    if (GetSafeText(f->code()) == code) return f;
  return nullptr;
}

// The walk hands out its own field objects, so the field is recognized by index and story
// together; an index alone could also fit a field of another story. A third match in the walk
// gives 3.
long FindCaptionID(IDocument* document, const pf::word::FieldPtr& field, const Figure& figure) {
  if (!field) return -1;
  const int index = field->index();
  const int story = field->storyId();
  figure_iterator walk(document, figure.Kind);
  long n = 1;
  for (auto f = walk.first(); f; f = walk.next(f), ++n)
    if (f->index() == index && f->storyId() == story) return n;
  return -1;
}

pf::word::FieldPtr InsertFieldedFigure(IDocument* document, const FigureLayoutSpec& layout,
                                       const pf::word::RangePtr& range, const Figure& figure) {
  const std::filesystem::path path = PosixPathToOffice(std::wstring(figure.Image.View()));
  // Checked before the document is touched, so a refused file leaves no half-made field behind.
  RequireRegularFile(path);
  // The field starts as a Quote field with a dot because that gives it a result to work in; the
  // dot is then replaced by a paragraph mark and the code by the figure's.
  auto field = range->addField(pf::word::FieldType::Quote, u".");
  auto d = field->result()->duplicate();
  d->setText(u"\r");
  d->setStyle(*document->GetWordDocument()->style(pf::word::BuiltinStyle::Normal));
  // From here on the field is a figure field whose result keeps the paragraph mark.
  field->code()->setText(MakeFieldCode(figure));
  field->update();
  // The picture goes in front of the paragraph mark, inside the result.
  d->collapse(pf::word::Collapse::Start);
  std::shared_ptr<pf::word::InlineShape> shape;
  if (IsPictureFormat(std::wstring(figure.Image.View()))) {
    shape = d->addPicture(path, true, true);
  } else {
    stRestoreScreenUpdating drawing(document, 1);
    shape = d->addOLEObject(u"", path, true, false);
    // Locked so that updating fields does not reload the linked object.
    if (auto link = shape->field()) link->setLocked(true);
  }
  // The result is the picture followed by one paragraph mark.
  auto result = field->result();
  // With a result of 100 to 110 and the picture at 103 to 104, the first cut removes 100 to 103.
  // Both ranges are then read again, the picture being at 100 to 101, and the second cut removes
  // everything from 102 on, behind the paragraph mark.
  auto picture = shape->range();
  if (result->start() < picture->start()) {
    auto before = result->duplicate();
    before->setRange(result->start(), picture->start());
    before->remove();
    result = field->result();
    picture = shape->range();
  }
  if (picture->end() + 1 < result->end()) {
    auto after = result->duplicate();
    after->setRange(picture->end() + 1, result->end());
    after->remove();
  }
  InsertCaption(field, figure, layout, shape);
  return field;
}

pf::word::FieldPtr InsertFigureListField(IDocument* document, const pf::word::DocumentPtr& word,
                                         int kind) {
  if (kind == kTable) {
    if (auto figures = document->GetFigureListField(kFigure)) {
      // The table list stands in front of the figure list.
      auto at = MakeFieldRange(figures);
      at->insertBefore(u"\r\r");
      at->collapse(pf::word::Collapse::Start);
      return document->InsertFigureList(at, GetFigureListTag(kTable), GetFigureListTitle(kTable));
    }
  }
  // The list needs two paragraph marks in front of it at the document's end. They are added when
  // they are missing, and also when the selection reaches the end, so that the list does not land
  // right where the user is working.
  auto end = word->content();
  end->collapse(pf::word::Collapse::End);
  auto before = end->duplicate();
  before->setRange(end->start() - 2, end->start());
  const bool atWork = end->inRange(*document->GetSelection()->range());
  if (atWork || end->start() < 3 || before->text() != u"\r\r") {
    end->insertBefore(u"\r\r");
    // The insertion widened the range and moved the end, so the end is taken afresh.
    end = word->content();
    end->collapse(pf::word::Collapse::End);
  }
  return document->InsertFigureList(end, GetFigureListTag(kind), GetFigureListTitle(kind));
}

// The layout is kept by reference and must outlive the inserter; the preference is read once, so a
// whole run places its figures by one rule.
InlineFigureInserter::InlineFigureInserter(IDocument* document, const FigureLayoutSpec& layout)
    : m_document(document),
      m_layout(layout),
      m_resetFigurePositions(OZPrefs().ResetFigurePositions) {}

// Both lists are checked whatever the kind being placed, and looked up on each call because lists
// can be created or moved in between.
bool InlineFigureInserter::IsExcludedRange(const pf::word::RangePtr& range) {
  for (int kind : {kFigure, kTable})
    if (auto list = m_document->GetFigureListField(kind))
      if (range->inRange(*MakeFieldRange(list))) return true;
  return false;
}

// The first pair holding this figure decides, as a figure is attached only to its first citation.
// Without such a pair the answer is false and an uncited figure stays where it is.
bool InlineFigureInserter::IsNewFirstFigureReference(
    const pf::word::RangePtr& citing, const pf::word::FieldPtr& figure,
    const std::vector<ReferenceFigurePair>& pairs) {
  const std::u16string code = GetSafeText(figure->code());
  for (const auto& pair : pairs) {
    if (!pair.figure || GetSafeText(pair.figure->code()) != code) continue;
    return citing->start() < pair.citation->result()->start();
  }
  return false;
}

// Neighbours in the citing paragraph come first, then the paragraph's end. With citations at 40
// and 70 and a new one at 55, the pair at 40 becomes the candidate, but the one at 70 ends the
// search and the figure goes in front of its figure. Without the one at 70 it goes behind the
// figure cited at 40. Figures standing in a list are no anchors for inline text.
pf::word::RangePtr InlineFigureInserter::GetNewFigureRange(
    const pf::word::DocumentPtr& /*word*/, const pf::word::RangePtr& citing,
    const std::vector<ReferenceFigurePair>& pairs) {
  auto paragraph = citing->paragraphs().back();
  const ReferenceFigurePair* candidate = nullptr;
  const std::int32_t t = citing->start();
  for (const auto& pair : pairs) {
    if (!pair.figure) continue;
    auto cited = pair.citation->result();
    if (!cited->inRange(*paragraph)) continue;
    const std::int32_t s = cited->start();
    // The two settings differ only when the pair is the citing one itself, as happens in
    // FormatFigures. At 0 it ends the search, and the figure is placed by the candidate or the
    // paragraph; otherwise it counts as following, which gives the figure's own start, where
    // MoveField leaves it.
    const int d = m_resetFigurePositions == 0 ? (s == t ? 0 : s > t ? -1 : 1) : (s < t ? 1 : -1);
    if (d == -1) {
      // In front of the figure of the first citation that follows the new one.
      auto whole = MakeFieldRange(pair.figure);
      if (IsExcludedRange(whole)) continue;
      whole->collapse(pf::word::Collapse::Start);
      return whole;
    }
    if (d == 0) break;
    candidate = &pair;
  }
  if (candidate) {
    auto whole = MakeFieldRange(candidate->figure);
    if (!IsExcludedRange(whole)) {
      whole->collapse(pf::word::Collapse::End);
      return whole;
    }
  }
  if (citing->information(pf::word::Information::WithInTable)) {
    auto cell = citing->firstCell();
    // Behind the cell's last paragraph lies the next cell, so only an earlier paragraph can be
    // left by its end. For the last one a mark is added in front of the end-of-cell mark, which
    // keeps the figure in the cell.
    if (paragraph->end() < cell->end()) {
      paragraph->collapse(pf::word::Collapse::End);
      return paragraph;
    }
    // A new last paragraph of the cell.
    paragraph->setRange(cell->end() - 1, cell->end() - 1);
    paragraph->insertAfter(u"\r");
    paragraph->collapse(pf::word::Collapse::End);
    return paragraph;
  }
  // The story's last paragraph has nothing behind it, so a paragraph is added to hold the figure.
  if (paragraph->end() >= paragraph->storyLength()) {
    paragraph->insertAfter(u"\r");
    paragraph->collapse(pf::word::Collapse::End);
    return paragraph;
  }
  paragraph->collapse(pf::word::Collapse::End);
  // The paragraph's end is already the table's first cell. With the mark at 20, a new mark goes in
  // at 20, the old one moves to 21, and the range at 21 is an empty paragraph outside the table.
  if (paragraph->information(pf::word::Information::WithInTable)) {
    // An empty paragraph of its own in front of the table.
    const std::int32_t p = paragraph->end() - 1;
    paragraph->setRange(p, p);
    paragraph->insertParagraph();
    paragraph->collapse(pf::word::Collapse::End);
  }
  return paragraph;
}

long InlineFigureInserter::InsertFigure(const pf::word::RangePtr& citing, const Figure& figure) {
  std::vector<ReferenceFigurePair> pairs;
  std::vector<CollectionSafeFieldPtr> uncited;
  // The result can be ignored: without figures the pairs stay empty, and placement falls back to
  // the citing paragraph.
  GetFigureList(m_document, figure.Kind, pairs, uncited);
  pf::word::FieldPtr field = FindLinkedFigureField(m_document, figure);
  const long c = FindCaptionID(m_document, field, figure);
  const pf::word::DocumentPtr word = m_document->GetWordDocument();
  if (c == -1) {
    field =
        InsertFieldedFigure(m_document, m_layout, GetNewFigureRange(word, citing, pairs), figure);
    return FindCaptionID(m_document, field, figure);
  }
  // An earlier citation takes over the figure, which can change its number; otherwise the number
  // found above still holds.
  if (IsNewFirstFigureReference(citing, field, pairs)) {
    // The figure follows its new first citation.
    MoveField(field, GetNewFigureRange(word, citing, pairs));
    return FindCaptionID(m_document, field, figure);
  }
  return c;
}

pf::word::RangePtr ListFigureInserter::GetNewFigureRange(const pf::word::DocumentPtr& word,
                                                         const pf::word::RangePtr& /*range*/,
                                                         int kind) {
  auto list = m_document->GetFigureListField(kind);
  if (!list) list = InsertFigureListField(m_document, word, kind);
  auto end = list->result();
  end->collapse(pf::word::Collapse::End);
  return end;
}

// New figures are appended and existing ones stay put, whatever the citation order; FormatFigures
// sorts the list.
long ListFigureInserter::InsertFigure(const pf::word::RangePtr& citing, const Figure& figure) {
  pf::word::FieldPtr field = FindLinkedFigureField(m_document, figure);
  long c = FindCaptionID(m_document, field, figure);
  if (c == -1) {
    const pf::word::DocumentPtr word = m_document->GetWordDocument();
    field = InsertFieldedFigure(m_document, m_layout, GetNewFigureRange(word, citing, figure.Kind),
                                figure);
    c = FindCaptionID(m_document, field, figure);
  }
  return c;
}

std::unique_ptr<FigureInserter> MakeInserter(IDocument* document, int kind,
                                             const FigureLayoutSpec& layout) {
  if (IsInline(kind, layout)) return std::make_unique<InlineFigureInserter>(document, layout);
  return std::make_unique<ListFigureInserter>(document, layout);
}

void DoInsertFigures(IDocument* document, const std::vector<Figure>& figures,
                     FigureLayoutSpec& layout, bool deleteSelection) {
  auto selection = document->GetSelection();
  if (selection->start() != selection->end()) {
    if (deleteSelection)
      selection->remove();
    else
      selection->collapse(pf::word::Collapse::End);
  }
  const int n = static_cast<int>(figures.size());
  CocoaDialogs::CProgressDlg progress(0, n, 0);
  // One step more than there are figures, taken at once, so the bar shows movement before the
  // first insertion.
  progress.SetRange(0, n + 1);
  progress.Increment();
  progress.ShowWindow();
  const CString status = FromWord(LoadWordString(22010));
  // Runs on across both kinds, so the status counts up to n once.
  int k = 0;
  for (int kind : {kFigure, kTable}) {
    auto inserter = MakeInserter(document, kind, layout);
    for (const Figure& figure : figures) {
      if (figure.Kind != kind) continue;
      ++k;
      CString line;
      line.Format(status, k, n);
      progress.SetStatus(line);
      // The range is taken anew each time because the previous citation moved the selection.
      const long c = inserter->InsertFigure(selection->range(), figure);
      if (c != -1) {
        // Each piece is followed by a collapse to its end, as the next setText would otherwise
        // replace it. Several figures thus give citations side by side, such as "(Figure 1)(Figure
        // 2)".
        selection->setText(u"(");
        selection->collapse(pf::word::Collapse::End);
        selection->insertCrossReference(GetCaptionType(kind),
                                        pf::word::ReferenceKind::OnlyLabelAndNumber,
                                        static_cast<int>(c), false);
        selection->collapse(pf::word::Collapse::End);
        selection->setText(u")");
        selection->collapse(pf::word::Collapse::End);
      }
      if (!progress.Increment()) break;
    }
  }
}

}  // namespace WT
