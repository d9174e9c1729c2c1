/*
 * Writes a record as XML text, checks the text piece by piece, then reads it back and compares the
 * two records. The sample fields cover what the text form can easily lose: letters outside ASCII,
 * markup characters, lists, line breaks and style runs. A second test feeds the reader elements it
 * has no use for, then input that holds no usable record.
 */
#include <gtest/gtest.h>

#include "HVServices/FieldIds.h"
#include "engine/src/storage/RecordXml.h"

namespace OZ::Store {
namespace {

using F = HVServices::Fields;

// Run lengths count characters from the start of the text. For "H2O <and> CO2" the runs 1, 1 and
// 11 add up to its 13 characters, with only the "2" as subscript.
StyleRun look(std::uint32_t length, std::uint16_t style, std::wstring font = L"",
              std::uint16_t size = 0, std::uint8_t charset = 0) {
  StyleRun r;
  r.length = length;
  r.style = style;
  r.font = std::move(font);
  r.size = size;
  r.charset = charset;
  return r;
}

TEST(StorageRecordXml, WritesTheRecordFormatAndReadsItBack) {
  RecordData r;
  r.refType = 17;
  r.added = 1600000000;
  // The carriage return separates list entries, so this one field becomes two author elements.
  r.setField(Fields::kAuthor, StyledText(L"M\u00fcller, A.\rO'Brien & Sons"));
  r.setField(Fields::kTitle,
             StyledText(L"H2O <and> CO2", {look(1, 0), look(1, 0x40), look(11, 0)}));
  r.setField(F::kSecondaryTitle, StyledText(L"Journal of Things"));
  r.setField(Fields::kYear, StyledText(L"2020"));
  // The second run is 7 long because it takes in the separator before the six letters of "carbon".
  r.setField(Fields::kKeywords, StyledText(L"water\rcarbon", {look(5, 0x02), look(7, 0)}));
  r.setField(Fields::kUrl, StyledText(L"https://example.org/a?b=1&c=2"));
  r.setField(Fields::kAbstract,
             StyledText(L"Line one\nline two\ttab", {look(8, 0x01, L"Times", 12, 0)}));
  r.setField(Fields::kRating, StyledText(L"60"));  // not part of the record text

  RecordXml::Identity id{42, "11111111-2222-4333-8444-555555555555", "Journal Article"};
  const std::string xml = RecordXml::write(r, id);
  EXPECT_NE(xml.find("<rec-number>42</rec-number>"), std::string::npos);
  EXPECT_NE(xml.find("<key app=\"OZ\" db-id=\"11111111-2222-4333-8444-555555555555\" "
                     "timestamp=\"1600000000\">42</key>"),
            std::string::npos);
  EXPECT_NE(xml.find("<ref-type name=\"Journal Article\">17</ref-type>"), std::string::npos);
  EXPECT_NE(xml.find("<contributors><authors><author>M\xC3\xBCller, A.</author><author>O'Brien "
                     "&amp; Sons</author></authors></contributors>"),
            std::string::npos);
  EXPECT_NE(xml.find("<title>H<style face=\"subscript\">2</style>O &lt;and&gt; CO2</title>"),
            std::string::npos);
  EXPECT_NE(xml.find("<dates><year>2020</year></dates>"), std::string::npos);
  EXPECT_NE(xml.find("<style face=\"bold\" font=\"Times\" size=\"12\">"), std::string::npos);
  EXPECT_EQ(xml.find(">60<"), std::string::npos);

  RecordData back;
  Status status = RecordXml::read(RecordXml::wrap(xml, true), back);
  ASSERT_TRUE(status.isOk()) << status.message();
  EXPECT_EQ(back.refType, 17);
  EXPECT_EQ(back.foreignKey.key, "42");
  EXPECT_EQ(back.foreignKey.dbId, id.libraryId);
  EXPECT_EQ(back.foreignKey.stamp, "1600000000");
  // The rating was never written, so it has to leave the expected fields before the comparison.
  r.fields.erase(Fields::kRating);
  EXPECT_EQ(back.fields, r.fields);
}

TEST(StorageRecordXml, ReadingSkipsWhatItDoesNotKnowAndRefusesWhatIsNoRecord) {
  RecordData r;
  ASSERT_TRUE(RecordXml::read("<record><ref-type>6</ref-type><future-field>x</future-field>"
                              "<periodical><full-title>J</full-title></periodical>"
                              "<foreign-keys><key app=\"XX\" db-id=\"d\">9</key></foreign-keys>"
                              "<titles><title>T</title></titles></record>",
                              r)
                  .isOk());
  EXPECT_EQ(r.refType, 6);
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(r.field(Fields::kTitle)->text(), L"T");
  // The key names another app than the "OZ" that write uses, so it is not taken as the record's
  // identity.
  EXPECT_TRUE(r.foreignKey.empty());
  for (const char* bad : {"", "<records/>", "<record><title>unclosed", "not xml at all"})
    EXPECT_EQ(RecordXml::read(bad, r).code(), HVServices::kErrMemory) << bad;
}

}  // namespace
}  // namespace OZ::Store
