// The texts the online calls carry: the format request, the search response, the query built
// from a search text, the filtered record XML and the user's message of a failed call.
#include <gtest/gtest.h>

#include "wordaddin/online/FieldMapping.h"
#include "wordaddin/online/OnlinePayloads.h"

namespace {

WT::FormattedCitation cited(const wchar_t* record) {
  WT::FormattedCitation formatted;
  formatted.citation.MDL = record;
  return formatted;
}

TEST(OnlinePayloads, TheFormatRequestIsWrittenWithoutWhitespaceAndLeavesNotesOut) {
  WT::FormatSpec empty;
  EXPECT_EQ(WT::StoreXML(empty),
            "<REQUEST><Style></Style><StartingRefnum>1</StartingRefnum><Citations></Citations>"
            "</REQUEST>");

  WT::FormatSpec spec;
  spec.Style = L"Harbour & Tides";
  WT::FormattedCitation first = cited(L"<record><rec-number>7</rec-number></record>");
  first.citation.ExcludeAuth = 1;
  first.citation.Prefix = L"see ";
  first.citation.Pages = L"12";
  first.Footnote = 3;
  first.SectionID = 2;
  WT::FormattedCitation note = cited(L"");
  note.citation.Note = L"A note";
  spec.Citations = {first, note, cited(L"<record/>")};
  EXPECT_EQ(WT::StoreXML(spec),
            "<REQUEST><Style>Harbour &amp; Tides</Style><StartingRefnum>1</StartingRefnum>"
            "<Citations><Cite ExcludeAuth=\"1\"><Prefix>see </Prefix><Pages>12</Pages>"
            "<record><rec-number>7</rec-number></record><Footnote>3</Footnote>"
            "<SectionID>2</SectionID></Cite><Cite><record/></Cite></Citations></REQUEST>");
}

TEST(OnlinePayloads, ACitationsRecordGoesIntoTheRequestOnlyAsOneRecordElement) {
  struct Case {
    const wchar_t* record;
    bool sent;
  };
  for (const Case& c :
       {Case{L"", true}, Case{L"<record/>", true},
        Case{L"\n <record a=\"1\"><title>Salt &amp; tides</title></record>\n", true},
        Case{L"<record/></Cite><Cite><record/>", false}, Case{L"<record/><record/>", false},
        Case{L"<record/><MDL>x</MDL>", false}, Case{L"<MDL><record/></MDL>", false},
        Case{L"<record>", false}, Case{L"text<record/>", false},
        Case{L"<!DOCTYPE record><record/>", false}, Case{L"<record/><?pi x?>", false}}) {
    WT::FormatSpec spec;
    WT::FormattedCitation note = cited(L"");
    note.citation.Note = L"A note";
    spec.Citations = {note, cited(L"<record/>"), cited(c.record)};
    try {
      const std::string request = WT::StoreXML(spec);
      EXPECT_TRUE(c.sent) << request;
    } catch (const WT::RecordXmlRefused& refused) {
      EXPECT_FALSE(c.sent) << refused.what();
      EXPECT_EQ(refused.Place(), 3u) << "the place among the citations given";
    }
  }
}

TEST(OnlinePayloads, TheSearchResponseGivesOneRebuiltTextPerRecordInsideRecords) {
  WT::SearchResponse records;
  ASSERT_TRUE(WT::LoadXML(
      "<?xml version=\"1.0\"?><xml><records><record a=\"x&amp;y\"><title>Salt &amp; tides</title>"
      "<notes/></record></records><record>outside</record><records><record>two\n</record>"
      "</records></xml>",
      records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0],
            L"<record a=\"x&amp;y\"><title>Salt &amp; tides</title><notes></notes></record>");
  EXPECT_EQ(records[1], L"<record>two&#xA;</record>");

  WT::SearchResponse other;
  EXPECT_TRUE(WT::LoadXML("<answer><records><record/></records></answer>", other));
  EXPECT_TRUE(other.empty());
  EXPECT_FALSE(WT::LoadXML("<records><record>", other));
  EXPECT_FALSE(WT::LoadXML("&lt;records&gt;", other)) << "escaped markup is no response";
}

TEST(OnlinePayloads, QueriesTermsAndFilteredRecords) {
  struct Case {
    const wchar_t* text;
    bool wildcard;
    const char* query;
  };
  for (const Case& c :
       {Case{L"smith 2004", true, "+smith* +2004*"}, Case{L"smith 2004", false, "+smith +2004"},
        Case{L"\u201Ccell cycle\u201D, #23 lee", true, "+\"cell cycle\" +lee*"},
        Case{L"#23 #7", true, ""}, Case{L"'open phrase", true, "+'open phrase*"}})
    EXPECT_EQ(WT::MakeOZWebQuery(c.text, c.wildcard), c.query) << c.query;

  std::wstring query;
  WT::AppendTerm(query, L"Smith");
  WT::AppendTerm(query, L"");
  WT::AppendTerm(query, L"cell cycle");
  EXPECT_EQ(query, L"Smith \"cell cycle\"");
  EXPECT_EQ(WT::QueryTerms::RemoveQuotes(L"\"a b\""), L"a b");
  EXPECT_EQ(WT::QueryTerms::RemoveQuotes(L"\""), L"\"");

  EXPECT_EQ(WT::FilterXMLFormatting(std::string("<a>&#xA;    <b>x&#xA;  y</b>&#xA;</a>")),
            "<a><b>x&#xA;  y</b></a>");
  EXPECT_EQ(WT::FilterXMLFormatting(std::wstring(L"<a>&#xA; text</a>")), L"<a>&#xA; text</a>");
}

TEST(OnlinePayloads, AFailedCallsMessageNamesWhatWentWrong) {
  EXPECT_EQ(WT::TranslateErrorMessage(CSoapException(12, "Server.Quota", "Your library is full.")),
            L"Your library is full.");
  const std::wstring unknown = WT::TranslateErrorMessage(CSoapException(503, "", ""));
  EXPECT_NE(unknown.find(L"503"), std::wstring::npos) << "the code is named";
  EXPECT_NE(WT::TranslateErrorMessage(CSoapException(28, "", "")),
            WT::TranslateErrorMessage(CSoapException(39, "", "")));
}

}  // namespace

namespace {

TEST(OnlineFieldMapping, FieldsAndTypesTranslateBothWaysWhereTheyHaveCounterparts) {
  struct Case {
    std::int32_t got;
    std::int32_t expected;
  };
  for (const Case& c :
       {Case{WT::MapField::OZtoGlobal(16386), 2}, Case{WT::MapField::OZtoGlobal(0), 0},
        Case{WT::MapField::OZtoGlobal(66), 0}, Case{WT::MapField::GlobaltoOZ(72), 61},
        Case{WT::MapField::GlobaltoOZ(73), 0}, Case{WT::MapField::GlobaltoOZ(2), 16386},
        Case{WT::MapField::GlobaltoOZ(68), 56}, Case{WT::MapField::OZtoGlobal(56), 68},
        Case{WT::MapField::OZtoGlobal(53), 0}, Case{WT::MapField::GlobaltoOZ(8), 0},
        Case{WT::MapField::GlobaltoOZ(-1), 0}, Case{WT::MapRefType::GlobaltoOZ(8), -1},
        Case{WT::MapRefType::OZtoGlobal(44), 8}, Case{WT::MapRefType::GlobaltoOZ(69), -1},
        Case{WT::MapRefType::OZtoGlobal(58), 0}, Case{WT::MapRefType::OZtoGlobal(0), 17}})
    EXPECT_EQ(c.got, c.expected);
  EXPECT_FALSE(WT::MapRefType::IsOZRefType(-1));
  EXPECT_TRUE(WT::MapRefType::IsGlobalRefType(68));
  // Wherever both sides have a counterpart, the field tables are each other's inverse.
  for (std::int32_t global = 0; global <= 72; ++global) {
    const std::int32_t product = WT::MapField::GlobaltoOZ(global);
    if (product != 0) {
      EXPECT_EQ(WT::MapField::OZtoGlobal(product), global) << global;
    }
  }
}

}  // namespace
