#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/styles/FormattedParagraph.h"

// Writes formatted paragraphs as a document of one of three forms:
// - text: UTF-8, a line per paragraph; character styles are lost;
// - rtf: RTF whose characters above 127 are "\u" commands; bold, italic, underline, small
//   capitals, superscript and subscript kept; hanging paragraphs indented half an inch;
// - html: an HTML page in UTF-8 with the same styles and indents.
// A run without a font or a size takes the default font and size given.
class BibliographyWriter {
 public:
  enum class Format { kText, kRtf, kHtml };

  // "text", "rtf" or "html"; nothing for any other name.
  static std::optional<Format> FormatNamed(std::string_view name);

  BibliographyWriter(Format format, std::wstring defaultFont, int defaultSize)
      : m_format(format), m_defaultFont(std::move(defaultFont)), m_defaultSize(defaultSize) {}

  void Write(const std::vector<FormattedParagraph>& paragraphs, std::ostream& out) const;

 private:
  void WriteText(const std::vector<FormattedParagraph>& paragraphs, std::ostream& out) const;
  void WriteRtf(const std::vector<FormattedParagraph>& paragraphs, std::ostream& out) const;
  void WriteHtml(const std::vector<FormattedParagraph>& paragraphs, std::ostream& out) const;

  Format m_format;
  std::wstring m_defaultFont;
  int m_defaultSize;
};
