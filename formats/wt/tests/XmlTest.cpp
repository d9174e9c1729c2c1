/*
 * Writes citations, layouts, library keys, groups and related settings as XML and reads them back,
 * and reads records and formatting results that are given as literal XML. Most checks pair
 * StoreXML with LoadXML and compare the objects; the literal texts cover what the writer would not
 * produce, such as unknown elements, cut-off input and odd numbers. LoadXML returns whether the
 * text could be read, not whether it held anything: a foreign root gives true and leaves the
 * target alone. What is written also depends on the active reference source, a preference that the
 * WTXmlTest fixture keeps private to each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "formats/wt/FormatResponseXml.h"
#include "formats/wt/RecordXml.h"
#include "formats/wt/WTXml.h"
#include "pf/AppPreferences.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

using HVServices::Fields;

namespace {

// Own preferences, so that the active reference source is the default.
class WTXmlTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime_;
  pf::test::TempDir dir_;
  pf::test::ScopedPreferences prefs_{dir_.path()};
};

// Whether xmllint, as any other program would, finds the text well-formed.
bool WellFormed(const std::string& xml) {
  // The text is an argument to %s and not the format itself, so percent signs and backslashes in
  // it reach xmllint unchanged. The status of a pipeline is that of its last command, here
  // xmllint.
  return pf::test::runCommand("printf %s " + pf::test::shellQuoted(xml) +
                              " | xmllint --noout - 2>/dev/null")
             .status == 0;
}

// Each pair becomes one run whose length is the length of its text, so the runs cover the text
// without gaps: "(Smith " gives a run of 7, "2000" one of 4.
CStyledString Styled(std::initializer_list<std::pair<const wchar_t*, std::uint16_t>> runs) {
  CStyledString s;
  for (const auto& [text, face] : runs) {
    CStyleRunElement run;
    run.face = face;
    const int n = static_cast<int>(std::wcslen(text));
    run.length = n;
    s.AddStyledText(text, n, run);
  }
  return s;
}

TEST(WTXmlEscaping, Table) {
  struct Case {
    std::wstring in;
    std::wstring out;
  };
  // Tabs and line ends are written as character references because an XML parser may otherwise
  // normalise them, turning a carriage return into a line feed or, in an attribute, a tab into a
  // space. A control character becomes a space, and an embedded null ends the text. The literal
  // with \x01 is split in two because the b after it would be taken as another hex digit.
  const Case cases[] = {
      {L"\"", L"&quot;"},
      {L"&", L"&amp;"},
      {L"'", L"&apos;"},
      {L"<", L"&lt;"},
      {L">", L"&gt;"},
      {L"\t", L"&#x9;"},
      {L"\n", L"&#xA;"},
      {L"\r", L"&#xD;"},
      {L"aZ09", L"aZ09"},
      {L"\u00e9\u4e2d", L"\u00e9\u4e2d"},
      // What XML cannot carry at all would make the whole text unreadable.
      {L"a\x01"
       L"b",
       L"a b"},
      {std::wstring(L"ab\0cd", 5), L"ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WT::MakeEscaped(c.in), c.out);
}

TEST_F(WTXmlTest, CitationListRoundTrip) {
  WT::Citation a;
  a.Author = L"Smith & <Jones>";
  a.Year = L"2000";
  a.RecNum = L"12";
  a.Hidden = 1;
  a.Prefix = L"see\t";
  a.Pages = L"5";
  a.DisplayText = Styled({{L"(Smith ", 0}, {L"2000", kStyleItalic | kStyleBold}, {L")", 0}});
  // This member holds XML and goes into the output as markup, unlike the author above, whose angle
  // brackets are escaped.
  a.MDL = L"<record><rec-number>12</rec-number></record>";
  WT::Citation b;
  b.Note = L"a note";
  const std::string xml = WT::StoreXML(std::vector<WT::Citation>{a, b});
  EXPECT_TRUE(WellFormed(xml)) << xml;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(xml.rfind("<Refloom><Cite Hidden=\"1\"><Author>Smith &amp; &lt;Jones&gt;</Author>", 0),
            0u)
      << xml;
  std::vector<WT::Citation> back;
  ASSERT_TRUE(WT::LoadXML(xml, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], a);
  EXPECT_EQ(back[1], b);

  // Only an author: no attributes and a single child.
  WT::Citation only;
  only.Author = L"X";
  EXPECT_EQ(WT::StoreXML(std::vector<WT::Citation>{only}),
            "<Refloom><Cite><Author>X</Author></Cite></Refloom>");

  // The other tool's root reads nothing here, and the other way round.
  std::vector<WT::Citation> none;
  // A foreign root is not an error: both calls return true and add nothing. The matching reader
  // then finds the one citation.
  EXPECT_TRUE(WT::LoadXML(WT::StoreQVXML({a}), none));
  EXPECT_TRUE(WT::LoadQVXML(xml, none));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(WT::LoadQVXML(WT::StoreQVXML({a}), none));
  EXPECT_EQ(none.size(), 1u);
}

TEST_F(WTXmlTest, CitationReadingQuirks) {
  std::vector<WT::Citation> list;
  // Records are captured raw and concatenated; flags as elements are skipped;
  // unknown elements with content are skipped whole.
  ASSERT_TRUE(WT::LoadXML(
      "<Refloom><Cite ExcludeAuth=\"7\" Bogus=\"1\"><Hidden>1</Hidden><Future a=\"1\"><Author>no"
      "</Author></Future><Author>A</Author><record><title a=\"x&amp;y\"/></record>"
      "<MDL>t\n</MDL></Cite></Refloom>",
      list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ExcludeAuth, 1);
  EXPECT_EQ(list[0].Hidden, 0);
  EXPECT_EQ(list[0].Author, CString(L"A"));
  // The captured markup is written anew rather than copied: the self-closed title comes out as a
  // pair of tags, and the line feed as a reference.
  EXPECT_EQ(list[0].MDL,
            CString(L"<record><title a=\"x&amp;y\"></title></record><MDL>t&#xA;</MDL>"));

  // A text cut off in the second Cite keeps the first and the placeholder.
  list.clear();
  // The second Cite never ends, so its author B is given up and the warning citation takes its
  // place. The caller gets false but can still use what was read before.
  EXPECT_FALSE(
      WT::LoadXML("<Refloom><Cite><Author>A</Author></Cite><Cite><Author>B</Author>", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Author, CString(L"A"));
  EXPECT_EQ(list[1], WT::MakeWarningCite());
  EXPECT_EQ(WT::MakeWarningCite(L"x").MDL,
            CString(L"<record><dates><year>!!! INVALID CITATION !!! x</year></dates></record>"));
}

TEST_F(WTXmlTest, RecordXmlThatCouldBreakTheFieldIsNotWritten) {
  // Written as they are, these would close the surrounding Cite, leave a tag open, or put loose
  // text, a foreign element or a document type inside it.
  const wchar_t* hostile[] = {
      L"</Cite><Cite><Author>injected</Author>",
      L"<record>",
      L"text<record/>",
      L"<record/><Cite/>",
      L"<!DOCTYPE x><record/>",
  };
  for (const wchar_t* mdl : hostile) {
    WT::Citation c;
    c.Author = L"A";
    c.MDL = mdl;
    const std::string xml = WT::StoreXML(std::vector<WT::Citation>{c});
    EXPECT_TRUE(WellFormed(xml)) << xml;
    std::vector<WT::Citation> back;
    ASSERT_TRUE(WT::LoadXML(xml, back));
    ASSERT_EQ(back.size(), 1u);
    // Only the record XML is dropped; the citation itself is still written, and it is still the
    // only one.
    EXPECT_TRUE(back[0].MDL.IsEmpty()) << xml;
  }
}

TEST_F(WTXmlTest, DocumentTypesAndDeepNestingAreRefused) {
  std::vector<WT::Citation> list;
  // The refusal comes before any citation is read, so the list stays empty and the nested entities
  // are never expanded into it.
  EXPECT_FALSE(
      WT::LoadXML("<!DOCTYPE Refloom [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                  "<Refloom><Cite><Author>&b;</Author></Cite></Refloom>",
                  list));
  EXPECT_TRUE(list.empty());
  // Five thousand levels of unknown elements, none of them closed, have to come back as a failed
  // read and not as a crash.
  std::string deep = "<Refloom>";
  for (int i = 0; i < 5000; ++i)
    deep += "<x>";
  EXPECT_FALSE(WT::LoadXML(deep, list));
}

TEST_F(WTXmlTest, LayoutRoundTripAndActiveSource) {
  WT::LayoutSpec layout;
  layout.Style = L"APA 7th";
  layout.FontName = L"Times";
  layout.FontSize = 12;
  layout.ReflistTitle = Styled({{L"References", kStyleBold}});
  layout.HangingIndent = 360;
  layout.HyperlinksEnabled = 1;
  layout.EnableBibliographyCategories = 1;
  const std::string xml = WT::StoreXML(layout);
  EXPECT_TRUE(WellFormed(xml));
  // The layout sets no delimiter, so the brace is the default value, which is written all the
  // same.
  EXPECT_EQ(xml.rfind("<OZLayout><Style>APA 7th</Style><LeftDelim>{</LeftDelim>", 0), 0u);
  WT::LayoutSpec back;
  // A value that differs from the stored one shows that reading replaces it.
  back.Style = L"old";
  ASSERT_TRUE(WT::LoadXML(xml, back));
  EXPECT_EQ(back, layout);

  // With the online library active the desktop-only elements are not written,
  // and reading leaves those members as they were.
  ASSERT_TRUE(pf::AppPreferences::current()
                  ->writeAppValue("Active Application", pf::Value(std::int64_t{1}),
                                  "com.PellhamOvalith.Refloom")
                  .ok());
  const std::string online = WT::StoreXML(layout);
  EXPECT_EQ(online.find("Hyperlinks"), std::string::npos);
  EXPECT_EQ(online.find("EnableBibliographyCategories"), std::string::npos);
  // HyperlinksVisible keeps its 1 because no element mentions it. HyperlinksEnabled stays at its
  // default 0 although the stored layout had 1, since that element was left out.
  WT::LayoutSpec untouched;
  untouched.HyperlinksVisible = 1;
  ASSERT_TRUE(WT::LoadXML(online, untouched));
  EXPECT_EQ(untouched.HyperlinksVisible, 1);
  EXPECT_EQ(untouched.HyperlinksEnabled, 0);
}

TEST_F(WTXmlTest, EveryOtherRootRoundTrips) {
  WT::LayoutDefaultsSpec defaults;
  defaults.ReflistTitle = Styled({{L"Works cited", 0}});
  WT::LayoutDefaultsSpec defaultsBack;
  ASSERT_TRUE(WT::LoadXML(WT::StoreXML(defaults), defaultsBack));
  EXPECT_EQ(defaultsBack, defaults);

  // The values go in the order of the elements below: Enabled, ScanUnformatted, ScanChanges,
  // Suspended.
  WT::InstantFormatSpec instant{0, 1, 0, 1};
  EXPECT_EQ(WT::StoreXML(instant),
            "<OZInstantFormat><Enabled>0</Enabled><ScanUnformatted>1</ScanUnformatted>"
            "<ScanChanges>0</ScanChanges><Suspended>1</Suspended></OZInstantFormat>");
  WT::InstantFormatSpec instantBack;
  ASSERT_TRUE(WT::LoadXML(WT::StoreXML(instant), instantBack));
  EXPECT_EQ(instantBack, instant);

  WT::LibrariesUsedSpec used;
  // The empty name in the middle has to come back as an entry of its own, or the list would shrink
  // to two.
  used.Libraries = {CString(L"A.ozl"), CString(), CString(L"B & C")};
  WT::LibrariesUsedSpec usedBack;
  ASSERT_TRUE(WT::LoadXML(WT::StoreXML(used), usedBack));
  EXPECT_EQ(usedBack, used);

  WT::LibraryKeysSpec keys;
  keys.Keys["uuid-1"] = {"My Library", {3, 12}};
  keys.Keys["uuid-2"] = {"Other", {}};
  const std::string keysXml = WT::StoreXML(keys);
  // The library name is bare text in front of record-ids, and item is used both for a library and
  // for a record number, so the reader must tell them apart by level.
  EXPECT_EQ(
      keysXml.rfind("<Libraries><item db-id=\"uuid-1\">My Library<record-ids><item>3</item>", 0),
      0u);
  WT::LibraryKeysSpec keysBack;
  ASSERT_TRUE(WT::LoadXML(keysXml, keysBack));
  EXPECT_EQ(keysBack, keys);

  WT::DefaultCategoryHeadingStylesSpec styles;
  styles.Styles.title = {"Arial", 14, 1, 0, 1, 1};
  // Empty and negative values must survive as well, not just the filled-in ones above.
  styles.Styles.heading = {"", 0, 0, 1, 0, -1};
  WT::DefaultCategoryHeadingStylesSpec stylesBack;
  ASSERT_TRUE(WT::LoadXML(WT::StoreXML(styles), stylesBack));
  EXPECT_EQ(stylesBack, styles);

  WT::ReferenceGroupsSpec groups;
  // The ampersand needs escaping, the second key has an empty database id and timestamp, and an
  // empty part follows the two keys; all of it must come back equal.
  groups.Groups.push_back(
      {0, "Books & Articles", 1, {{{"OZ", "db", "12", "t1"}, {"OZWeb", "", "9", ""}}, {}}});
  WT::ReferenceGroupsSpec groupsBack;
  ASSERT_TRUE(WT::LoadXML(WT::StoreXML(groups), groupsBack));
  EXPECT_EQ(groupsBack, groups);

  WT::RetractedReferencesSpec retracted;
  WT::RetractedReference r;
  r.citation.Author = L"Doe";
  r.citation.RecNum = L"4";
  r.info = {L"data fabricated", L"http://example.org/notice"};
  retracted.References = {r};
  WT::RetractedReferencesSpec retractedBack;
  ASSERT_TRUE(WT::LoadXML(WT::StoreXML(retracted), retractedBack));
  EXPECT_EQ(retractedBack, retracted);

  // Reading back with the same code cannot show that other programs accept the text, so each form
  // also goes through xmllint.
  for (const std::string& xml :
       {WT::StoreXML(defaults), WT::StoreXML(instant), WT::StoreXML(used), keysXml,
        WT::StoreXML(styles), WT::StoreXML(groups), WT::StoreXML(retracted)}) {
    EXPECT_TRUE(WellFormed(xml)) << xml;
  }
}

TEST_F(WTXmlTest, ListLevelsAndClamps) {
  WT::LibraryKeysSpec keys;
  // The id "a" occurs twice and the first entry wins: the name stays "First" and its record number
  // is kept. Elements with other names are passed over at both levels, so 5 does not become a
  // record number.
  ASSERT_TRUE(WT::LoadXML(
      "<Libraries><item db-id=\"a\">First<record-ids><item>1</item><odd>5</odd></record-ids>"
      "</item><junk/><item db-id=\"a\">Second</item></Libraries>",
      keys));
  ASSERT_EQ(keys.Keys.size(), 1u);
  EXPECT_EQ(keys.Keys["a"].name, "First");
  EXPECT_EQ(keys.Keys["a"].recordIDs, std::set<int>{1});

  WT::ReferenceGroupsSpec groups;
  ASSERT_TRUE(
      WT::LoadXML("<reference-groups><reference-group><kind>7</kind><alignment>5</alignment>"
                  "</reference-group><reference-group/></reference-groups>",
                  groups));
  ASSERT_EQ(groups.Groups.size(), 2u);
  // Values out of range fall back instead of failing the read: kind 7 becomes 1 and alignment 5
  // becomes -1. The empty group below gets kind 1 too.
  EXPECT_EQ(groups.Groups[0].kind, 1);
  EXPECT_EQ(groups.Groups[0].alignment, -1);
  EXPECT_EQ(groups.Groups[1].kind, 1);

  WT::InstantFormatSpec instant;
  ASSERT_TRUE(
      WT::LoadXML("<OZInstantFormat><Enabled>  -0012ab</Enabled><ScanChanges>x"
                  "</ScanChanges><Suspended>1&#x41;7</Suspended></OZInstantFormat>",
                  instant));
  // Leading spaces are skipped, the sign is taken and digits are read up to the first other
  // character, so "  -0012ab" gives -12. Text without a leading number gives 0.
  EXPECT_EQ(instant.Enabled, -12);
  EXPECT_EQ(instant.ScanChanges, 0);
  // The reference splits the content into 1, A and 7, and each piece overwrites the value before
  // it.
  EXPECT_EQ(instant.Suspended, 7);  // only the last piece counts
}

TEST_F(WTXmlTest, StyledTextReading) {
  WT::LayoutDefaultsSpec spec;
  ASSERT_TRUE(WT::LoadXML(
      "<OZLayoutDefaults><ReflistTitle face=\"bold\">A<style face=\"italic\" font=\"default\" "
      "size=\"120%\">B</style><style font=\"Arial\" size=\"9\" charset=\"2\">C</style>D"
      "</ReflistTitle></OZLayoutDefaults>",
      spec));
  const CStyledString& t = spec.ReflistTitle;
  EXPECT_EQ(t.text, L"ABCD");
  ASSERT_EQ(t.runs.GetSize(), 4);
  // A nested style adds its face to that of the element around it. After the inner elements have
  // ended, D is back to bold alone, as the last run shows.
  EXPECT_EQ(t.runs[0].face, kStyleBold);
  EXPECT_EQ(t.runs[1].face, kStyleBold | kStyleItalic);
  // A size given as a percentage is not taken over and leaves 0, and the font name "default"
  // leaves an empty name, while the plain values of the next run are kept.
  EXPECT_EQ(t.runs[1].size, 0);
  EXPECT_EQ(t.runs[1].FontName(), L"");
  EXPECT_EQ(t.runs[2].FontName(), L"Arial");
  EXPECT_EQ(t.runs[2].size, 9);
  EXPECT_EQ(t.runs[2].charSet, 2);
  EXPECT_EQ(t.runs[3].face, kStyleBold);

  // A font name longer than the reader keeps is cut, never overrun.
  WT::LayoutDefaultsSpec longFont;
  ASSERT_TRUE(WT::LoadXML("<OZLayoutDefaults><ReflistTitle><style font=\"" + std::string(200, 'F') +
                              "\">x</style></ReflistTitle>"
                              "</OZLayoutDefaults>",
                          longFont));
  // The 200 letters come back as the first 31.
  EXPECT_EQ(longFont.ReflistTitle.runs[0].FontName().size(), 31u);

  // A plain run is bare text and reads back as the same run.
  const std::string plain = WT::StoreXML(WT::LayoutDefaultsSpec{CStyledString(L"Plain")});
  EXPECT_EQ(plain, "<OZLayoutDefaults><ReflistTitle>Plain</ReflistTitle></OZLayoutDefaults>");
}

TEST_F(WTXmlTest, FigureIsReadFromAttributes) {
  WT::Figure figure;
  ASSERT_TRUE(WT::LoadXML("<FIGURE IMAGE=\"fig1.png\" CAPTION=\"A map\"/>", figure));
  EXPECT_EQ(figure.Image, CString(L"fig1.png"));
  // An attribute cannot hold style elements, so the caption is a single plain run.
  EXPECT_EQ(figure.Caption, CStyledString(L"A map"));
}

TEST(WTRecordXml, FieldsContainersAndKeys) {
  WT::OZRecord record;
  ASSERT_TRUE(WT::LoadXML(
      "<record><ref-type name=\"Journal Article\">17</ref-type><rec-number>12</rec-number>"
      "<contributors><authors><author>Smith, J.</author><author>Doe, <style face=\"bold\">A"
      "</style></author><editor>x</editor><author>Roe</author></authors></contributors>"
      "<titles><title>A Study</title></titles><periodical><full-title>Nature</full-title>"
      "</periodical><alt-periodical><abbr-1>Nat.</abbr-1></alt-periodical>"
      "<full-title>skipped</full-title><future-field>x</future-field>"
      "<foreign-keys><key app=\"OZ\" db-id=\"uuid\" timestamp=\"123\">12</key>"
      "<key app=\"Other\" db-id=\"no\">99</key></foreign-keys></record>",
      record));
  EXPECT_EQ(record.GetReferenceType(), 17);
  EXPECT_EQ(record.GetReferenceTypeName(), L"Journal Article");
  // The authors share one field, separated by carriage returns, and the editor placed among them
  // is skipped.
  EXPECT_EQ(record.GetField(Fields::kAuthor).text, L"Smith, J.\rDoe, A\rRoe");
  // Runs are merged across authors: "Smith, J.", the separator and "Doe, " form the first, the
  // bold "A" the second, and the separator with "Roe" the third.
  EXPECT_EQ(record.GetField(Fields::kAuthor).runs.GetSize(), 3);  // plain, bold "A", plain
  EXPECT_EQ(record.GetField(Fields::kTitle).text, L"A Study");
  // The same kind of title element lands in a different field depending on its container: 200
  // inside periodical, 205 inside alt-periodical. The full-title that stands directly in the
  // record belongs to neither and is skipped.
  EXPECT_EQ(record.GetField(200).text, L"Nature");
  EXPECT_EQ(record.GetField(205).text, L"Nat.");
  EXPECT_FALSE(record.HasField(0));
  // The key with app "OZ" fills these three fields; the second key leaves no trace in them or in
  // the list below.
  EXPECT_EQ(record.GetField(Fields::kForeignKey).text, L"12");
  EXPECT_EQ(record.GetField(Fields::kForeignDbId).text, L"uuid");
  EXPECT_EQ(record.GetField(Fields::kAdded).text, L"123");

  std::vector<WT::RecordKey> keys;
  EXPECT_EQ(WT::GetRecordKeys(record, keys), 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], (WT::RecordKey{"OZ", "uuid", "12", "123"}));
}

TEST(WTRecordXml, CutOffAndForeignRoots) {
  WT::OZRecord record;
  // The text breaks off inside year. Elements that had ended keep their values, while the
  // half-read "20" is not stored, so a caller never sees a shortened year.
  EXPECT_FALSE(
      WT::LoadXML("<record><title>T</title><ref-type name=\"Book\">6</ref-type><year>20", record));
  EXPECT_EQ(record.GetReferenceType(), 6);
  EXPECT_EQ(record.GetReferenceTypeName(), L"Book");
  EXPECT_EQ(record.GetField(Fields::kTitle).text, L"T");
  EXPECT_FALSE(record.HasField(Fields::kYear));

  WT::OZRecord untouched;
  EXPECT_TRUE(WT::LoadXML("<other><title>T</title></other>", untouched));
  EXPECT_TRUE(untouched.Fields().empty());
}

TEST(WTRecordKeys, KeysAndFieldIds) {
  // With only the online fields set, the key is built from them and marked OZWeb.
  WT::OZRecord online;
  online.SetField(WT::kFieldOnlineKey, CStyledString(L"w1"));
  online.SetField(WT::kFieldOnlineLibrary, CStyledString(L"lib"));
  std::vector<WT::RecordKey> keys;
  WT::GetRecordKeys(online, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].app, "OZWeb");

  WT::OZRecord none;
  keys.clear();
  WT::GetRecordKeys(none, keys);
  EXPECT_TRUE(keys.empty());

  // The keys differ only in their last part, so that part must take part in the ordering or the
  // set would hold one.
  std::set<WT::RecordKey> set{{"OZ", "d", "1", "a"}, {"OZ", "d", "1", "b"}};
  EXPECT_EQ(set.size(), 2u);

  for (int id : {0, Fields::kTitle, Fields::kDate, Fields::kTranslatedTitle})
    EXPECT_FALSE(WT::OZRecord::IsAuthorField(id)) << id;
  EXPECT_TRUE(WT::OZRecord::IsAuthorField(Fields::kTranslatedAuthor));
  // 16385 is returned unchanged, while the next number has 16384 taken off: 16386 gives 2.
  EXPECT_EQ(WT::LocalToGlobal(16385), 16385);
  EXPECT_EQ(WT::LocalToGlobal(16386), 2);
}

TEST(WTFormatResponse, StylesBecomeRuns) {
  WT::FormatResult result;
  ASSERT_TRUE(WT::LoadXML(
      "<manuscript><citations><citation><display-text>01234567890123456789</display-text>"
      "<reference-data><record><a/></record><junk/>loose<record>b</record></reference-data>"
      "<styles><style start=\"5\" face=\"137\" font=\"23\" size=\"10\"/>"
      "<style start=\"10\" font=\"999\"/></styles></citation>"
      "<citation><display-text>abc</display-text><styles/></citation>"
      "<citation><display-text>abcdef</display-text><styles><style start=\"4\"/>"
      "<style start=\"2\"/></styles></citation></citations>"
      "<reference-list><reference><display-text>Entry</display-text><indents><indent>0"
      "</indent><indent>720</indent></indents></reference></reference-list></manuscript>",
      result));
  ASSERT_EQ(result.Citations.size(), 3u);
  const CStyledString& first = result.Citations[0].DisplayText;
  // The styles give only start positions, so each run ends where the next begins: 5 to 10, then 10
  // to the end of the 20 characters. The text before the first start becomes a plain run of 5.
  ASSERT_EQ(first.runs.GetSize(), 3);
  EXPECT_EQ(first.runs[0].length, 5);
  EXPECT_TRUE(first.runs[0].IsPlain());
  EXPECT_EQ(first.runs[1].length, 5);
  EXPECT_EQ(first.runs[1].face, kStyleBold | kStyleSmallCaps);
  // Fonts arrive as numbers. 23 is turned into a name together with its character set, and the
  // unknown 999 below leaves the name empty.
  EXPECT_EQ(first.runs[1].FontName(), L"Symbol");
  EXPECT_EQ(first.runs[1].charSet, 2);
  EXPECT_EQ(first.runs[2].length, 10);
  EXPECT_EQ(first.runs[2].FontName(), L"");
  // Only record elements are taken from the reference data and joined; the junk element and the
  // loose text between them are left out.
  EXPECT_EQ(result.Citations[0].RecordXML, CString(L"<record><a></a></record><record>b</record>"));
  // An empty list of styles still gives one run over the whole text.
  ASSERT_EQ(result.Citations[1].DisplayText.runs.GetSize(), 1);
  EXPECT_EQ(result.Citations[1].DisplayText.runs[0].length, 3);
  // Descending starts fall back to one plain run.
  ASSERT_EQ(result.Citations[2].DisplayText.runs.GetSize(), 1);
  EXPECT_TRUE(result.Citations[2].DisplayText.runs[0].IsPlain());
  ASSERT_EQ(result.RefList.size(), 1u);
  EXPECT_EQ(result.RefList[0].Indents, (std::vector<int>{0, 720}));
}

}  // namespace
