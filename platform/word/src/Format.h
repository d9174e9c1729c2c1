#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pf/word/Font.h"
#include "platform/word/src/DocState.h"

namespace pf::word::detail {

// What a Font or ParagraphFormat object works on: a span of a story, or a style.
struct FontTarget {
  std::shared_ptr<DocState> doc;
  int story = 0;
  std::int32_t start = 0, end = 0;
  std::string styleId;  // set for a style's font
};

struct ParaTarget {
  std::shared_ptr<DocState> doc;
  int story = 0;
  std::int32_t start = 0, end = 0;
  std::string styleId;
};

struct ParaValues {
  std::optional<int> alignment;
  std::optional<double> left, firstLine, before, after, line;
  std::optional<bool> pageBreakBefore;
};

Font::Values readRPr(const xml::Node* rPr);
// The same, a theme font ("minorHAnsi") read as the typeface the document's theme names.
Font::Values readRPr(DocState& doc, const xml::Node* rPr);
xml::NodePtr applyToRPr(const xml::NodePtr& rPr, const Font::Values& v);
ParaValues readPPr(const xml::Node* pPr);
xml::NodePtr applyToPPr(const xml::NodePtr& pPr, const ParaValues& v);

// The formatting in force at an atom: direct, then character style, paragraph style and
// the document defaults.
Font::Values effectiveFont(DocState& doc, const Story& s, std::int32_t at);
ParaValues effectiveParagraph(DocState& doc, const Story& s, std::int32_t at);
Font::Values effectiveStyleFont(DocState& doc, const std::string& styleId);
ParaValues effectiveStyleParagraph(DocState& doc, const std::string& styleId);

// Styles part access.
PartDom& stylesDom(DocState& doc);
xml::Node* findStyle(DocState& doc, const std::string& styleId);
std::string styleIdByName(DocState& doc, std::u16string_view name);
std::string defaultParagraphStyle(DocState& doc);
// The index of the paragraph end that closes the paragraph holding at.
std::int32_t paragraphEnd(const Story& s, std::int32_t at);
std::int32_t paragraphStart(const Story& s, std::int32_t at);

void applyFont(DocState& doc, Story& s, std::int32_t start, std::int32_t end,
               const Font::Values& v);
void applyParagraph(DocState& doc, Story& s, std::int32_t start, std::int32_t end,
                    const ParaValues& v, bool reset = false);

}  // namespace pf::word::detail
