// Golden outputs of every built-in style over the fixture library: citations (single,
// grouped, ambiguous, author-year), notes (full, short, repeated) and the bibliography.
// REFLOOM_UPDATE_GOLDEN=1 writes the files again; review the difference before committing.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/src/storage/RefTypeTable.h"
#include "engine/tests/format_fixture.h"
#include "pf/XmlEscaping.h"

namespace {

using format_test::FormatLibraryTest;

struct Group {
  const char* label;
  bool footnote;
  bool authorYear;
  std::vector<std::pair<int, const char*>> cites;  // 1-based fixture index, pages
  const char* prefix = "";
};

const std::vector<Group>& Groups() {
  static const std::vector<Group> groups = {
      {"grouped", false, false, {{1, ""}, {2, ""}, {3, ""}}},
      {"ambiguous: same author and year", false, false, {{13, ""}, {14, ""}}},
      {"ambiguous: same surname", false, false, {{15, ""}, {16, ""}}},
      {"ambiguous: et al. hides different authors", false, false, {{2, ""}, {17, ""}}},
      {"many authors", false, false, {{9, ""}, {10, ""}}},
      {"with pages and a prefix", false, false, {{1, "115"}}, "see "},
      {"a page range", false, false, {{3, "45-47"}}},
      {"missing pages and year", false, false, {{11, ""}, {12, ""}}},
      {"consecutive numbers", false, false, {{4, ""}, {5, ""}, {6, ""}, {8, ""}}},
      {"author (year)", false, true, {{1, ""}}},
      {"author (year), ambiguous", false, true, {{13, ""}}},
      {"note: first", true, false, {{1, "115"}}},
      {"note: the same again", true, false, {{1, "116"}}},
      {"note: a book", true, false, {{3, "12"}}},
      {"note: the article again", true, false, {{1, "120"}}},
      {"note: a chapter", true, false, {{19, "60"}}},
      {"note: another chapter of the same book", true, false, {{20, "90"}}},
      {"note: two works", true, false, {{20, ""}, {21, ""}}},
      {"note: no author", true, false, {{5, ""}}},
      {"note: editor and translator", true, false, {{30, "7"}}},
  };
  return groups;
}

class FormatGolden : public FormatLibraryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FormatGolden, FixtureLibrary) {
  const std::string style = GetParam();
  const std::vector<std::string> keys =
      LoadFixture(std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "format" / "fixture-library.txt");
  ASSERT_EQ(keys.size(), 32u);

  std::string xml = "<format_request><style>" + pf::xmlEscaped(StylePath(style)) + "</style>";
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    xml += "<citation><cite key=\"" + keys[i] + "\"/></citation>";
    labels.push_back("citation " + std::to_string(i + 1));
  }
  for (const Group& g : Groups()) {
    xml +=
        g.footnote ? "<footnote>" : (g.authorYear ? "<citation author-year=\"1\">" : "<citation>");
    for (const auto& [index, pages] : g.cites) {
      xml += "<cite key=\"" + keys[static_cast<std::size_t>(index - 1)] + "\" pages=\"" + pages +
             "\" prefix=\"" + g.prefix + "\"/>";
    }
    xml += g.footnote ? "</footnote>" : "</citation>";
    labels.push_back(g.label);
  }
  xml += "<bibliography>";
  for (const std::string& key : keys)
    xml += "<ref key=\"" + key + "\"/>";
  xml += "</bibliography></format_request>";

  const std::vector<std::string> lines = Format(xml);
  ASSERT_GE(lines.size(), labels.size());
  std::ostringstream out;
  out << "# " << style << ": citations, notes and the bibliography of the fixture library.\n"
      << "# Marks: {i} italic, {b} bold, {sc} small capitals, {sup} superscript; \u00B6 paragraph "
         "end, \u21E5 hanging indent, \u2192 tab, \u2423 no-break space.\n\n";
  for (std::size_t i = 0; i < labels.size(); ++i)
    out << labels[i] << ": " << lines[i] << "\n";
  out << "\nbibliography:\n";
  for (std::size_t i = labels.size(); i < lines.size(); ++i)
    out << lines[i] << "\n";

  const std::filesystem::path golden =
      std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "format" / (style + ".txt");
  if (std::getenv("REFLOOM_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << out.str();
    GTEST_SKIP() << "wrote " << golden;
  }
  const std::string expected = pf::test::readFile(golden);
  EXPECT_EQ(out.str(), expected) << "REFLOOM_UPDATE_GOLDEN=1 writes " << golden;
}

INSTANTIATE_TEST_SUITE_P(BuiltInStyles, FormatGolden,
                         ::testing::ValuesIn(format_test::kBuiltInStyles),
                         format_test::StyleTestName);

// A reference the request carries (the style preview's samples) formats as the same
// reference stored in a library; a sample without a key or with a field that names no id is
// a request that cannot be read.
TEST_F(FormatLibraryTest, ASampleTheRequestCarriesFormatsAsTheStoredReference) {
  const std::map<std::int32_t, std::wstring> fields = {{4, L"Lindqvist, Maren\rOkafor, Tobi"},
                                                       {41, L"2019"},
                                                       {3, L"Tidal gardens of the north"},
                                                       {13, L"Journal of Coastal Botany"},
                                                       {12, L"14"},
                                                       {15, L"2"},
                                                       {39, L"101-118"}};
  const std::string stored = Store("Journal Article", fields);
  const OZ::Store::RefTypeEntry* article =
      OZ::Store::RefTypeTable::defaults().byName("Journal Article");
  ASSERT_TRUE(article);
  std::string sample = "<sample key=\"sample:1\" type=\"" + std::to_string(article->id) + "\">";
  for (const auto& [id, text] : fields) {
    std::wstring line;
    for (wchar_t c : text + L"\r") {
      if (c != L'\r') {
        line += c;
        continue;
      }
      sample += "<field id=\"" + std::to_string(id) + "\">" +
                pf::xmlEscaped(OZ::Store::TextCodec::toUtf8(line)) + "</field>";
      line.clear();
    }
  }
  sample += "</sample>";
  const auto requestFor = [&](const std::string& key, const std::string& carried) {
    return "<format_request><style>" + pf::xmlEscaped(StylePath("APA 7th")) +
           "</style><citation><cite key=\"" + key + "\"/></citation><bibliography><ref key=\"" +
           key + "\"/></bibliography>" + carried + "</format_request>";
  };
  const std::vector<std::string> fromLibrary = Format(requestFor(stored, ""));
  const std::vector<std::string> fromSample = Format(requestFor("sample:1", sample));
  ASSERT_EQ(fromLibrary.size(), 2u);
  EXPECT_EQ(fromSample, fromLibrary);
  EXPECT_NE(fromSample[1].find("Tidal gardens of the north"), std::string::npos) << fromSample[1];

  for (const char* bad : {"<sample type=\"1\"><field id=\"3\">T</field></sample>",
                          "<sample key=\"sample:1\" type=\"x\"/>",
                          "<sample key=\"sample:1\"><field id=\"title\">T</field></sample>"}) {
    HVServices::HVResult code = 0;
    (void)Format(requestFor("sample:1", bad), &code);
    EXPECT_NE(code, 0) << bad;
  }
}

// The punctuation a journal article takes where the manuals write it and citeproc's styles
// do not all agree: an issue without a volume, neither of them, a quotation inside a quoted
// title and a sentence inside a headline-style one.
TEST_F(FormatLibraryTest, AJournalArticleWithoutAVolumeReadsAsEachManualWritesIt) {
  const std::string issueOnly = Store("Journal Article", {{4, L"Vale, Rosa"},
                                                          {41, L"1967"},
                                                          {3, L"Tide tables. a second look"},
                                                          {13, L"Coastal Notes"},
                                                          {15, L"2"},
                                                          {39, L"312-314"}});
  const std::string neither = Store("Journal Article", {{4, L"Okafor, Tobi"},
                                                        {41, L"1972"},
                                                        {3, L"Reading the \"spring tide\""},
                                                        {13, L"Coastal Notes"},
                                                        {39, L"687-690"}});
  const auto bibliography = [&](const char* style) {
    return Format("<format_request><style>" + pf::xmlEscaped(StylePath(style)) +
                  "</style><bibliography><ref key=\"" + issueOnly + "\"/><ref key=\"" + neither +
                  "\"/></bibliography></format_request>");
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(bibliography("APA 7th"),
            (Lines{"\u21E5Okafor, T. (1972). Reading the \"spring tide.\" {i}Coastal Notes{/i}, "
                   "687\u2013690.",
                   "\u21E5Vale, R. (1967). Tide tables. a second look. {i}Coastal Notes{/i}, (2), "
                   "312\u2013314."}));
  EXPECT_EQ(bibliography("Chicago 17th Author-Date"),
            (Lines{"\u21E5Okafor, Tobi. 1972. \u201CReading the \u2018Spring Tide.\u2019\u201D "
                   "{i}Coastal Notes{/i}, 687\u201390.",
                   "\u21E5Vale, Rosa. 1967. \u201CTide Tables. A Second Look.\u201D {i}Coastal "
                   "Notes{/i}, no. 2: 312\u201314."}));
  EXPECT_EQ(bibliography("Vancouver"),
            (Lines{"1. Vale R. Tide tables. a second look. Coastal Notes. 1967;(2):312\u20134.",
                   "2. Okafor T. Reading the \"spring tide\". Coastal Notes. 1972:687\u201390."}));
}

// An article numbered in place of pages has its number where the pages would stand, with
// APA's word for it; an article with pages keeps them.
TEST_F(FormatLibraryTest, AnArticleNumberedInPlaceOfPagesIsCitedByItsNumber) {
  const std::string numbered = Store("Journal Article", {{4, L"Vale, Rosa"},
                                                         {41, L"2007"},
                                                         {3, L"Tide tables"},
                                                         {13, L"Coastal Notes"},
                                                         {12, L"54"},
                                                         {15, L"2"},
                                                         {21, L"5"}});
  const std::string paged = Store("Journal Article", {{4, L"Okafor, Tobi"},
                                                      {41, L"2010"},
                                                      {3, L"Currents"},
                                                      {13, L"Coastal Notes"},
                                                      {12, L"9"},
                                                      {39, L"39:1-39:41"},
                                                      {21, L"39"}});
  const auto bibliography = [&](const char* style) {
    return Format("<format_request><style>" + pf::xmlEscaped(StylePath(style)) +
                  "</style><bibliography><ref key=\"" + numbered + "\"/><ref key=\"" + paged +
                  "\"/></bibliography></format_request>");
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(bibliography("APA 7th"),
            (Lines{"\u21E5Okafor, T. (2010). Currents. {i}Coastal Notes{/i}, {i}9{/i}, "
                   "39:1\u201339:41.",
                   "\u21E5Vale, R. (2007). Tide tables. {i}Coastal Notes{/i}, {i}54{/i}(2), "
                   "Article 5."}));
  EXPECT_EQ(bibliography("Chicago 17th Author-Date"),
            (Lines{"\u21E5Okafor, Tobi. 2010. \u201CCurrents.\u201D {i}Coastal Notes{/i} 9: "
                   "39:1\u201341.",
                   "\u21E5Vale, Rosa. 2007. \u201CTide Tables.\u201D {i}Coastal Notes{/i} 54 (2): "
                   "5."}));
  EXPECT_EQ(bibliography("Vancouver"),
            (Lines{"1. Vale R. Tide tables. Coastal Notes. 2007;54(2):5.",
                   "2. Okafor T. Currents. Coastal Notes. 2010;9:39:1\u201341."}));
}

// Chicago dates an article by its issue's month where the issue has no number, and names the
// journal's series before the volume; the day of the record's date is not the issue's.
TEST_F(FormatLibraryTest, AChicagoArticleNamesItsSeriesAndItsIssuesMonth) {
  const std::string volumeOnly = Store("Journal Article", {{4, L"Vale, Rosa"},
                                                           {41, L"2019"},
                                                           {3, L"Tides"},
                                                           {13, L"Coastal Notes"},
                                                           {23, L"3rd series"},
                                                           {12, L"123"},
                                                           {5, L"Mar 3"},
                                                           {39, L"747-752"}});
  const std::string neither = Store("Journal Article", {{4, L"Okafor, Tobi"},
                                                        {41, L"1995"},
                                                        {3, L"Currents"},
                                                        {13, L"Coastal Notes"},
                                                        {23, L"B"},
                                                        {5, L"1995-11-20"},
                                                        {39, L"289-300"}});
  const std::string issue = Store("Journal Article", {{4, L"Adeyemi, Tunde"},
                                                      {41, L"2001"},
                                                      {3, L"Spring tides"},
                                                      {13, L"Coastal Notes"},
                                                      {12, L"7"},
                                                      {15, L"2"},
                                                      {5, L"Feb"},
                                                      {39, L"5-9"}});
  const std::string bibliography =
      "<format_request><style>" + pf::xmlEscaped(StylePath("Chicago 17th Author-Date")) +
      "</style><bibliography><ref key=\"" + volumeOnly + "\"/><ref key=\"" + neither +
      "\"/><ref key=\"" + issue + "\"/></bibliography></format_request>";
  EXPECT_EQ(
      Format(bibliography),
      (std::vector<std::string>{
          "\u21E5Adeyemi, Tunde. 2001. \u201CSpring Tides.\u201D {i}Coastal Notes{/i} 7 (2): "
          "5\u20139.",
          "\u21E5Okafor, Tobi. 1995. \u201CCurrents.\u201D {i}Coastal Notes{/i}, B, November, "
          "289\u2013300.",
          "\u21E5Vale, Rosa. 2019. \u201CTides.\u201D {i}Coastal Notes{/i}, 3rd series, 123 "
          "(March): 747\u201352."}));
}

// A republished book names the year it first appeared, in the citation and in the entry;
// a book without a publisher ends with its place.
TEST_F(FormatLibraryTest, ARepublishedBookNamesItsFirstYear) {
  const std::string reprint = Store("Book", {{4, L"Vale, Rosa"},
                                             {41, L"1997"},
                                             {3, L"Tide tables"},
                                             {16, L"Leeds"},
                                             {17, L"Northbank Press"},
                                             {51, L"1959"}});
  const std::string placeOnly =
      Store("Book", {{4, L"Okafor, Tobi"}, {41, L"1885"}, {3, L"Harbour rolls"}, {16, L"Leeds"}});
  const auto formatted = [&](const char* style) {
    return Format("<format_request><style>" + pf::xmlEscaped(StylePath(style)) +
                  "</style><citation><cite key=\"" + reprint + "\"/></citation>" +
                  "<citation author-year=\"1\"><cite key=\"" + reprint +
                  "\"/></citation><bibliography><ref key=\"" + reprint + "\"/><ref key=\"" +
                  placeOnly + "\"/></bibliography></format_request>");
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(formatted("APA 7th"),
            (Lines{"(Vale, 1959/1997)", "Vale\u2423(1959/1997)",
                   "\u21E5Okafor, T. (1885). {i}Harbour rolls{/i}.",
                   "\u21E5Vale, R. (1997). {i}Tide tables{/i}. Northbank Press. (Original work "
                   "published 1959)"}));
  EXPECT_EQ(formatted("Chicago 17th Author-Date"),
            (Lines{"(Vale [1959] 1997)", "Vale\u2423([1959] 1997)",
                   "\u21E5Okafor, Tobi. 1885. {i}Harbour Rolls{/i}. Leeds.",
                   "\u21E5Vale, Rosa. (1959) 1997. {i}Tide Tables{/i}. Leeds: Northbank Press."}));
  // An original publication that names no year is no date to cite.
  const std::string noYear = Store(
      "Book",
      {{4, L"Moss, Ada"}, {41, L"2001"}, {3, L"Shore lines"}, {51, L"Fenwick University Press"}});
  EXPECT_EQ(Format("<format_request><style>" + pf::xmlEscaped(StylePath("APA 7th")) +
                   "</style><citation><cite key=\"" + noYear + "\"/></citation></format_request>"),
            std::vector<std::string>{"(Moss, 2001)"});
  EXPECT_EQ(formatted("Vancouver")[2], "1. Vale R. Tide tables. Leeds: Northbank Press; 1997.");
  EXPECT_EQ(formatted("Vancouver")[3], "2. Okafor T. Harbour rolls. Leeds; 1885.");
}

// CMOS lists a work without authors and editors under its translators, with their role, and
// sorts it there; the citation names them alone; a note names them first. A work without
// translators either is listed by its title; APA lists both by title.
TEST_F(FormatLibraryTest, ChicagoListsAWorkWithoutAuthorsUnderItsTranslators) {
  const std::string translated = Store("Book", {{41, L"1960"},
                                                {3, L"The rites of tides"},
                                                {24, L"Lindqvist, Maja\rOkafor, Chidi"},
                                                {16, L"Leeds"},
                                                {17, L"Northbank Press"}});
  const std::string anonymous =
      Store("Book", {{41, L"1955"}, {3, L"Harbour rolls"}, {16, L"Leeds"}});
  const std::string authored = Store(
      "Book",
      {{4, L"Moss, Ada"}, {41, L"2001"}, {3, L"Shore lines"}, {24, L"Vale, Rosa"}, {16, L"Leeds"}});
  const auto formatted = [&](const char* style, const char* cite) {
    return Format("<format_request><style>" + pf::xmlEscaped(StylePath(style)) + "</style>" + cite +
                  translated + "\"/>" +
                  (std::string(cite)[1] == 'f' ? "</footnote>" : "</citation>") +
                  "<bibliography><ref key=\"" + translated + "\"/><ref key=\"" + anonymous +
                  "\"/><ref key=\"" + authored + "\"/></bibliography></format_request>");
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(formatted("Chicago 17th Author-Date", "<citation><cite key=\""),
            (Lines{"(Lindqvist and Okafor 1960)", "{i}\u21E5Harbour Rolls{/i}. 1955. Leeds.",
                   "\u21E5Lindqvist, Maja, and Chidi Okafor, trans. 1960. {i}The Rites of "
                   "Tides{/i}. Leeds: Northbank Press.",
                   "\u21E5Moss, Ada. 2001. {i}Shore Lines{/i}. Translated by Rosa Vale. Leeds."}));
  EXPECT_EQ(formatted("Chicago 17th Footnote", "<footnote><cite key=\"")[0],
            "Maja Lindqvist and Chidi Okafor, trans., {i}The Rites of Tides{/i} (Leeds: "
            "Northbank Press, 1960).");
  const Lines apa = formatted("APA 7th", "<citation><cite key=\"");
  ASSERT_EQ(apa.size(), 4u);
  EXPECT_EQ(apa[0], "(The rites of tides, 1960)");
  EXPECT_EQ(apa[3],
            "{i}\u21E5The rites of tides{/i} (M. Lindqvist & C. Okafor, Trans.). (1960). "
            "Northbank Press.");
}

// Citing Medicine names a book's translators after its title, edition and editors, as its
// other secondary authors: "Solotaroff L, translator."
TEST_F(FormatLibraryTest, VancouverNamesABooksTranslatorsAfterItsEditors) {
  const std::string book = Store("Book", {{4, L"Moss, Ada"},
                                          {41, L"2001"},
                                          {3, L"Shore lines"},
                                          {44, L"2"},
                                          {57, L"Pike, Dana"},
                                          {24, L"Vale, Rosa\rOkafor, Chidi"},
                                          {16, L"Leeds"},
                                          {17, L"Northbank Press"}});
  const std::string edited = Store("Edited Book", {{4, L"Pike, Dana"},
                                                   {41, L"2003"},
                                                   {3, L"Salt marsh"},
                                                   {24, L"Vale, Rosa"},
                                                   {16, L"Leeds"},
                                                   {17, L"Northbank Press"}});
  EXPECT_EQ(Format("<format_request><style>" + pf::xmlEscaped(StylePath("Vancouver")) +
                   "</style><bibliography><ref key=\"" + book + "\"/><ref key=\"" + edited +
                   "\"/></bibliography></format_request>"),
            (std::vector<std::string>{
                "1. Moss A. Shore lines. 2nd ed. Pike D, editor. Vale R, Okafor C, translators. "
                "Leeds: Northbank Press; 2001.",
                "2. Pike D, editor. Salt marsh. Vale R, translator. Leeds: Northbank Press; "
                "2003."}));
}

// A patent as each manual writes it: Citing Medicine's inventors and assignee by their roles,
// the office and kind before the number with its code and the day of issue; APA's office as
// the source where the record names it or the patent is a U.S. one, and none otherwise.
TEST_F(FormatLibraryTest, APatentNamesItsInventorsAssigneeAndOfficeAsEachManualDoes) {
  const struct {
    std::map<std::int32_t, std::wstring> fields;
    const char* vancouver;
    const char* apa;
  } cases[] = {
      {{{4, L"Vale, Rosa\rOkafor, Tobi"},
        {41, L"1997"},
        {5, L"1997-09-16"},
        {3, L"Floating tide gauge"},
        {17, L"Quillon Instruments"},
        {43, L"U.S. patent"},
        {26, L"5668842"}},
       "1. Vale R, Okafor T, inventors; Quillon Instruments, assignee. Floating tide gauge. United "
       "States patent US 5,668,842. 1997 Sep 16.",
       "\u21E5Vale, R., & Okafor, T. (1997). {i}Floating tide gauge{/i} (U.S. Patent No. "
       "5,668,842). U.S. Patent and Trademark Office."},
      // The country tells the office where the kind does not; no assignee, no role of it.
      {{{4, L"Vale, Rosa"},
        {41, L"2001"},
        {3, L"Tide gauge"},
        {16, L"United States"},
        {43, L"Utility patent"},
        {26, L"6980855"}},
       "1. Vale R, inventor. Tide gauge. Utility patent US 6,980,855. 2001.",
       "\u21E5Vale, R. (2001). {i}Tide gauge{/i} (Utility Patent No. 6,980,855). U.S. Patent "
       "and Trademark Office."},
      // Another office: its code before the digits, which stay as printed; APA names the office
      // only where the record does. Assignees are listed between commas.
      {{{4, L"Okafor, Tobi"},
        {41, L"2006"},
        {5, L"2006-09-13"},
        {3, L"Harbour crane"},
        {17, L"Northbank Cranes; Quillon Instruments"},
        {43, L"European patent"},
        {26, L"1700367"}},
       "1. Okafor T, inventor; Northbank Cranes, Quillon Instruments, assignee. Harbour crane. "
       "European patent EP 1700367. 2006 Sep 13.",
       "\u21E5Okafor, T. (2006). {i}Harbour crane{/i} (European Patent No. 1700367)."},
      {{{4, L"Okafor, Tobi"},
        {41, L"2006"},
        {3, L"Harbour crane"},
        {13, L"European Patent Office"},
        {43, L"British patent"},
        {26, L"GB2400000"}},
       "1. Okafor T, inventor. Harbour crane. United Kingdom patent GB2400000. 2006.",
       "\u21E5Okafor, T. (2006). {i}Harbour crane{/i} (British Patent No. GB2400000). European "
       "Patent Office."},
      // Neither kind nor country: the number as entered, APA's "Patent", no office.
      {{{4, L"Vale, Rosa"}, {41, L"1998"}, {3, L"Signal horn"}, {26, L"29702195"}},
       "1. Vale R, inventor. Signal horn. 29702195. 1998.",
       "\u21E5Vale, R. (1998). {i}Signal horn{/i} (Patent No. 29702195)."},
  };
  for (const auto& c : cases) {
    const std::string patent = Store("Patent", c.fields);
    const auto entry = [&](const char* style) {
      const std::vector<std::string> lines =
          Format("<format_request><style>" + pf::xmlEscaped(StylePath(style)) +
                 "</style><bibliography><ref key=\"" + patent +
                 "\"/></bibliography>"
                 "</format_request>");
      return lines.empty() ? std::string() : lines.front();
    };
    EXPECT_EQ(entry("Vancouver"), c.vancouver);
    EXPECT_EQ(entry("APA 7th"), c.apa);
  }
}

// APA: a work without an author is listed by its title, which takes what the book says of
// itself (translators, edition) along before the date.
TEST_F(FormatLibraryTest, AWorkWithoutAuthorsIsListedByItsTitle) {
  const std::string book = Store("Book", {{41, L"1960"},
                                          {3, L"The rites of tides"},
                                          {24, L"Vale, Rosa"},
                                          {44, L"2"},
                                          {17, L"Northbank Press"}});
  EXPECT_EQ(
      Format("<format_request><style>" + pf::xmlEscaped(StylePath("APA 7th")) +
             "</style><bibliography><ref key=\"" + book + "\"/></bibliography></format_request>"),
      std::vector<std::string>{"{i}\u21E5The rites of tides{/i} (R. Vale, Trans.; 2nd ed.). "
                               "(1960). Northbank Press."});
  // The notes styles write the title where the author stands with the title's own
  // punctuation: nothing between it and the parenthesis of the place and publisher.
  const std::string untranslated =
      Store("Book",
            {{41, L"1955"}, {3, L"The rites of tides"}, {16, L"Leeds"}, {17, L"Northbank Press"}});
  const struct {
    const char* style;
    std::vector<std::string> noteAndEntry;
  } kNotes[] = {{"MHRA 3rd",
                 {"{i}The Rites of Tides{/i} (Leeds: Northbank Press, 1955).",
                  "{i}\u21E5The Rites of Tides{/i} (Leeds: Northbank Press, 1955)"}},
                {"Chicago 17th Footnote",
                 {"{i}The Rites of Tides{/i} (Leeds: Northbank Press, 1955).",
                  "{i}\u21E5The Rites of Tides{/i}. Leeds: Northbank Press, 1955."}}};
  for (const auto& c : kNotes)
    EXPECT_EQ(Format("<format_request><style>" + pf::xmlEscaped(StylePath(c.style)) +
                     "</style><footnote><cite key=\"" + untranslated +
                     "\"/></footnote><bibliography><ref key=\"" + untranslated +
                     "\"/></bibliography></format_request>"),
              c.noteAndEntry)
        << c.style;
  // A whole issue without editors is listed by the issue's own title, the periodical's name
  // following as its journal's, and names no editor; one without a title of its own by the
  // periodical's name. It sorts where its title stands.
  const std::string issue = Store(
      "Serial", {{41, L"2011"}, {3, L"Coastal Notes"}, {23, L"Tides of the north"}, {12, L"35"}});
  const std::string untitled = Store("Serial", {{41, L"2009"}, {3, L"Coastal Notes"}, {12, L"33"}});
  const std::string authored = Store(
      "Book", {{4, L"Pike, Dana"}, {41, L"2010"}, {3, L"Salt marsh"}, {17, L"Northbank Press"}});
  const struct {
    const char* style;
    std::vector<std::string> entries;
  } kIssues[] = {{"APA 7th",
                  {"{i}\u21E5Coastal Notes{/i}. (2009). {i}33{/i}.",
                   "\u21E5Pike, D. (2010). {i}Salt marsh{/i}. Northbank Press.",
                   "\u21E5Tides of the north. (2011). {i}Coastal Notes{/i}, {i}35{/i}."}},
                 {"Chicago 17th Author-Date",
                  {"{i}\u21E5Coastal Notes{/i}. 2009. 33.",
                   "\u21E5Pike, Dana. 2010. {i}Salt Marsh{/i}. Northbank Press.",
                   "\u21E5\u201CTides of the North.\u201D 2011. {i}Coastal Notes{/i} 35."}}};
  for (const auto& c : kIssues)
    EXPECT_EQ(Format("<format_request><style>" + pf::xmlEscaped(StylePath(c.style)) +
                     "</style><bibliography><ref key=\"" + issue + "\"/><ref key=\"" + authored +
                     "\"/><ref key=\"" + untitled + "\"/></bibliography></format_request>"),
              c.entries)
        << c.style;
}

}  // namespace
