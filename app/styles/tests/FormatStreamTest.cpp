// The writers of formatted output, byte for byte, and what real readers make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/styles/Output/CFormatterCallback.h"
#include "app/styles/Output/CHTMLStream.h"
#include "app/styles/Output/CRTFStream.h"
#include "app/styles/Output/CStreamWrapper.h"
#include "app/styles/Output/CTextStreams.h"
#include "app/styles/Output/FormatStreamFactory.h"
#include "app/styles/Output/PrintStream.h"
#include "pf/test/Command.h"
#include "pf/test/Office.h"
#include "pf/test/TempDir.h"

namespace {

using Drive = std::function<void(CFormatStream&)>;

// The bytes a stream writes for a document: opened, driven, closed.
std::string Document(CFileBasedStream& stream, const Drive& drive) {
  std::ostringstream out;
  // The output is assigned before anything is opened. Text that no carriage return has ended is
  // written only by CloseMain, and the final brace or end tags follow it, so the bytes are taken
  // after both closes.
  stream.AssignFile(out);
  stream.OpenDocument();
  stream.OpenMain();
  drive(stream);
  stream.CloseMain();
  stream.CloseDocument();
  return out.str();
}

std::string Rtf(const Drive& drive) {
  CRTFStream stream;
  return Document(stream, drive);
}

Drive Text(const std::wstring& text) {
  // Captures a copy of the text, since the drives in the case tables are called after the
  // temporaries they were made from are gone.
  return [text](CFormatStream& s) { s.WriteMain(text.c_str()); };
}

// Bytes shown as hex pairs, for the cases whose bytes are not text.
std::string Hex(const std::string& bytes) {
  std::string out;
  static const char* const kDigits = "0123456789ABCDEF";
  // As unsigned char a byte from 0x80 up stays positive, so both halves are valid indexes: 0xE9
  // gives 14 and 9, shown as "E9".
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(RTFStream, WritesTheDocumentByteForByte) {
  struct Case {
    const char* what;
    Drive drive;
    std::string rtf;
  };
  // The break inside the header moves with the body's last line, so a change to the body's text
  // shifts it. The run holding "Smith J." is 24 characters long and the name breaks after "Ti";
  // the run holding "Tail" is 15 long, nine fewer, and the name breaks nine characters later,
  // after "Times New R".
  const Case cases[] = {
      {"one paragraph, the line budget breaking the font name", Text(L"Smith J.\r"),
       "{\\rtf1\\ansi\\ansicpg1252\\deff1\\deflang1033{\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 "
       "Ti\r\n"
       "mes New Roman;}}\\margl1800\\margr1800\\margt1440\\margb1440\\sectd\r\n"
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n"
       "{\\f1\\fs24 Smith J.\\par }}"},
      {"an empty document", [](CFormatStream&) {},
       "{\\rtf1\\ansi\\ansicpg1252\\deff1\\deflang1033{\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 \r\n"
       "Times New Roman;}}\\margl1800\\margr1800\\margt1440\\margb1440\\sectd}"},
      {"text without a carriage return, written when the main part closes", Text(L"Tail"),
       "{\\rtf1\\ansi\\ansicpg1252\\deff1\\deflang1033{\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 "
       "Times "
       "New R\r\noman;}}\\margl1800\\margr1800\\margt1440\\margb1440\\sectd\r\n"
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n"
       "{\\f1\\fs24 Tail}}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rtf(c.drive), c.rtf) << c.what;
}

TEST(RTFStream, NumbersThePagesWhereThePageSays) {
  struct Case {
    const char* what;
    // Position 0 is the header and 1 the footer; alignment 0 is left, 1 centre and other values
    // right. A first page set apart gives \titlepg, and as no header or footer of its own is
    // written for it, that page shows no number.
    int show, first, position, alignment, firstApart;
    const char* section;  // what follows \\sectd, up to the body
  };
  const Case cases[] = {
      {"no numbers", 0, 1, 1, 1, 0, ""},
      {"footer centre from 3, none on the first page", 1, 3, 1, 1, 1,
       "\\titlepg\\pgnstarts3\\pgnrestart{\\footer\\pard\\qc\\plain\\chpgn\\par}"},
      {"header left", 1, 1, 0, 0, 0,
       "\\pgnstarts1\\pgnrestart{\\header\\pard\\ql\\plain\\chpgn\\par}"},
      {"any other alignment is right", 1, 0, 1, 5, 0,
       "\\pgnstarts1\\pgnrestart{\\footer\\pard\\qr\\plain\\chpgn\\par}"},
  };
  for (const Case& c : cases) {
    CRTFStream stream;
    // A reference into the stream itself, so the settings below are in place before Document opens
    // it.
    CPageLayout& page = stream.PageLayout();
    page.showPageNumbers = c.show;
    page.firstPageNumber = c.first;
    page.pageNumberPosition = c.position;
    page.pageNumberAlignment = c.alignment;
    page.firstPageDifferent = c.firstApart;
    std::string rtf = Document(stream, Text(L"Page\r"));
    // Line ends fall wherever the line budget runs out, even within the section settings, so they
    // are taken out before comparing.
    rtf.erase(std::remove(rtf.begin(), rtf.end(), '\r'), rtf.end());
    rtf.erase(std::remove(rtf.begin(), rtf.end(), '\n'), rtf.end());
    // Six is the length of "\sectd". Without page numbers the paragraph settings follow at once,
    // both positions are equal and the part between is empty.
    const std::size_t from = rtf.find("\\sectd") + 6, to = rtf.find("\\pard\\li");
    ASSERT_NE(to, std::string::npos) << c.what;
    EXPECT_EQ(rtf.substr(from, to - from), c.section) << c.what;
  }
}

TEST(RTFStream, ALongDocumentKeepsItsBodyOutOfMemoryAndWholeInOrder) {
  // Paragraphs enough to pass what memory holds of the body more than once.
  std::size_t paragraphs = 3 * CRTFStream::kBodyInMemory / 100;
  const std::string rtf = Rtf([paragraphs](CFormatStream& s) {
    for (std::size_t i = 0; i < paragraphs; ++i) {
      const std::wstring line =
          L"Paragraph " + std::to_wstring(i) + L" " + std::wstring(80, L'x') + L"\r";
      s.WriteMain(line.c_str());
    }
  });
  EXPECT_GT(rtf.size(), 3 * CRTFStream::kBodyInMemory);
  // The font table has to stand in the header of an RTF file, although the fonts it lists depend
  // on the body.
  EXPECT_LT(rtf.find("{\\fonttbl"), rtf.find("Paragraph 0 "));
  std::size_t at = 0;
  // Looks at about fifty paragraphs spread over the document. Each search starts from the last
  // hit, so one out of order is not found, and the space after the number keeps 1 from matching
  // 10. There must be at least fifty paragraphs, or the step would be zero.
  for (std::size_t i = 0; i < paragraphs; i += paragraphs / 50) {
    const std::size_t found = rtf.find("Paragraph " + std::to_string(i) + " ", at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
  EXPECT_EQ(rtf.back(), '}');
}

// The body of a document after its header: from the paragraph settings on.
std::string RtfBody(const Drive& drive) {
  const std::string rtf = Rtf(drive);
  // The first \pard is the body's only while no page numbers are on, since their header or footer
  // has a \pard too. A document without paragraphs comes back whole, so a failed comparison shows
  // all of it.
  const std::size_t at = rtf.find("\\pard");
  return at == std::string::npos ? rtf : rtf.substr(at);
}

TEST(RTFStream, EscapesTextAndWritesCharactersBeyondAsciiAsSignedUnits) {
  struct Case {
    const char* what;
    std::wstring text;
    std::string body;
  };
  const Case cases[] = {
      {"markup characters", L"a\\b{c}\td\ne\r",
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n{\\f1\\fs24 a\\\\b\\{c\\}\\tab d\\line e\\par }}"},
      {"a Latin letter", L"\u00E9\r",
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n{\\f1\\fs24 \\u233\\'3f\\par }}"},
      {"units from 0x8000 are negative", L"\u8000\uFFFD\r",
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n{\\f1\\fs24 \\u-32768\\'3f\\u-3\\'3f\\par }}"},
      {"beyond U+FFFF as two surrogates", L"\U0001F600\r",
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n{\\f1\\fs24 \\u-10179\\'3f\\u-8704\\'3f\\par }}"},
      {"a form feed starts a line", L"a\fb\r",
       "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n{\\f1\\fs24 a\\page \r\nb\\par }}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RtfBody(Text(c.text)), c.body) << c.what;
}

TEST(RTFStream, BreaksLongTextBetweenCharactersAndNeverInsideACommand) {
  // A single word of 200 letters has no space to break at, so the breaks must fall between
  // letters, while the accented letter after it puts commands into the same run.
  const std::wstring words(200, L'w');
  const std::string rtf = Rtf(Text(words + L"\u00E9\r"));
  std::istringstream lines(rtf);
  std::string line, text;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    // Only the last line reaches the end of the input, as the document ends with a brace and no
    // line end.
    if (!lines.eof()) {
      ASSERT_EQ(line.back(), '\r') << "every line ends with CR LF";
    }
    // getline takes off the LF but leaves the CR, so 81 stands for 80 characters and the CR.
    ASSERT_LE(line.size(), 81u);
  }
  EXPECT_NE(rtf.find("\\u233\\'3f\\par }}"), std::string::npos) << rtf;
  std::string joined;
  // RTF readers skip bare CR and LF, so with these taken out the word must be whole again, with no
  // letter lost or doubled at a break.
  for (char c : rtf)
    if (c != '\r' && c != '\n') joined += c;
  EXPECT_NE(joined.find(std::string(200, 'w')), std::string::npos);
}

TEST(RTFStream, KeepsFontsParagraphsAndFacesAsTheyChange) {
  auto styled = [](CFormatStream& s, const wchar_t* text, const CTextStyle& style) {
    // The style is set through a reference and stays in force for later text until it is set
    // again.
    s.CurrentStyle() = style;
    s.WriteMain(text);
  };
  // Two fonts of one name with different character sets are two entries.
  const std::string fonts = Rtf([&](CFormatStream& s) {
    styled(s, L"a", CTextStyle(L"Gill", 0, 12, 0));
    styled(s, L"b\r", CTextStyle(L"Gill", 0, 12, 238));
  });
  // The page's own font is used by none of the text and comes last in the table, so \deff names
  // entry 3. In a document written in that font it is entry 1, as in the first test.
  EXPECT_EQ(
      fonts,
      "{\\rtf1\\ansi\\ansicpg1252\\deff3\\deflang1033{\\fonttbl{\\f1\\fnil\\fcharset0\\fprq0 \r\n"
      "Gill;}{\\f2\\fnil\\fcharset238\\fprq0 Gill;}{\\f3\\fnil\\fcharset0\\fprq0 Times New Roma\r\n"
      "n;}}\\margl1800\\margr1800\\margt1440\\margb1440\\sectd\r\n"
      "\\pard\\li0\\ri0\\fi0\\f1\\fs24\r\n"
      "{\\f1\\fs24 a}{\\f2\\fs24 b\\par }}");

  // A shorter tab-stop list writes the paragraph settings again.
  const std::string tabs = RtfBody([](CFormatStream& s) {
    s.CurrentParagraph().tabs.AddTabStop(CTabSpec{720, CTabSpec::kRight});
    s.CurrentParagraph().tabs.AddTabStop(CTabSpec{1440, CTabSpec::kDecimal});
    s.WriteMain(L"a\r");
    // Goes from two stops to one that equals the first of the old list. A comparison of only the
    // stops present in the new list would see no change and leave the stop at 1440 in force.
    s.CurrentParagraph().tabs = CTabArray();
    s.CurrentParagraph().tabs.AddTabStop(CTabSpec{720, CTabSpec::kRight});
    s.WriteMain(L"b\r");
    s.WriteMain(L"c\r");
  });
  // Nothing changes between b and c, so c follows without a new \pard. Positions are in twips, 720
  // to the half inch.
  EXPECT_EQ(tabs,
            "\\pard\\li0\\ri0\\fi0\\tqr\\tx720\\tqd\\tx1440\\f1\\fs24\r\n{\\f1\\fs24 a\\par }\r\n"
            "\\pard\\li0\\ri0\\fi0\\tqr\\tx720\\f1\\fs24\r\n{\\f1\\fs24 b\\par }\r\n"
            "{\\f1\\fs24 c\\par }}");

  // Small capitals: capitals at three quarters of the size, each character its own run.
  const std::string caps = RtfBody([&](CFormatStream& s) {
    styled(s, L"ab1\r", CTextStyle(L"Times New Roman", CTextStyle::kSmallCaps, 12, 0));
  });
  // \fs counts half points: 12 points are 24 and three quarters of that is 18. The letters a and b
  // share one run at 18, while the digit has no capital form and keeps 24. The size on the
  // paragraph line is that of the first run.
  EXPECT_EQ(caps, "\\pard\\li0\\ri0\\fi0\\f1\\fs18\r\n{\\f1\\fs18 AB}{\\f1\\fs24 1\\par }}");

  // Faces, a hanging paragraph with spacing, and raised text at the page's size.
  const std::string faces = RtfBody([&](CFormatStream& s) {
    s.CurrentParagraph().leftIndent = 720;
    s.CurrentParagraph().firstIndent = -720;
    // Alignment 3 is justified, written \qj. Spacing is counted in lines of 240 twips, so a line
    // spacing of 2 gives \sl480 and a space after of 1 gives \sa240.
    s.CurrentParagraph().alignment = 3;
    s.CurrentParagraph().lineSpacing = 2;
    s.CurrentParagraph().spaceAfter = 1;
    styled(s, L"B", CTextStyle(L"Times New Roman", CTextStyle::kBold | CTextStyle::kItalic, 12, 0));
    styled(s, L"2\r", CTextStyle(L"Times New Roman", CTextStyle::kSuperscript, 8, 0));
  });
  // The 8 points asked for the raised text do not appear: it is written at \fs24 like the rest,
  // with \super to raise it.
  EXPECT_EQ(faces,
            "\\pard\\qj\\li720\\ri0\\fi-720\\sl480\\slmult1\\sa240\\f1\\fs24\r\n"
            "{\\f1\\fs24\\b\\i B}{\\f1\\fs24\\super 2\\par }}");
}

TEST(TextStreams, EncodeEachFormAndEndLinesWithCrLf) {
  struct Case {
    const char* what;
    int format;
    Drive drive;
    std::string hex;
  };
  // The paragraph's own line end comes first and two more follow for the space after, which makes
  // 0D 0A three times in the first case.
  const Drive spaced = [](CFormatStream& s) {
    s.CurrentParagraph().spaceAfter = 2;
    s.WriteMain(L"a\r");
  };
  const Case cases[] = {
      {"code page 1252 with space after", PrintStream::kAnsiText, spaced, "61 0D 0A 0D 0A 0D 0A"},
      {"a line feed adds no space", PrintStream::kAnsiText,
       [](CFormatStream& s) {
         s.CurrentParagraph().spaceAfter = 2;
         s.WriteMain(L"a\nb\tc\fd");
       },
       "61 0D 0A 62 09 63 0C 64"},
      {"code page 1252: a missing character is a question mark and the rest stays",
       PrintStream::kAnsiText, Text(L"\u20AC\u00E9\u0141x\r"), "80 E9 3F 78 0D 0A"},
      {"UTF-8", PrintStream::kUtf8Text, Text(L"\u00E9\r"), "C3 A9 0D 0A"},
      {"UTF-8 of an empty document", PrintStream::kUtf8Text, [](CFormatStream&) {}, ""},
      {"tagged UTF-8 of an empty document", PrintStream::kTaggedText, [](CFormatStream&) {},
       "EF BB BF"},
      {"tagged UTF-8", PrintStream::kTaggedText, Text(L"a\r"), "EF BB BF 61 0D 0A"},
      {"UTF-16", PrintStream::kUtf16Text, Text(L"A\r"), "FF FE 41 00 0D 00 0A 00"},
      {"UTF-16 beyond U+FFFF", PrintStream::kUtf16Text, Text(L"\U0001F600"), "FF FE 3D D8 00 DE"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CFileBasedStream> stream = CreateFormatStream(c.format);
    ASSERT_TRUE(stream) << c.what;
    EXPECT_EQ(Hex(Document(*stream, c.drive)), c.hex) << c.what;
  }
  // A number without a stream gives an empty pointer and not some default form, so callers have to
  // test the result.
  EXPECT_FALSE(CreateFormatStream(2));
  EXPECT_FALSE(CreateFormatStream(10));
}

std::string Html(const Drive& drive) {
  CHTMLStream stream;
  const std::string page = Document(stream, drive);
  const std::string head =
      "<html>\r\n<head>\r\n<title>Title</title>\r\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
      "</head>\r\n<body>\r\n";
  const std::string tail = "</body>\r\n</html>\r\n";
  // The frame of the page is checked here for every case, so the table below needs to hold only
  // what stands between head and tail.
  EXPECT_EQ(page.substr(0, head.size()), head);
  // The minimum keeps the start from wrapping below zero when the page is shorter than the tail.
  // For the same reason a page too short for both parts is returned whole before the last
  // subtraction.
  EXPECT_EQ(page.substr(page.size() - std::min(page.size(), tail.size())), tail);
  if (page.size() < head.size() + tail.size()) return page;
  return page.substr(head.size(), page.size() - head.size() - tail.size());
}

TEST(HTMLStream, WritesEntitiesLinksFacesAndNumberedLists) {
  // Changes only the face; font and size stay as the stream has them.
  auto face = [](CFormatStream& s, int f) { s.CurrentStyle().face = f; };
  struct Case {
    const char* what;
    Drive drive;
    std::string body;
  };
  // A paragraph opening with tab, label, tab is a list item, and its label is dropped because the
  // ordered list counts by itself. A following paragraph without a tab stays inside the list,
  // while a tab with no label after it ends the list. A list still open is ended when the document
  // closes. A space after of 2 gives two <p> in all, where the text forms give three line ends.
  const Case cases[] = {
      {"entities", Text(L"a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;"},
      {"a link whose address holds an ampersand", Text(L"see http://x.example/?a=1&b=2 now\r"),
       "see <A HREF=\"http://x.example/?a=1&amp;b=2\">http://x.example/?a=1&amp;b=2</A> "
       "now<p>\r\n"},
      {"letters before a scheme stay outside the link", Text(L"xhttps://y.example"),
       "x<A HREF=\"https://y.example\">https://y.example</A>"},
      {"an unknown scheme is no link", Text(L"abc://q"), "abc://q"},
      {"text after the last carriage return", Text(L"a\rb"), "a<p>\r\nb"},
      {"line feeds, form feeds and space after",
       [](CFormatStream& s) {
         s.CurrentParagraph().spaceAfter = 2;
         s.WriteMain(L"a\nb\fc\r");
       },
       "a<br>\r\nb<hr>\r\nc<p>\r\n<p>\r\n"},
      {"a bold run and then a plain one; bold left open at the end",
       [&](CFormatStream& s) {
         face(s, CTextStyle::kBold);
         s.WriteMain(L"B");
         face(s, 0);
         s.WriteMain(L"p");
         face(s, CTextStyle::kBold | CTextStyle::kSuperscript);
         s.WriteMain(L"E");
       },
       "<b>B</b>p<b><sup>E"},
      {"numbered paragraphs become an ordered list", Text(L"\t1.\tA\r\t2.\tB\rC\r"),
       "\r\n<ol>\r\n<li>A<p>\r\n\r\n<li>B<p>\r\nC<p>\r\n\r\n</ol>\r\n"},
      {"a lone tab without a label closes the list", Text(L"\t1.\tA\r\tB\r"),
       "\r\n<ol>\r\n<li>A<p>\r\n\r\n</ol>\r\nB<p>\r\n"},
      {"centred paragraphs",
       [](CFormatStream& s) {
         s.CurrentParagraph().alignment = 1;
         s.WriteMain(L"T\r");
         s.CurrentParagraph().alignment = 0;
         s.WriteMain(L"b\r");
       },
       "<center>T</center><p>\r\n<p>\r\nb<p>\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Html(c.drive), c.body) << c.what;
}

// The RTF body the formatter callback writes for records, each a list of pieces.
std::string CallbackBody(const std::vector<std::vector<std::wstring>>& records) {
  CRTFStream stream;
  std::ostringstream out;
  stream.AssignFile(out);
  CStreamWrapper wrapper(stream);
  PrintStream::PageLayout layout;
  // wcsncpy adds no terminator when the name fills the whole count; with a short name like this
  // one it pads the rest with nulls.
  std::wcsncpy(layout.fontName, L"Gill", 255);
  layout.fontSize = 10;
  wrapper.Open(layout);
  // The callback is handed a plain pointer to the wrapper, which is declared before it and so
  // outlives it.
  Ovalith::CBasePtr<HVServices::IFormatServiceCallback> callback = MakeFormatterCallback(&wrapper);
  for (const auto& pieces : records) {
    EXPECT_EQ(callback->OnBeginRecord(), 0);
    for (const std::wstring& piece : pieces)
      EXPECT_EQ(callback->OnFormatText(piece.c_str(), {}), 0);
    EXPECT_EQ(callback->OnEndRecord(), 0);
  }
  wrapper.Close();
  const std::string rtf = out.str();
  // With no paragraph written, find gives npos and substr throws, so at least one record of every
  // case must write something. The empty record is therefore paired with one that holds text.
  return rtf.substr(rtf.find("\\pard"));
}

TEST(FormatterCallback, EndsEveryRecordAndHangsParagraphsThatBeginWithAVerticalTab) {
  // \fs20 is the layout's 10 points in half points. The two forms differ only in their indents:
  // the hanging one moves the whole paragraph 720 twips in and its first line back by the same
  // amount.
  const std::string plain = "\\pard\\li0\\ri0\\fi0\\f1\\fs20\r\n";
  const std::string hanging = "\\pard\\li720\\ri0\\fi-720\\f1\\fs20\r\n";
  struct Case {
    const char* what;
    std::vector<std::vector<std::wstring>> records;
    std::string body;
  };
  // Pieces with the same attributes join into one run, as A and b do. The vertical tab picks the
  // hanging form and is not written itself. The end of a record adds \par only when the record
  // wrote something and did not end its paragraph already.
  const Case cases[] = {
      // An unnamed font of no size is the page's.
      {"records without line ends",
       {{L"A", L"b"}, {L"C"}},
       plain + "{\\f1\\fs20 Ab\\par }\r\n{\\f1\\fs20 C\\par }}"},
      {"a hanging paragraph", {{L"\vA"}}, hanging + "{\\f1\\fs20 A\\par }}"},
      {"a vertical tab alone still ends its record", {{L"\v"}}, hanging + "{\\f1\\fs20 \\par }}"},
      {"a record ending its own paragraph gets no second",
       {{L"A\r"}, {L"\vB"}},
       plain + "{\\f1\\fs20 A\\par }\r\n" + hanging + "{\\f1\\fs20 B\\par }}"},
      {"a record with nothing writes nothing", {{}, {L"A"}}, plain + "{\\f1\\fs20 A\\par }}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallbackBody(c.records), c.body) << c.what;
}

// Formatted records as the engine gives them to its callback: a hanging entry with faces,
// addresses and characters beyond ASCII, a numbered entry and a centred-free plain one.
void FeedSampleRecords(HVServices::IFormatServiceCallback& callback) {
  // Only the face is set, so font and size stay unnamed and fall back to the page's. A failed
  // ASSERT leaves just this lambda, and the feeding goes on with the next piece.
  auto run = [&callback](const wchar_t* text, std::uint16_t face) {
    HVServices::IFormatServiceCallback::TextAttributes a;
    a.style = face;
    ASSERT_EQ(callback.OnFormatText(text, a), 0);
  };
  ASSERT_EQ(callback.OnBeginRecord(), 0);
  // kSampleTexts and the golden files repeat these texts, so a change here has to be made there as
  // well. Braces, backslash, ampersand and angle brackets are in the sample because RTF or HTML
  // must escape them.
  run(L"\vOkafor, C. (2019). Tide {and} sand\\mud. ", 0);
  run(L"Coastal Studies", CTextStyle::kItalic);
  run(L", ", 0);
  run(L"41", CTextStyle::kBold);
  run(L", 112\u2013129 & Z\u00FCrich", 0);
  run(L"2", CTextStyle::kSuperscript);
  run(L" <\u03BB> https://doi.example/10.1000/tide", 0);
  ASSERT_EQ(callback.OnEndRecord(), 0);
  ASSERT_EQ(callback.OnBeginRecord(), 0);
  // Ends its own paragraph, so the callback must not add a second end when the record closes.
  run(L"\u0141ukasz, M. (2021). Salt marsh \U0001D538 r\u00E9gimes.\r", 0);
  ASSERT_EQ(callback.OnEndRecord(), 0);
  ASSERT_EQ(callback.OnBeginRecord(), 0);
  run(L"\vBrandt, L. ", 0);
  run(L"Dune Notes", CTextStyle::kUnderline);
  run(L" \u2014 \u20AC 12.", 0);
  ASSERT_EQ(callback.OnEndRecord(), 0);
}

// A source that writes the sample records through the formatter callback, as the record
// lists do.
class SampleSource : public PrintStream::IDataSource {
 public:
  bool Begin(PrintStream::IStream& stream) override {
    // Opening the stream with this layout has to come before DoNext, whose callback writes into
    // it. The margins are one inch each, in twips.
    PrintStream::PageLayout layout;
    layout.marginTop = layout.marginLeft = layout.marginBottom = layout.marginRight = 1440;
    layout.firstPageDifferent = true;
    std::wcsncpy(layout.fontName, L"Helvetica Neue", 255);
    layout.fontSize = 12;
    layout.paragraph.spaceAfter = 1;
    stream.Open(layout);
    return true;
  }
  // Writes all the records in one step, closes the stream itself and returns false, as nothing is
  // left for another call.
  bool DoNext(PrintStream::IStream& stream) override {
    Ovalith::CBasePtr<HVServices::IFormatServiceCallback> callback = MakeFormatterCallback(&stream);
    FeedSampleRecords(*callback);
    stream.Close();
    return false;
  }
};

// Nothing is opened or closed here as Document does it, because the source does both through
// DoFileStream. The format must be one that CreateFormatStream knows, since its result is used
// without a test.
std::string Sample(int format) {
  std::unique_ptr<CFileBasedStream> stream = CreateFormatStream(format);
  std::ostringstream out;
  stream->AssignFile(out);
  SampleSource source;
  DoFileStream(source, *stream);
  return out.str();
}

// The names serve twice: as golden files to compare with, and as names for the fresh output given
// to other readers.
const struct GoldenFile {
  int format;
  const char* file;
} kGoldenFiles[] = {
    {PrintStream::kRtf, "sample.rtf"},
    {PrintStream::kHtml, "sample.html"},
    {PrintStream::kAnsiText, "sample-1252.txt"},
    {PrintStream::kUtf8Text, "sample-utf8.txt"},
    {PrintStream::kUtf16Text, "sample-utf16.txt"},
    {PrintStream::kTaggedText, "sample-tagged.txt"},
};

std::filesystem::path GoldenFolder() {
  return std::filesystem::path(REFLOOM_SOURCE_DIR) / "app/styles/tests/data/streams";
}

TEST(FormatStreams, WriteTheSampleRecordsAsTheirGoldenFiles) {
  for (const GoldenFile& golden : kGoldenFiles) {
    const std::string written = Sample(golden.format);
    // Compared byte for byte, so a moved line end in the RTF counts as a difference too.
    EXPECT_EQ(written, pf::test::readFile(GoldenFolder() / golden.file)) << golden.file;
    // Code 4 is written as code 3.
    if (golden.format == PrintStream::kRtf) {
      EXPECT_EQ(Sample(PrintStream::kRtfUnicode), written);
    }
  }
}

// What a reader should find in every form of the sample, as UTF-8 text; readers differ in
// how they show a superscript, so the text around one is looked for on its own.
const char* const kSampleTexts[] = {
    "Okafor, C. (2019). Tide {and} sand\\mud. Coastal Studies, 41, 112\u2013129 & Z\u00FCrich",
    " <\u03BB> https://doi.example/10.1000/tide",
    "\u0141ukasz, M. (2021). Salt marsh \U0001D538 r\u00E9gimes.",
    "Brandt, L. Dune Notes \u2014 \u20AC 12.",
};

TEST(FormatStreams, TheirFilesReadBackInTheirReaders) {
  using pf::test::runCommand;
  using pf::test::shellQuoted;
  pf::test::TempDir dir;
  // Writes fresh output under the golden names, so this test does not depend on the golden files
  // themselves.
  for (const GoldenFile& golden : kGoldenFiles)
    dir.write(golden.file, Sample(golden.format));
  auto path = [&dir](const char* name) { return shellQuoted((dir.path() / name).string()); };

  // The text forms through iconv; code page 1252 has no letter for two of the characters.
  const struct {
    const char* file;
    const char* from;
  } texts[] = {{"sample-utf8.txt", "UTF-8"},
               {"sample-tagged.txt", "UTF-8"},
               {"sample-utf16.txt", "UTF-16"},
               {"sample-1252.txt", "CP1252"}};
  // For UTF-16, iconv takes the byte order from the mark at the start. In the tagged file the mark
  // may stay as a leading character, which does not matter because the texts are looked for
  // anywhere in the output.
  for (const auto& t : texts) {
    const auto r = runCommand(std::string("iconv -f ") + t.from + " -t UTF-8 " + path(t.file));
    ASSERT_EQ(r.status, 0) << t.file;
    for (const char* expected : kSampleTexts) {
      std::string want = expected;
      if (std::string(t.from) == "CP1252") {
        // The length replaced is counted in UTF-8 bytes: 2, 2 and 4 bytes each shrink to one
        // question mark. The search starts over until the character is gone, which ends because
        // the mark put in never matches.
        for (const char* lost : {"\u03BB", "\u0141", "\U0001D538"})
          for (std::size_t at; (at = want.find(lost)) != std::string::npos;)
            want.replace(at, std::string(lost).size(), "?");
      }
      EXPECT_NE(r.output.find(want), std::string::npos) << t.file << "\n" << r.output;
    }
  }

  // HTML: well formed for an HTML parser, and read as the same text by pandoc.
  const auto lint = runCommand("xmllint --html --noout " + path("sample.html") + " 2>&1");
  EXPECT_EQ(lint.status, 0) << lint.output;
  for (const char* from : {"html", "rtf"}) {
    // Without --wrap=none pandoc would fold long lines, and a fold inside a text would hide it
    // from the search.
    const auto r = runCommand(std::string("pandoc --wrap=none -t plain -f ") + from + " " +
                              path(std::string(from) == "rtf" ? "sample.rtf" : "sample.html"));
    ASSERT_EQ(r.status, 0) << from;
    for (std::string expected : kSampleTexts) {
      // pandoc's RTF reader does not join surrogate pairs: only the text around one is read.
      const std::string astral = "\U0001D538";
      const std::size_t at = expected.find(astral);
      // Looks for the part before the letter here and cuts it off together with the letter, so the
      // common check below looks for the part after it. The loop variable is a copy, so the table
      // stays as it is.
      if (std::string(from) == "rtf" && at != std::string::npos) {
        EXPECT_NE(r.output.find(expected.substr(0, at)), std::string::npos) << r.output;
        expected.erase(0, at + astral.size());
      }
      EXPECT_NE(r.output.find(expected), std::string::npos) << from << "\n" << r.output;
    }
  }

  // unrtf writes each character past ASCII as an entity of its own; the text between them
  // must all be there, since a reader that skips a "\\u" fallback badly loses what follows.
  const auto unrtf = runCommand("unrtf --html " + path("sample.rtf") + " 2>/dev/null");
  ASSERT_EQ(unrtf.status, 0);
  std::string shown;
  // Drops everything between angle brackets. Brackets belonging to the text arrive as entities and
  // are not taken for tags; they stay encoded in what is kept.
  bool inTag = false;
  for (char c : unrtf.output) {
    if (c == '<' || c == '>')
      inTag = c == '<';
    else if (!inTag)
      shown += c;
  }
  for (const char* expected : kSampleTexts) {
    std::string piece;
    auto lookFor = [&] {
      if (!piece.empty()) EXPECT_NE(shown.find(piece), std::string::npos) << piece << "\n" << shown;
      piece.clear();
    };
    // unsigned char, so that bytes of characters past ASCII compare as 0x80 or more.
    for (unsigned char c : std::string(expected)) {
      if (c >= 0x80)
        lookFor();
      else if (c == '&')
        piece += "&amp;";
      else if (c == '<')
        piece += "&lt;";
      else if (c == '>')
        piece += "&gt;";
      else
        piece += static_cast<char>(c);
    }
    lookFor();
  }

  // LibreOffice converts the RTF and the HTML page to the same text (one start for both).
  dir.write("office-rtf.rtf", Sample(PrintStream::kRtf));
  dir.write("office-html.html", Sample(PrintStream::kHtml));
  const std::filesystem::path converted = dir.path() / "converted";
  runCommand(pf::test::officeCommand(dir.path() / "profile") +
             " --convert-to 'txt:Text (encoded):UTF8' --outdir " + shellQuoted(converted.string()) +
             " " + path("office-rtf.rtf") + " " + path("office-html.html") + " >/dev/null 2>&1");
  for (const char* file : {"office-rtf.txt", "office-html.txt"}) {
    const std::string office = pf::test::readFile(converted / file);
    for (const char* expected : kSampleTexts)
      EXPECT_NE(office.find(expected), std::string::npos) << file << "\n" << office;
  }
}

}  // namespace
