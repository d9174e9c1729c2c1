#pragma once

#include <cstdint>
#include <vector>

#include "pf/word/ContentControl.h"
#include "platform/word/src/Model.h"

// The w:sdt elements of a story, which the model keeps as markup between atoms.
namespace pf::word::detail {

struct SdtSpan {
  std::int32_t start = 0;  // the first atom of its content
  std::int32_t end = 0;    // one past the last
  bool block = false;      // it holds paragraphs, not text inside one
  xml::NodePtr node;       // the w:sdt with its property children
};

// What the word processor makes of a w:sdt: a content control, or its own citation or
// bibliography, which it does not count among the content controls.
enum class SdtRole : std::uint8_t { Control, Citation, Bibliography };

std::vector<SdtSpan> sdtSpans(const Story& s);
SdtRole sdtRole(const xml::Node& sdt);
ContentControl::Properties sdtProperties(const xml::Node& sdt);
// The innermost w:sdt of the role that holds the range [start, end), or null. A caret holds
// where text typed there would go: inside a block's content from its first position, inside
// text only between its first and last characters (typed at either edge, text goes beside
// the control).
const SdtSpan* innermostSdt(const std::vector<SdtSpan>& spans, std::int32_t start, std::int32_t end,
                            SdtRole role);

}  // namespace pf::word::detail
