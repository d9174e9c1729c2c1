// The subject bibliography into an output stream: the page, the title block, the heading's
// fonts, a paragraph per reference, the repeated heading, the print margins, and a source
// that ends on a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/content/SubjectBib/SubjectBibDataSource.h"
#include "app/content/tests/SubjectBibFixture.h"
#include "pf/print/PrintOperation.h"

namespace {

using sbtest::F;
using sbtest::SubjectBibTest;
using S = std::vector<std::string>;

// Every call, as text: "open l r t b n" (margins, page numbers), "font name face size",
// "para left first align", "write <text>" ("\r" as "~", "\v" as "|"), "close".
class RecordingStream : public PrintStream::IStream {
 public:
  void Open(const PrintStream::PageLayout& p) override {
    calls.push_back("open " + std::to_string(p.marginLeft) + " " + std::to_string(p.marginRight) +
                    " " + std::to_string(p.marginTop) + " " + std::to_string(p.marginBottom) + " " +
                    std::to_string(p.showPageNumbers));
  }
  void Write(const wchar_t* text, std::size_t length) override {
    std::string s = "write ";
    for (std::size_t i = 0; i < length; ++i)
      s += text[i] == L'\r' ? '~' : text[i] == L'\v' ? '|' : static_cast<char>(text[i]);
    calls.push_back(s);
  }
  void Close() override { calls.push_back("close"); }
  void SetFont(const PrintStream::Font& f) override {
    std::string name;
    for (const wchar_t* c = f.name; *c; ++c)
      name += static_cast<char>(*c);
    calls.push_back("font " + name + " " + std::to_string(f.face) + " " + std::to_string(f.size));
  }
  void SetParagraph(const PrintStream::Paragraph& p) override {
    calls.push_back("para " + std::to_string(p.leftIndent) + " " + std::to_string(p.firstIndent) +
                    " " + std::to_string(p.alignment));
  }
  std::vector<std::string> calls;
};

class StopAfter : public CDataSource {
 public:
  explicit StopAfter(int steps) : left(steps) {}
  bool incrementProgress() override { return left-- > 0; }
  void beginProgress() override { ++begun; }
  void endProgress() override { ++ended; }
  int left;
  int begun = 0;
  int ended = 0;
};

class SubjectBibStreamTest : public SubjectBibTest {};

TEST_F(SubjectBibStreamTest, AStreamGetsTheTitleCentredThenHeadingsAndAParagraphPerReference) {
  c().m_termsOnly = true;
  c().m_title = L"INDEX";
  c().m_fontName = L"Liberation Serif";
  c().m_fontSize = L"11";
  RecordingStream stream;
  CIStreamFacilitator out;
  out.setStream(&stream);
  out.Init();
  EXPECT_EQ(stream.calls,
            (S{"para 0 0 1", "font Liberation Serif 0 11", "write INDEX~~", "para 720 -720 0"}));

  // A run without a font is written in Arial; the separator starts a reference's paragraph.
  stream.calls.clear();
  CStyledString text;
  CStyleRunElement bold;
  bold.length = 6;
  bold.face = kStyleBold | kStyleSmallCaps;
  bold.size = 12;
  text.AddStyledText(L"\vOne.~", 6, bold);
  CStyleRunElement plain;
  plain.length = 5;
  plain.SetFontName(L"DejaVu Sans");
  text.AddStyledText(L"\vTwo.", 5, plain);
  out.WriteStyledText(text);
  EXPECT_EQ(stream.calls, (S{"font Arial 1 12", "para 720 -720 0", "write One.~",
                             "font DejaVu Sans 0 0", "para 720 -720 0", "write Two."}));

  // With the heading repeated, it comes before every reference after the first.
  stream.calls.clear();
  c().m_repeatingTerms = true;
  out.m_termHeading = CStyledString(L"Tides ");
  out.WriteStyledText(CStyledString(L"\vA.\r\vB.\r"));
  EXPECT_EQ(stream.calls, (S{"font Arial 0 0", "para 720 -720 0", "write A.~", "font Arial 0 0",
                             "write Tides ", "font Arial 0 0", "para 720 -720 0", "write B.~"}));

  // No stream: nothing, and no runs: nothing either.
  stream.calls.clear();
  out.WriteStyledText(CStyledString());
  EXPECT_TRUE(stream.calls.empty());
  CIStreamFacilitator nowhere;
  nowhere.Init();
  nowhere.WriteStyledText(text);

  // An empty title still ends its paragraph twice.
  c().m_title.clear();
  out.Init();
  EXPECT_EQ(stream.calls[2], "write ~~");
}

TEST_F(SubjectBibStreamTest, MarginsGoToThisOutputsPrintSettingsInWholePoints) {
  const pf::print::PrintInfo shared = pf::print::sharedPrintInfo();
  pf::print::PrintInfo mine;
  CIStreamFacilitator out;
  out.setPrintInfo(&mine);
  out.SetMargins(1439, 1440, 2160, 720);
  EXPECT_EQ(mine.leftMargin, 71);
  EXPECT_EQ(mine.rightMargin, 72);
  EXPECT_EQ(mine.topMargin, 108);
  EXPECT_EQ(mine.bottomMargin, 36);
  EXPECT_FALSE(mine.horizontallyCentered);
  EXPECT_FALSE(mine.verticallyCentered);
  // A save has no print settings of its own and changes nobody's.
  CIStreamFacilitator save;
  save.SetMargins(100, 100, 100, 100);
  EXPECT_EQ(pf::print::sharedPrintInfo().leftMargin, shared.leftMargin);
  EXPECT_EQ(pf::print::sharedPrintInfo().topMargin, shared.topMargin);
}

TEST_F(SubjectBibStreamTest, ASourceOpensThePageWritesATermAStepAndClosesOnACancel) {
  add({{F::kKeywords, L"cliffs\rdunes\rtides"}});
  gather();
  selectAll();
  c().m_termsOnly = true;
  c().m_leftMargin = 720;
  c().m_numberPages = false;

  // Driven to its end: open, the title, three headings, close.
  {
    RecordingStream stream;
    StopAfter source(100);
    ASSERT_TRUE(source.Begin(stream));
    int steps = 0;
    while (source.DoNext(stream))
      ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(source.cancelled());
    EXPECT_FALSE(source.failed());
    EXPECT_EQ(stream.calls.front(), "open 720 1440 1440 1440 0");
    EXPECT_EQ(stream.calls.back(), "close");
    EXPECT_EQ(std::count(stream.calls.begin(), stream.calls.end(), "close"), 1);
    EXPECT_EQ(source.begun, 1);
    EXPECT_EQ(source.ended, 1);
  }
  // A cancel after one term: closed with what was written, and told as a cancel.
  RecordingStream stream;
  StopAfter source(1);
  ASSERT_TRUE(source.Begin(stream));
  EXPECT_TRUE(source.DoNext(stream));
  EXPECT_FALSE(source.DoNext(stream));
  EXPECT_TRUE(source.cancelled());
  EXPECT_EQ(stream.calls.back(), "close");
  EXPECT_EQ(source.ended, 1);
  EXPECT_EQ(c().GetOutputStyle(), c().outputStyleName());
}

}  // namespace
