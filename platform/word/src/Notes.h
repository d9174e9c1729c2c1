#pragma once

#include <cstdint>
#include <utility>

#include "platform/word/src/DocState.h"

namespace pf::word::detail {

// The atoms [first, end) of note id in a notes story (first holds its opening); {-1, -1}
// when there is none.
std::pair<std::int32_t, std::int32_t> noteExtent(const Story& notes, int id);
// The notes story of a kind, made (part, relationship, separators) when missing.
Story& notesStory(DocState& d, StoryType kind);

}  // namespace pf::word::detail
