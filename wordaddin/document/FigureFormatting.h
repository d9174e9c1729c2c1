#pragma once

#include "formats/wt/DocumentSpecs.h"
#include "pf/word/Field.h"

namespace WT {

class IDocument;

// Brings the figures and tables in line with their citations and the layout: uncited
// figure fields go, cited ones stand after their first citation's paragraph or in their
// list in citation order, captions are rebuilt on request, and figures, citations and
// tables of figures are updated.
void FormatFigures(IDocument* document, FigureLayoutSpec& layout, bool reformat);

// Gives a figure field that does not begin a paragraph a first paragraph of its own for
// the scope.
class stTempFirstParagraph {
 public:
  explicit stTempFirstParagraph(const pf::word::FieldPtr& field);
  ~stTempFirstParagraph();
  stTempFirstParagraph(const stTempFirstParagraph&) = delete;
  stTempFirstParagraph& operator=(const stTempFirstParagraph&) = delete;

 private:
  pf::word::FieldPtr m_field;
};

}  // namespace WT
