#pragma once

#include <memory>

#include "formats/wt/DocumentSpecs.h"
#include "foundation/Common/CStyledString.h"
#include "pf/word/Constants.h"
#include "pf/word/Field.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Range.h"

// The caption of a figure field: the word processor's label and number (a SEQ field) and
// the add-in's title, above or below the picture, with the spacing the layout asks for.
namespace WT {

// One blank line of spacing, in points.
inline constexpr double kBlankLinePoints = 12.0;

void InsertCaption(const pf::word::FieldPtr& field, const Figure& figure,
                   const FigureLayoutSpec& layout,
                   const std::shared_ptr<pf::word::InlineShape>& shape);
// The title: a period after the number, the caption text (on its own line when asked) and
// a closing period when the layout wants one.
CStyledString MakeCaption(const Figure& figure, const FigureLayoutSpec& layout);
void ApplyLineSpacing(const Figure& figure, const FigureLayoutSpec& layout,
                      const pf::word::RangePtr& picture, const pf::word::RangePtr& title,
                      pf::word::CaptionPosition position);
// Removes an empty first paragraph of a figure field's result.
void FixInsertedCaption(const pf::word::RangePtr& result);

// Whether figures of the kind stand in the text (else in their list).
bool IsInline(int kind, const FigureLayoutSpec& layout);

}  // namespace WT
