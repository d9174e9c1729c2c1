// Papers read as text, RTF read as styled text, and the temporary citations found in them.
#include <gtest/gtest.h>

#include <string>

#include "formats/papers/PaperText.h"
#include "formats/papers/PaperWriting.h"
#include "formats/papers/RtfReader.h"
#include "foundation/Common/CStyleRunElement.h"

namespace {

using namespace Papers;

// The indices used below count characters of the expected text, in which "Plain " takes 0 to 5.
// The word "trailing" stands after the brace that closes the outermost group, so it must not show
// up in the result.
TEST(RtfReader, ReadsTheBodyWithItsStylesAndSkipsEveryOtherDestination) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0\\fnil Tide Sans;}{\\f1 Marsh Serif;}}"
      "{\\colortbl;\\red0\\green0\\blue0;}{\\info{\\title Hidden title}}{\\*\\generator x;}"
      "\\f0\\fs24 Plain {\\b bold} {\\i\\f1 it\\'e9} {\\super 2}{\\sub x} caf\\u233?\\par "
      "\\tab \\u-10179?\\u-8704? end\\line tail{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt "
      "shown}}}"
      "trailing";
  const std::optional<CStyledString> read = ReadRtf(rtf);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, L"Plain bold it\u00E9 2x caf\u00E9\r\t\U0001F600 end\ntailshown");
  // "bold" is bold, "ité" italic in the second font, "2" raised.
  auto faceAt = [&](std::size_t index) {
    // Runs hold lengths and no positions, so at adds up the start of run r; the first run whose
    // end lies past index covers it. An index beyond the last run gets a default run.
    int at = 0;
    for (int r = 0; r < read->runs.GetSize(); ++r) {
      if (static_cast<std::size_t>(at + read->runs[r].length) > index) return read->runs[r];
      at += read->runs[r].length;
    }
    return CStyleRunElement();
  };
  EXPECT_EQ(faceAt(6).face, kStyleBold);
  EXPECT_EQ(faceAt(11).face, kStyleItalic);
  EXPECT_EQ(std::wstring(faceAt(11).FontName()), L"Marsh Serif");
  EXPECT_EQ(faceAt(15).face, kStyleSuperscript);
  EXPECT_EQ(faceAt(16).face, kStyleSubscript);
  // \fs counts half points, so \fs24 is a size of 12.
  EXPECT_EQ(faceAt(0).size, 12);
}

TEST(RtfReader, RefusesWhatIsNotRtfOrNestsTooDeep) {
  EXPECT_FALSE(ReadRtf("plain text"));
  EXPECT_FALSE(ReadRtf(""));
  // The outer group and 201 more make 202 open groups, past the limit of 200.
  EXPECT_FALSE(ReadRtf("{\\rtf1" + std::string(kMaxRtfDepth + 1, '{') + "x}"));
  // An unclosed document ends with its text.
  EXPECT_EQ(ReadRtf("{\\rtf1 open to the end")->text, L"open to the end");
}

// What a paper's copy is written from reads back as it was: control characters, line
// breaks and characters past 16 bits; numbers the styled text cannot hold are bounded.
TEST(RtfReader, ReadsBackWhatItsWriterWrites) {
  using namespace std::string_literals;
  // The s suffix keeps the whole literal: as a plain pointer the second text would end at its
  // null, after "nul".
  for (const std::wstring& text : {L"para\rline\nbreak\ttab"s, L"nul\0and\u0001bell\u0007"s,
                                   L"{braces} \\slash caf\u00E9 \U0001F600"s}) {
    const CStyledString styled(text.c_str(), static_cast<int>(text.size()));
    const std::optional<CStyledString> read = ReadRtf(StyledTextAsRtf(styled));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, styled.text);
  }
  // \fs2222 would be 1111 points and is held at 255; 8228221 lies above U+10FFFF, the last code
  // point, and becomes U+FFFD, its "?" still being dropped.
  const std::optional<CStyledString> bounded = ReadRtf("{\\rtf1\\fs2222 big\\u8228221? x}");
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->text, L"big\uFFFD x");
  EXPECT_TRUE(bounded->StyleRunsAreValid());
  EXPECT_EQ(bounded->runs[0].size, 255);
}

TEST(PaperText, OpenDocumentAndWordPartsGiveTheirParagraphs) {
  std::string why;
  const std::optional<std::wstring> odt = OpenDocumentText(
      "<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:body><office:text>"
      "<text:h>Heading</text:h><text:p>As shown<text:s text:c=\"2\"/>{Quillfeather, 2019 #4}"
      "<text:tab/>here<text:line-break/>on</text:p></office:text></office:body>"
      "</office:document-content>",
      why);
  ASSERT_TRUE(odt) << why;
  // The heading and the paragraph each end with a carriage return, text:c="2" gives two spaces,
  // and the line break inside the paragraph is a line feed.
  EXPECT_EQ(*odt, L"Heading\rAs shown  {Quillfeather, 2019 #4}\there\non\r");
  const std::optional<std::wstring> docx = WordDocumentText(
      "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>See {Moss,</w:t></w:r><w:r><w:t "
      "xml:space=\"preserve\"> 2020}</w:t></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
      "<w:r><w:tab/><w:t>x</w:t></w:r></w:p><w:p/></w:body></w:document>",
      why);
  ASSERT_TRUE(docx) << why;
  // The citation is split over two runs and must come out joined, the field instruction PAGE is
  // left out, and the empty last paragraph still adds its own carriage return.
  EXPECT_EQ(*docx, L"See {Moss, 2020}\tx\r\r");
  // A document type (entities) is refused; so is what is not XML.
  EXPECT_FALSE(
      WordDocumentText("<!DOCTYPE w [<!ENTITY a \"aa\">]><w:document xmlns:w=\"w\"/>", why));
  EXPECT_FALSE(OpenDocumentText("<text:p>unclosed", why));
}

TEST(PaperText, CitationGroupsStandBetweenTheDelimiters) {
  // An opening delimiter met inside an open group starts the group anew, an empty group gives
  // nothing, and a group one character over the limit is passed over without ending the search, so
  // "Ok, 1" is still found.
  const struct {
    std::wstring text;
    std::vector<std::wstring> groups;
  } cases[] = {
      {L"As {Moss, 2020 #3} and {Vale, 2018; Tarn, 2021} say.",
       {L"Moss, 2020 #3", L"Vale, 2018; Tarn, 2021"}},
      {L"An {unclosed {Moss, 2020} group", {L"Moss, 2020"}},
      {L"Empty {} and none", {}},
      {L"{" + std::wstring(kMaxGroupCharacters + 1, L'x') + L"} {Ok, 1}", {L"Ok, 1"}},
      {L"No citations at all.", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> found;
    for (const CitationGroup& g : FindCitationGroups(c.text, L"{", L"}")) {
      // start and length take in both delimiters while inside leaves them out: the first group
      // starts at 3 and is 15 long for 13 characters inside.
      EXPECT_EQ(c.text.substr(g.start, g.length), L"{" + g.inside + L"}");
      found.push_back(g.inside);
    }
    EXPECT_EQ(found, c.groups);
  }
  EXPECT_EQ(FindCitationGroups(L"<<Moss, 2020>>", L"<<", L">>").front().inside, L"Moss, 2020");
}

TEST(PaperText, PapersAreKnownByTheirExtension) {
  EXPECT_EQ(PaperKindOf("Thesis.ODT"), PaperKind::kOpenDocument);
  EXPECT_EQ(PaperKindOf("a/b.Docx"), PaperKind::kWord);
  EXPECT_EQ(PaperKindOf("x.rtf"), PaperKind::kRtf);
  // An extension is matched whole, so ".doc" is not taken for ".docx".
  EXPECT_FALSE(PaperKindOf("x.doc"));
  std::string why;
  EXPECT_FALSE(ReadPaperText("/no/such/paper.docx", why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
