#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pf/word/Constants.h"
#include "platform/word/src/DocState.h"

namespace pf::word::detail {

// Range.Text: results, not codes, unless the span starts inside a code; with codes
// included every atom shows, field marks as 19, 20, 21. Tracked deletions show unless
// hideDeleted. With shownCase, characters formatted All Caps (w:caps set directly on their
// run) read upper-cased, as the word processor hands them out.
std::u16string spanText(const Story& s, std::int32_t start, std::int32_t end, bool withCodes,
                        bool hideDeleted = false, bool shownCase = false);
// Whether the document's window shows the final text, without tracked deletions.
bool showsFinalText(const DocState& d);

// The visible text of [start, end) with the position of each character, for find.
struct TextView {
  std::u16string text;
  std::vector<std::int32_t> pos;
};
TextView visibleView(const Story& s, std::int32_t start, std::int32_t end,
                     bool hideDeleted = false);

// Unit boundaries (docs/word-model.md). A boundary is a position where a unit begins.
bool isBoundary(const Story& s, Unit unit, std::int32_t p);
std::int32_t nextBoundary(const Story& s, Unit unit, std::int32_t p);  // > p, or size
std::int32_t prevBoundary(const Story& s, Unit unit, std::int32_t p);  // < p, or 0

// Atoms for a text: "\r" and "\n" paragraph marks, the rest characters.
std::vector<Atom> atomsForText(const Story& s, std::int32_t at, std::int32_t replacedEnd,
                               const std::u16string& text);
RunPtr runForInsert(const Story& s, std::int32_t at, std::int32_t replacedEnd);

}  // namespace pf::word::detail
