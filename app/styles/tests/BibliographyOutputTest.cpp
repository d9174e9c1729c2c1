/*
 * Checks the way from formatted text to a written bibliography in two halves. Collect feeds pieces
 * of records to the callback and shows the paragraphs it builds. The writer tests start from the
 * fixed paragraphs of Sample instead, write them as text, RTF or HTML, and compare the bytes or
 * what pandoc reads back from them. The RTF and HTML tests therefore need pandoc on the machine,
 * and the HTML test needs xmllint too.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Records/CLoadStyledString.h"
#include "app/styles/BibliographyWriter.h"
#include "app/styles/CFormattedTextCallback.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace {

using Attributes = HVServices::IFormatServiceCallback::TextAttributes;

Attributes Face(std::uint16_t face) {
  Attributes a;
  a.style = face;
  return a;
}

// Feeds records to a collector, each a list of pieces, and shows the paragraphs it made:
// "|" before a hanging paragraph, "¶" for a carriage return.
std::vector<std::string> Collect(const std::vector<std::vector<std::wstring>>& records) {
  Ovalith::CBasePtr<CFormattedTextCallback> callback(CFormattedTextCallback::CreateInstance());
  for (const auto& pieces : records) {
    EXPECT_EQ(callback->OnBeginRecord(), 0);
    for (const std::wstring& piece : pieces)
      EXPECT_EQ(callback->OnFormatText(piece.c_str(), Attributes()), 0);
    EXPECT_EQ(callback->OnEndRecord(), 0);
  }
  std::vector<std::string> shown;
  for (const FormattedParagraph& p : callback->Paragraphs()) {
    std::string s = p.hanging ? "|" : "";
    // The cast keeps one byte per character, so the cases must stay within ASCII.
    for (wchar_t c : p.text.text)
      s += c == L'\r' ? std::string("\u00B6") : std::string(1, static_cast<char>(c));
    // Style runs must be present exactly when the paragraph has text.
    EXPECT_EQ(p.text.runs.GetSize() > 0, !p.text.IsEmpty());
    shown.push_back(s);
  }
  return shown;
}

// A vertical tab at the start of a paragraph makes it hanging and is not kept as text; a carriage
// return ends the paragraph. The end of a record adds the return only where one is missing. In
// "\vA\r\vB" the return closes A, the next tab opens a second hanging paragraph, and the end of
// the record closes B.
TEST(FormattedTextCallback, MakesAParagraphOfEveryLineAndEndsEveryRecord) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::wstring>> records;
    std::vector<std::string> paragraphs;
  };
  const Case cases[] = {
      {"records without line ends", {{L"A", L"b"}, {L"C"}}, {"Ab\u00B6", "C\u00B6"}},
      {"a record ending its own paragraph", {{L"A\r"}, {L"B"}}, {"A\u00B6", "B\u00B6"}},
      {"hanging paragraphs", {{L"\vA\r\vB"}, {L"\vC"}}, {"|A\u00B6", "|B\u00B6", "|C\u00B6"}},
      {"a tab alone starts a hanging paragraph", {{L"\v", L"A"}}, {"|A\u00B6"}},
      {"a vertical tab inside a paragraph is text", {{L"A\vB"}}, {"A\vB\u00B6"}},
      {"a record with nothing gives nothing", {{}, {L""}, {L"A"}}, {"A\u00B6"}},
      {"an empty hanging paragraph still ends", {{L"\v"}}, {"|\u00B6"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Collect(c.records), c.paragraphs) << c.what;
}

// Paragraphs with every character style, markup characters and text beyond ASCII.
std::vector<FormattedParagraph> Sample() {
  // The run is made as long as the text, so the face covers the whole piece and nothing beside it.
  auto add = [](FormattedParagraph& p, const std::wstring& text, std::uint16_t face) {
    p.text.AddStyledText(text.c_str(), static_cast<int>(text.size()),
                         CLoadStyledString::RunFor(static_cast<int>(text.size()), Face(face)));
  };
  std::vector<FormattedParagraph> out(2);
  out[0].hanging = true;
  // Braces and the backslash are markup in RTF, as the ampersand and angle brackets further down
  // are in HTML, so each writer has something to escape.
  add(out[0], L"Okafor, C. (2019). Tide {and} sand\\mud. ", 0);
  add(out[0], L"Coastal Studies", kStyleItalic);
  add(out[0], L", ", 0);
  add(out[0], L"41", kStyleBold);
  add(out[0], L", 112\u2013129 & ", 0);
  add(out[0], L"Z\u00FCrich", kStyleSmallCaps);
  add(out[0], L"2", kStyleSuperscript);
  add(out[0], L"x", kStyleSubscript);
  add(out[0], L" <\u03BB>\r", 0);
  // The last character lies above U+FFFF, which RTF can only write as a surrogate pair. This
  // paragraph is not hanging, unlike the first.
  add(out[1], L"2. \u0141ukasz \U0001D538\r", 0);
  return out;
}

std::string Written(BibliographyWriter::Format format) {
  std::ostringstream out;
  BibliographyWriter(format, L"Helvetica Neue", 12).Write(Sample(), out);
  return out.str();
}

// What pandoc reads from a file of ours, as HTML.
std::string ReadByPandoc(const std::string& bytes, const char* from) {
  pf::test::TempDir dir;
  dir.write("in", bytes);
  const pf::test::CommandResult r =
      pf::test::runCommand("pandoc -f " + std::string(from) + " -t html --wrap=none " +
                           pf::test::shellQuoted((dir.path() / "in").string()));
  EXPECT_EQ(r.status, 0) << bytes;
  // pandoc splits a span around a character written as a Unicode command: join it again.
  std::string html = r.output;
  const std::string split = "</span><span class=\"smallcaps\">";
  // Each pass removes one seam and searches again from the start; the string gets shorter every
  // time, so the loop ends.
  for (std::size_t at; (at = html.find(split)) != std::string::npos;)
    html.erase(at, split.size());
  return html;
}

// Plain text drops the styles, so the superscript 2 and subscript x follow Zürich directly, and
// each carriage return becomes a newline.
TEST(BibliographyWriter, TextIsALinePerParagraph) {
  EXPECT_EQ(Written(BibliographyWriter::Format::kText),
            "Okafor, C. (2019). Tide {and} sand\\mud. Coastal Studies, 41, 112\u2013129 & "
            "Z\u00FCrich2x <\u03BB>\n"
            "2. \u0141ukasz \U0001D538\n");
}

// RTF writes a UTF-16 unit as a signed 16-bit number. U+1D538 is the pair D835 DD38, or 55349 and
// 56632; less 65536 these are -10187 and -8904.
TEST(BibliographyWriter, RtfKeepsStylesIndentsAndEveryCharacter) {
  const std::string rtf = Written(BibliographyWriter::Format::kRtf);
  // Characters above U+FFFF as two units, each followed by one replacement for old readers.
  EXPECT_NE(rtf.find("\\u-10187\\'3f\\u-8904\\'3f"), std::string::npos) << rtf;
  // The left indent of 720 twips, half an inch, is undone for the first line by -720, which makes
  // the paragraph hang.
  EXPECT_NE(rtf.find("\\pard\\li720\\fi-720"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil Helvetica Neue;}}"), std::string::npos) << rtf;
  const std::string html = ReadByPandoc(rtf, "rtf");
  // The second part stops before the character above U+FFFF, which the raw RTF check has already
  // covered.
  for (const char* part :
       {"Okafor, C. (2019). Tide {and} sand\\mud. <em>Coastal Studies</em>, <strong>41</strong>, "
        "112\u2013129 &amp; <span class=\"smallcaps\">Z\u00FCrich</span><sup>2</sup><sub>x</sub> "
        "&lt;\u03BB&gt;",
        "2. \u0141ukasz "})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\nin\n" << html;
}

TEST(BibliographyWriter, HtmlIsAPageWithStylesAndHangingParagraphs) {
  const std::string page = Written(BibliographyWriter::Format::kHtml);
  // The hanging class is looked for in the page itself, before pandoc turns it into HTML of its
  // own.
  EXPECT_NE(page.find("<p class=\"hanging\">Okafor"), std::string::npos) << page;
  const std::string html = ReadByPandoc(page, "html");
  for (const char* part :
       {"Okafor, C. (2019). Tide {and} sand\\mud. <em>Coastal Studies</em>, <strong>41</strong>, "
        "112\u2013129 &amp; <span class=\"smallcaps\">Z\u00FCrich</span><sup>2</sup><sub>x</sub> "
        "&lt;\u03BB&gt;",
        "<p>2. \u0141ukasz \U0001D538</p>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\nin\n" << html;
  pf::test::TempDir dir;
  dir.write("page.html", page);
  // Error output is joined to the normal output, so an empty result means xmllint had no complaint
  // about the page.
  EXPECT_EQ(
      pf::test::runCommand("xmllint --html --noout " +
                           pf::test::shellQuoted((dir.path() / "page.html").string()) + " 2>&1")
          .output,
      "");
}

TEST(BibliographyWriter, KnowsItsThreeFormats) {
  EXPECT_EQ(BibliographyWriter::FormatNamed("text"), BibliographyWriter::Format::kText);
  EXPECT_EQ(BibliographyWriter::FormatNamed("rtf"), BibliographyWriter::Format::kRtf);
  EXPECT_EQ(BibliographyWriter::FormatNamed("html"), BibliographyWriter::Format::kHtml);
  // Names are matched with their case, and an unknown or empty name gives no format instead of a
  // default one.
  EXPECT_FALSE(BibliographyWriter::FormatNamed("RTF"));
  EXPECT_FALSE(BibliographyWriter::FormatNamed(""));
}

}  // namespace
