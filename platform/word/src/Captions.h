#pragma once

#include <cstdint>
#include <string>

#include "pf/word/Constants.h"
#include "platform/word/src/DocState.h"

// Captions, cross-references to them and tables of figures (docs/word-model.md).
namespace pf::word::detail {

std::u16string captionLabelText(CaptionLabel label);

// Inserts the caption paragraph "label N title" (N a SEQ field of the label, the paragraph
// in the caption style styleId) below the last paragraph of [start, end) or above the first.
void insertCaption(DocState& d, Story& s, std::int32_t start, std::int32_t end,
                   const std::u16string& label, const std::u16string& title,
                   CaptionPosition position, const std::string& styleId);

// Updates every SEQ field of the label in the story, in order.
void renumberSequence(DocState& d, Story& s, const std::u16string& label);

// The span of the item-th caption of the label in the main text (1-based): from its
// paragraph's start through the end of its SEQ field; {-1, -1} when there is none.
std::pair<std::int32_t, std::int32_t> captionSpan(DocState& d, const std::u16string& label,
                                                  int item);

// The code of a table of figures for a label, and its result: one paragraph per caption.
std::u16string tableOfFiguresCode(const std::u16string& label, bool includePageNumbers);
std::u16string tableOfFiguresResult(DocState& d, const std::u16string& label);
// The label of a table of figures' code (its \c argument), or empty.
std::u16string tableOfFiguresLabel(const std::u16string& code);

}  // namespace pf::word::detail
