#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/wt/DocumentSpecs.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"
#include "wordaddin/document/FigureFields.h"

// Inserting the figures and tables of references: a citation "(Figure n)" at the insertion
// point and, when the document does not hold the figure yet, a figure field placed in the
// text after the citing paragraph or at the end of the list of its kind.
namespace WT {

class IDocument;

// Places the figures of one kind.
class FigureInserter {
 public:
  virtual ~FigureInserter() = default;
  // Makes sure the figure is in the document; its caption number, or -1.
  virtual long InsertFigure(const pf::word::RangePtr& citing, const Figure& figure) = 0;
};

class InlineFigureInserter : public FigureInserter {
 public:
  InlineFigureInserter(IDocument* document, const FigureLayoutSpec& layout);

  long InsertFigure(const pf::word::RangePtr& citing, const Figure& figure) override;
  // Where a new figure cited at citing goes: after the figure of the last citation before
  // it in its paragraph, before the figure of the first one after it, else after the
  // paragraph.
  pf::word::RangePtr GetNewFigureRange(const pf::word::DocumentPtr& word,
                                       const pf::word::RangePtr& citing,
                                       const std::vector<ReferenceFigurePair>& pairs);
  bool IsNewFirstFigureReference(const pf::word::RangePtr& citing, const pf::word::FieldPtr& figure,
                                 const std::vector<ReferenceFigurePair>& pairs);
  // Inside the figure list or the table list.
  bool IsExcludedRange(const pf::word::RangePtr& range);

 private:
  IDocument* m_document;
  const FigureLayoutSpec& m_layout;
  int m_resetFigurePositions;
};

class ListFigureInserter : public FigureInserter {
 public:
  ListFigureInserter(IDocument* document, const FigureLayoutSpec& layout)
      : m_document(document), m_layout(layout) {}

  long InsertFigure(const pf::word::RangePtr& citing, const Figure& figure) override;
  // The end of the list field of the kind, made when missing.
  pf::word::RangePtr GetNewFigureRange(const pf::word::DocumentPtr& word,
                                       const pf::word::RangePtr& range, int kind);

 private:
  IDocument* m_document;
  const FigureLayoutSpec& m_layout;
};

// Inserts the figures at the selection, figures first, then tables, each in the order given.
void DoInsertFigures(IDocument* document, const std::vector<Figure>& figures,
                     FigureLayoutSpec& layout, bool deleteSelection);
std::unique_ptr<FigureInserter> MakeInserter(IDocument* document, int kind,
                                             const FigureLayoutSpec& layout);

// The figure field whose code is the figure's, or none.
pf::word::FieldPtr FindLinkedFigureField(IDocument* document, const Figure& figure);
// The 1-based position of the field among the figure fields of its kind; -1 for none.
long FindCaptionID(IDocument* document, const pf::word::FieldPtr& field, const Figure& figure);
// A new figure field at the collapsed range: picture (or linked object) and caption.
pf::word::FieldPtr InsertFieldedFigure(IDocument* document, const FigureLayoutSpec& layout,
                                       const pf::word::RangePtr& range, const Figure& figure);
// A new list field of the kind near the end of the document (tables in front of figures).
pf::word::FieldPtr InsertFigureListField(IDocument* document, const pf::word::DocumentPtr& word,
                                         int kind);
// The figure tag of its kind followed by the figure XML.
std::u16string MakeFieldCode(const Figure& figure);
// Files inserted as pictures (by extension, ignoring case); others become linked objects.
bool IsPictureFormat(const std::wstring& path);

}  // namespace WT
