// Citation fields: the stored form of citations in documents (inline up to 2048 bytes of
// XML, else nested data fields of at most 31744 bytes), read back in every encoding the
// format allows, and the field's updates, unlinking and hyperlinks.

#include <gtest/gtest.h>

#include "formats/wt/WTXml.h"
#include "pf/TextConversion.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "pf/word/Font.h"
#include "pf/word/Hyperlink.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTFormattedCitation.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

using pf::word::FieldPtr;
using pf::word::FieldType;

class CitationFieldTest : public AddinDocumentTest {
 protected:
  // The nested data fields of a citation field, in order.
  std::vector<FieldPtr> DataFields(const FieldPtr& field) {
    std::vector<FieldPtr> out;
    // Walks the fields inside the code, not the result, and keeps their order, so index i here is
    // chunk i of the stored data.
    for (const auto& f : field->code()->fields())
      if (f->type() == FieldType::AddIn) out.push_back(f);
    return out;
  }

  // A citation field whose code holds the citation tag and nested fields with the given
  // codes and Data, as another writer may have left it.
  FieldPtr RawCitationField(const pf::word::DocumentPtr& doc,
                            const std::vector<std::pair<std::u16string, std::u16string>>& nested,
                            const std::u16string& shown = u"(shown)") {
    // The document must contain "Start."; the field goes directly after it.
    auto at = After(doc, u"Start.");
    auto field = at->addField(FieldType::AddIn, u"OZ.CITE");
    field->result()->setText(shown);
    for (const auto& [keyword, data] : nested) {
      // The code range is fetched anew on each pass because the field just added has lengthened
      // it. Collapsing to its end puts each nested field after the previous one, so the list order
      // becomes the order in the document.
      auto end = field->code();
      end->collapse(pf::word::Collapse::End);
      auto sub = end->addField(FieldType::AddIn, keyword);
      sub->setData(data);
    }
    return field;
  }

  // Answers the first citation only; tests reach the others through Next().
  Ovalith::CBasePtr<ICitation> Cite(const Ovalith::CBasePtr<IDocument>& model) {
    return model->GetFirstCitation(&IDocument::IsOZCitationField);
  }
};

// Packs bytes two to a 16-bit unit, the first byte in the low half: "<R" (0x3C, 0x52) becomes
// 0x523C, or 0x3C52 with swapPairs. An odd length is filled up with one zero byte, so three bytes
// give two units.
std::u16string Units(std::string_view bytes, bool swapPairs) {
  std::string b(bytes);
  if (b.size() % 2) b.push_back('\0');
  std::u16string out;
  for (std::size_t i = 0; i < b.size(); i += 2) {
    auto lo = static_cast<unsigned char>(b[i]), hi = static_cast<unsigned char>(b[i + 1]);
    if (swapPairs) std::swap(lo, hi);
    out.push_back(static_cast<char16_t>(lo | hi << 8));
  }
  return out;
}

TEST_F(CitationFieldTest, XmlAtTheThresholdsIsStoredInlineOrInChunksAndReadsBackIdentical) {
  struct Case {
    std::size_t bytes;
    std::vector<std::size_t> chunks;  // bytes of each nested data field
  };
  // The sizes sit on the limits: 2048 bytes still go inline, 2049 are the first to need a nested
  // field, and 33793 is 31744 + 2049, one full chunk and a remainder.
  const Case cases[] = {{2048, {}}, {2049, {2049}}, {33793, {31744, 2049}}};
  for (const std::string fixture : {"manuscript.docx", "pydocx.docx"}) {
    auto doc = OpenFixture(fixture);
    auto model = Model(doc);
    std::vector<std::vector<Citation>> groups;
    for (const Case& c : cases) {
      groups.push_back(GroupOfXmlSize(c.bytes));
      // Each citation is appended at the end of the document, so walking the citations meets them
      // in the order of cases and k can index both cases and groups.
      auto at = doc->content();
      at->collapse(pf::word::Collapse::End);
      InsertCitations(model, at, groups.back(), L"(Brindle, 2011)");
    }
    std::size_t k = 0;
    for (auto cite = Cite(model); cite; cite = cite->Next(), ++k) {
      SCOPED_TRACE(fixture + " " + std::to_string(cases[k].bytes));
      const auto data = DataFields(cite->GetField());
      ASSERT_EQ(data.size(), cases[k].chunks.size());
      // For 2049 bytes this expects 1025 units, for 31744 bytes 15872.
      for (std::size_t i = 0; i < data.size(); ++i) {
        // Two bytes a unit; an odd chunk takes one zero byte more.
        EXPECT_EQ(data[i]->data().size(), (cases[k].chunks[i] + 1) / 2);
        EXPECT_EQ(GetSafeText(data[i]->code()), GetCitationSubfieldTag());
      }
      if (cases[k].chunks.empty()) {
        EXPECT_EQ(cite->GetInlineFieldData(), StoreXML(groups[k]));
      }
    }
    // Without this count the checks in the loop would pass unnoticed if the walk ended early or
    // found nothing.
    ASSERT_EQ(k, 3u);

    // Reading back in a new session shows that the citations come from the saved file and not from
    // anything the first model kept in memory. From here on only again and reread are used.
    auto again = Reopen(doc, "saved-" + fixture);
    auto reread = Model(again);
    k = 0;
    for (auto cite = Cite(reread); cite; cite = cite->Next(), ++k) {
      // The same call has to serve the inline and the nested form, so the loop makes no difference
      // between the cases.
      EXPECT_EQ(cite->GetXML(), StoreXML(groups[k]));
      std::vector<Citation> read;
      EXPECT_TRUE(cite->GetData(read));
      EXPECT_EQ(read, groups[k]);
      EXPECT_EQ(FromWord(cite->GetField()->result()->text()), CString(L"(Brindle, 2011)"));
    }
    EXPECT_EQ(k, 3u);
  }
}

// Each case stores the same XML in another form and expects the reader to tell the form from the
// data alone, since the field's keyword is the same in all of them.
TEST_F(CitationFieldTest, NestedDataInEachEncodingOfTheFormatReadsBack) {
  const std::string xml = StoreXML({MakeCitation(L"Ostrander", L"1998", L"31")});
  struct Case {
    const char* name;
    std::u16string data;
    std::string expected;
  };
  const Case cases[] = {
      {"bytes", Units(xml, false), xml},
      {"bytes swapped in pairs", Units(xml, true), xml},
      {"text", pf::utf8ToUtf16Replacing(xml) + u"\r", xml},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = NewDocument(u"Start.\rEnd.");
    RawCitationField(doc, {{u"OZ.CITE.DATA", c.data}});
    EXPECT_EQ(Cite(Model(doc))->GetAddinFieldData(), c.expected);
  }
  // Text with each pair of characters swapped ("R<" first); the closing bracket that the
  // odd last character lost with its pair is put back.
  const Citation oddOne = MakeCitation(L"Ostrander", L"1998", xml.size() % 2 ? L"31" : L"310");
  const std::string oddXml = StoreXML({oddOne});
  // The longer record number is there to turn an even length into an odd one; the test stops here
  // if it did not, as the lost bracket needs an odd length.
  ASSERT_EQ(oddXml.size() % 2, 1u);
  // Leaves out the final ">" and swaps the even number of characters that remain, so the reader
  // has to undo the swap and also add the bracket to get oddXml again.
  std::u16string swapped = pf::utf8ToUtf16Replacing(oddXml.substr(0, oddXml.size() - 1));
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
    std::swap(swapped[i], swapped[i + 1]);
  auto doc = NewDocument(u"Start.\rEnd.");
  RawCitationField(doc, {{u"OZ.CITE.DATA", swapped}});
  auto cite = Cite(Model(doc));
  EXPECT_EQ(cite->GetAddinFieldData(), oddXml);
  std::vector<Citation> read;
  cite->GetData(read);
  EXPECT_EQ(read, std::vector<Citation>{oddOne});
}

TEST_F(CitationFieldTest, OtherAddinFieldsAndShortDataDecideWhatCountsAsNestedData) {
  const std::string xml = StoreXML({MakeCitation(L"Ostrander", L"1998", L"31")});
  // Fields of another program before the data fields are passed over.
  auto doc = NewDocument(u"Start.\rEnd.");
  // The foreign field holds 16 units, more than the minimum of ten, so it is its keyword that
  // rules it out and not its length. The XML is cut after 40 bytes, an even number, so that no
  // filling zero byte lands between the two parts when they are joined.
  RawCitationField(doc, {{u"OTHER.PROGRAM", u"0123456789abcdef"},
                         {u"OZ.CITE.DATA", Units(xml.substr(0, 40), false)},
                         {u"OZ.CITE.DATA", Units(xml.substr(40), false)}});
  EXPECT_EQ(Cite(Model(doc))->GetXML(), xml);

  // Data under ten units makes the nested data count as absent: the inline form is read,
  // and with none the field is one warning citation showing its text.
  auto short_ = NewDocument(u"Start.\rEnd.");
  // The first field holds the whole XML, but "<x/>" is only four units, and one such field is
  // enough to discard the nested data altogether.
  RawCitationField(short_, {{u"OZ.CITE.DATA", Units(xml, false)}, {u"OZ.CITE.DATA", u"<x/>"}},
                   u"(Unreadable)");
  auto cite = Cite(Model(short_));
  EXPECT_EQ(cite->GetAddinFieldData(), "");
  EXPECT_EQ(cite->GetXML(), "");
  std::vector<Citation> read;
  // Reading still succeeds here: the caller gets one citation made from the field's visible text
  // instead of an empty group.
  EXPECT_TRUE(cite->GetData(read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], MakeWarningCite(L"(Unreadable)"));
}

TEST_F(CitationFieldTest, AnAllCapsCodeReadsInTheCaseItWasWrittenAndStaysAllCaps) {
  auto doc = NewDocument(u"Start.\rEnd.");
  auto model = Model(doc);
  const std::vector<Citation> group{MakeCitation(L"Ostrander", L"1998", L"31")};
  InsertCitations(model, After(doc, u"Start."), group, L"(Ostrander, 1998)");
  auto cite = Cite(model);
  // The formatting changes how the code's text is handed out, so a plain read would give the XML
  // in capitals and no longer match the stored group.
  cite->GetField()->code()->font().setAllCaps(true);
  // The word processor hands the code out in capitals.
  EXPECT_NE(GetSafeText(cite->GetField()->code()).find(u"REFLOOM"), std::u16string::npos);
  EXPECT_EQ(cite->GetInlineFieldData(), StoreXML(group));
  // The read has to leave the formatting as it found it; any value but 0 means that all caps is
  // still on.
  EXPECT_NE(cite->GetField()->code()->font().allCaps(), 0);
  std::vector<Citation> read;
  cite->GetData(read);
  EXPECT_EQ(read, group);
}

TEST_F(CitationFieldTest, UpdateRewritesTheResultAndTheDataAndKeepsItOutOfProofing) {
  auto doc = NewDocument(u"Start.\rEnd.");
  auto model = Model(doc);
  InsertCitations(model, After(doc, u"Start."), {MakeCitation(L"Ostrander", L"1998", L"31")},
                  L"(Ostrander, 1998)");
  auto cite = Cite(model);
  CStyledString shown(L"(Ostrander et al., 1998)");
  // The runs divide the 24 characters between them: the first covers the 10 of "(Ostrander" and
  // the italic one the remaining 14.
  shown.runs[0].length = 10;
  CStyleRunElement italic;
  italic.length = shown.GetLength() - 10;
  italic.face = kStyleItalic;
  shown.runs.Add(italic);
  const std::vector<Citation> group{MakeCitation(L"Ostrander", L"1998", L"31"),
                                    MakeCitation(L"Pell", L"2002", L"40")};
  cite->Update(true, shown, true, group);
  EXPECT_EQ(cite->GetField()->result()->text(), u"(Ostrander et al., 1998)");
  std::vector<Citation> read;
  cite->GetData(read);
  EXPECT_EQ(read, group);
  // The rewritten result must still carry the no-proofing mark, or the spelling check would run
  // over the citation.
  EXPECT_TRUE(cite->GetField()->result()->noProofing());
  auto result = cite->GetField()->result();
  // Offset 11 is the "e" of "et", inside the italic run; offset 2, checked below, is the "s" of
  // "Ostrander" in the plain run.
  EXPECT_EQ(doc->range(result->start() + 11, result->start() + 12)->font().italic(),
            pf::word::Font::kTrue);
  EXPECT_EQ(doc->range(result->start() + 2, result->start() + 3)->font().italic(), 0);
}

TEST_F(CitationFieldTest, UnlinkLeavesTheResultOrTheGivenTextWhereTheFieldWas) {
  auto doc = NewDocument(u"Start.\rEnd.");
  auto model = Model(doc);
  CStyledString shown(L"(Pell, 2002)");
  shown.runs[0].face = kStyleBold;
  model->InsertFormatted(After(doc, u"Start."), shown, {MakeCitation(L"Pell", L"2002", L"40")},
                         stInsertState(model.get()));
  auto cite = Cite(model);
  // Taken before unlinking, because the citation has no field to measure afterwards. The result's
  // first character then stands where the field began, which is where the bold is checked.
  const std::int32_t start = cite->GetStart();
  cite->Unlink(nullptr);
  EXPECT_EQ(doc->content()->text(), u"Start.(Pell, 2002)\rEnd.\r");
  EXPECT_EQ(doc->content()->fieldCount(), 0);
  EXPECT_EQ(doc->range(start, start + 1)->font().bold(), pf::word::Font::kTrue);
  // The citation object outlives its field: it answers a null field, and an operation that needs
  // one, such as Select, throws.
  EXPECT_FALSE(cite->GetField());
  EXPECT_THROW(cite->Select(), pf::word::com::Error);

  InsertCitations(model, After(doc, u"End."), {MakeCitation(L"Pell", L"2002", L"40")}, L"(x)");
  const CString text(L"Pell 2002");
  // The first citation is plain text by now, so Cite finds the one just inserted after "End.". Its
  // shown text "(x)" gives way to the text passed in.
  Cite(model)->Unlink(&text);
  EXPECT_EQ(doc->content()->text(), u"Start.(Pell, 2002)\rEnd.Pell 2002\r");
}

TEST_F(CitationFieldTest, StartEndAndHyperlinksOfACitation) {
  auto doc = NewDocument(u"Start.\rEnd.");
  auto model = Model(doc);
  InsertCitations(model, After(doc, u"Start."), {MakeCitation(L"Pell", L"2002", L"40")},
                  L"(Pell, 2002)");
  auto cite = Cite(model);
  // Outside a hyperlink the citation spans its field with both marks.
  auto field = cite->GetField();
  // One character of field mark stands before the code and one after the result, hence the offsets
  // of one on either side.
  EXPECT_EQ(cite->GetStart(), field->code()->start() - 1);
  EXPECT_EQ(cite->GetEnd(), field->result()->end() + 1);
  EXPECT_TRUE(cite->GetRange()->isEqual(*MakeFieldRange(field)));

  // A hyperlink whose text is "see " and the citation: the text moves into the citation's
  // result and the link goes.
  auto around = MakeFieldRange(field);
  // insertBefore widens the range to take in the new text, so the link made from it covers both
  // "see " and the whole field.
  around->insertBefore(u"see ");
  auto link = doc->addHyperlink(*around, u"https://example.org/pell");
  auto linked = Cite(model);
  ASSERT_TRUE(linked);
  // Inside a hyperlink the citation's range is the link's, not the field's, so its start lies
  // before "see ".
  EXPECT_TRUE(linked->GetRange()->isEqual(*link->range()));
  EXPECT_EQ(linked->GetStart(), link->range()->start());
  linked->ClearHyperlinks();
  EXPECT_EQ(doc->content()->hyperlinks().size(), 0u);
  // The citation remains a field once the link is gone, with the moved text as its result.
  EXPECT_EQ(Cite(model)->GetField()->result()->text(), u"see ");
  EXPECT_EQ(doc->content()->text(), u"Start.see \rEnd.\r");
}

TEST_F(CitationFieldTest, LearningTheAddinTagLeavesTheDocumentAsItWas) {
  auto doc = NewDocument(u"Only text.");
  // The tags have to be learned from the word processor, which may touch the document; the text
  // must come out the same and at most one undo step may be added.
  const int steps = doc->undoSteps();
  EXPECT_EQ(GetAddinTag(), u" ADDIN ");
  // The spaces around the keyword belong to the tag, and comparisons with a field's code text
  // count on them.
  EXPECT_EQ(GetOZCitationTag(), u" ADDIN OZ.CITE ");
  EXPECT_EQ(GetCitationSubfieldTag(), u" ADDIN OZ.CITE.DATA ");
  EXPECT_EQ(doc->content()->text(), u"Only text.\r");
  EXPECT_LE(doc->undoSteps(), steps + 1);
}

}  // namespace
}  // namespace WT::test
