/*
 * Turns finished paragraphs into one text, RTF or HTML document and sends it to the caller's
 * stream. Write picks the form. The RTF and HTML writers walk the styled runs through ForEachRun,
 * while plain text takes the bare body of each paragraph. RTF and HTML are built whole in memory
 * before anything is sent, and plain text goes out a line at a time.
 */
#include "app/styles/BibliographyWriter.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "foundation/Common/RtfUnicode.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace {

// The paragraph's text without the carriage return that ends it.
std::wstring_view Body(const CStyledString& text) {
  std::wstring_view body(text.text);
  // Just one return is dropped, so "a\r\r" keeps its first one, and an empty paragraph stays
  // empty.
  if (!body.empty() && body.back() == L'\r') body.remove_suffix(1);
  return body;
}

// Calls each(run, text of the run) for every run of a paragraph's body.
template <class Each>
void ForEachRun(const CStyledString& text, Each each) {
  // This is a view into the paragraph's own string, so the pieces handed to each are good only
  // while that paragraph lives.
  const std::wstring_view body = Body(text);
  std::size_t at = 0;
  for (int r = 0; r < text.runs.GetSize() && at < body.size(); ++r) {
    // A negative length counts as 0 and a length past the end is cut: for a body of 5 characters,
    // runs of 3 and 4 give pieces of 3 and 2. The cut is also what keeps the dropped return out of
    // the last run.
    const std::size_t length =
        std::min(static_cast<std::size_t>(std::max(text.runs[r].length, 0)), body.size() - at);
    each(text.runs[r], body.substr(at, length));
    at += length;
  }
  if (at < body.size()) each(CStyleRunElement(), body.substr(at));  // runs that fall short
}

void AppendRtfText(std::string& out, std::wstring_view text) {
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    // These three are RTF syntax; unescaped they would start a command or open or close a group.
    if (c == L'\\' || c == L'{' || c == L'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == L'\t') {
      // The space ends the command and is swallowed by the reader, so it adds nothing to the text.
      out += "\\tab ";
    } else if (c == L'\n' || c == L'\r' || c == 0x2028) {
      out += "\\line ";
    } else if (c == 0xA0) {
      out += "\\~";
    } else if (c < 0x20 || c == 0x7F) {
      // other controls have no place in RTF text
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      Common::AppendRtfUnicode(out, c);
    }
  }
}

// Font names get the same escaping as text, so a brace in a name cannot end the font table early.
std::string RtfFontName(std::wstring_view name) {
  std::string out;
  AppendRtfText(out, name);
  return out;
}

}  // namespace

// The match is exact, so "RTF" in capitals gives nothing.
std::optional<BibliographyWriter::Format> BibliographyWriter::FormatNamed(std::string_view name) {
  if (name == "text") return Format::kText;
  if (name == "rtf") return Format::kRtf;
  if (name == "html") return Format::kHtml;
  return std::nullopt;
}

void BibliographyWriter::Write(const std::vector<FormattedParagraph>& paragraphs,
                               std::ostream& out) const {
  switch (m_format) {
    case Format::kText:
      return WriteText(paragraphs, out);
    case Format::kRtf:
      return WriteRtf(paragraphs, out);
    case Format::kHtml:
      return WriteHtml(paragraphs, out);
  }
}

void BibliographyWriter::WriteText(const std::vector<FormattedParagraph>& paragraphs,
                                   std::ostream& out) const {
  std::string line;
  for (const FormattedParagraph& p : paragraphs) {
    // The conversion appends, so the reused buffer has to be emptied for each paragraph.
    line.clear();
    std::wstring body(Body(p.text));
    // Returns still inside the body become line feeds, so one paragraph may take several lines.
    std::replace(body.begin(), body.end(), L'\r', L'\n');
    pf::appendUtf8Replacing(line, body);
    line += '\n';
    out << line;
  }
}

void BibliographyWriter::WriteRtf(const std::vector<FormattedParagraph>& paragraphs,
                                  std::ostream& out) const {
  // The font table: the default font first, then every other font the runs name.
  std::vector<std::wstring> fonts{m_defaultFont};
  // Gives a font's number, adding the font when it is new. Fonts are only ever appended, so
  // numbers already written into the body stay right: runs in A, the default and A again get 1, 0
  // and 1.
  auto fontIndex = [&fonts, this](std::wstring_view name) {
    if (name.empty()) name = m_defaultFont;
    const auto it = std::find(fonts.begin(), fonts.end(), name);
    if (it != fonts.end()) return static_cast<std::size_t>(it - fonts.begin());
    fonts.emplace_back(name);
    return fonts.size() - 1;
  };
  std::string body;
  for (const FormattedParagraph& p : paragraphs) {
    // \pard clears what the paragraph before had set. Lengths are in twips, 1440 to the inch, so
    // 720 is half an inch, and -720 takes the first line back to the margin.
    body += p.hanging ? "\\pard\\li720\\fi-720\\sa20 " : "\\pard\\sa20 ";
    ForEachRun(p.text, [&](const CStyleRunElement& run, std::wstring_view text) {
      const int size = run.size ? run.size : m_defaultSize;
      // \fs counts half points, so size 12 becomes \fs24. The braces around each run end its font
      // and face with it.
      body +=
          "{\\f" + std::to_string(fontIndex(run.FontName())) + "\\fs" + std::to_string(2 * size);
      if (run.face & kStyleBold) body += "\\b";
      if (run.face & kStyleItalic) body += "\\i";
      if (run.face & kStyleUnderline) body += "\\ul";
      if (run.face & kStyleSmallCaps) body += "\\scaps";
      if (run.face & kStyleSuperscript) body += "\\super";
      if (run.face & kStyleSubscript) body += "\\sub";
      // Without this space, text starting with a digit would join the last command: "5" after
      // \fs24 would read as \fs245.
      body += ' ';
      AppendRtfText(body, text);
      body += '}';
    });
    body += "\\par\n";
  }
  // The header comes first in the output but is built last, because the font table is complete
  // only once every run has asked for its number. \deff0 points at the default font, which holds
  // place 0 from the start.
  std::string head = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
  for (std::size_t i = 0; i < fonts.size(); ++i)
    head += "{\\f" + std::to_string(i) + "\\fnil " + RtfFontName(fonts[i]) + ";}";
  head += "}\n\\fs" + std::to_string(2 * m_defaultSize) + "\n";
  out << head << body << "}\n";
}

void BibliographyWriter::WriteHtml(const std::vector<FormattedParagraph>& paragraphs,
                                   std::ostream& out) const {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Bibliography</title>\n"
      "<style>\nbody { font-family: \"";
  pf::appendXmlEscaped(page, pf::wideToUtf8Replacing(m_defaultFont));
  // The padding and the negative indent cancel on the first line, so only the lines after it move
  // in.
  page += "\", sans-serif; font-size: " + std::to_string(m_defaultSize) +
          "pt; }\np.hanging { padding-left: 0.5in; text-indent: -0.5in; }\n"
          "</style>\n</head>\n<body>\n";
  for (const FormattedParagraph& p : paragraphs) {
    page += p.hanging ? "<p class=\"hanging\">" : "<p>";
    // Only the face of a run is used here; its text takes the font and size set for the whole
    // page.
    ForEachRun(p.text, [&](const CStyleRunElement& run, std::wstring_view text) {
      struct Tag {
        std::uint16_t bit;
        const char* open;
        const char* close;
      };
      static constexpr Tag kTags[] = {
          {kStyleBold, "<b>", "</b>"},
          {kStyleItalic, "<i>", "</i>"},
          {kStyleUnderline, "<u>", "</u>"},
          {kStyleSmallCaps, "<span style=\"font-variant: small-caps\">", "</span>"},
          {kStyleSuperscript, "<sup>", "</sup>"},
          {kStyleSubscript, "<sub>", "</sub>"}};
      for (const Tag& t : kTags)
        if (run.face & t.bit) page += t.open;
      std::string utf8 = pf::wideToUtf8Replacing(text);
      // Escaping comes before the line breaks are put in, since break tags added earlier would be
      // escaped themselves. The loops below look for the escaper's numeric references for line
      // feed and return.
      std::string escaped = pf::xmlEscaped(utf8, pf::XmlApostrophe::kLiteral);
      // A line end inside a paragraph stays a line end.
      for (std::size_t at = 0; (at = escaped.find("&#xA;", at)) != std::string::npos;)
        escaped.replace(at, 5, "<br>");
      for (std::size_t at = 0; (at = escaped.find("&#xD;", at)) != std::string::npos;)
        escaped.replace(at, 5, "<br>");
      page += escaped;
      // Closing runs backwards through the table so that tags nest: bold italic text opens bold,
      // then italic, and closes italic, then bold.
      for (auto t = std::rbegin(kTags); t != std::rend(kTags); ++t)
        if (run.face & t->bit) page += t->close;
    });
    page += "</p>\n";
  }
  page += "</body>\n</html>\n";
  out << page;
}
