// The formatter's rules one at a time, on references made in memory: names, pages, title
// capitalization, templates and the citation features that the golden files show only in
// passing.
#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <sstream>

#include "HVServices/FieldIds.h"
#include "engine/src/format/Bibliography.h"
#include "engine/src/format/CitationFormatter.h"
#include "engine/src/format/Disambiguation.h"
#include "engine/src/format/FormatSession.h"
#include "engine/src/format/NameListFormatter.h"
#include "engine/src/format/PageRange.h"
#include "engine/src/format/PersonName.h"
#include "engine/src/format/ReferenceSorter.h"
#include "engine/src/format/TemplateRenderer.h"
#include "engine/src/format/TextCase.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/WordListStore.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleMarkup.h"
#include "formats/stylefile/StyleQuotes.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

using namespace OZ::Format;
using namespace Ovalith::StyleFields;
using Ovalith::AuthFmt;
using Ovalith::BibStyleRec;
using Ovalith::GroupList;
using Ovalith::GroupRec;

namespace {

using F = HVServices::Fields;

std::string Shown(const CStyledString& s) {
  return OZ::Store::TextCodec::toUtf8(Ovalith::StyleMarkup::Format(s));
}

// A reference from (global field id, text) pairs.
FormatRecord Record(std::int32_t localType, std::vector<std::pair<int, std::wstring>> fields,
                    std::string key = "1:1") {
  OZ::Store::RecordData data;
  data.recno = 7;
  for (auto& [id, text] : fields)
    data.setField(id, OZ::Store::StyledText(text));
  return FormatRecord(std::move(key), std::move(data), localType, L"Journal Article");
}

GroupRec Item(std::int32_t field, const wchar_t* prefix = L"", const wchar_t* suffix = L"",
              std::int16_t face = 0, bool linked = false) {
  GroupRec g;
  g.fieldId = field;
  g.prefix = Ovalith::StyleMarkup::Parse(prefix);
  g.suffix = Ovalith::StyleMarkup::Parse(suffix);
  g.style.face = face;
  g.linked = linked;
  return g;
}

std::string Render(const BibStyleRec& style, const GroupList& items, const FormatRecord& record,
                   std::wstring citedPages = L"") {
  CompiledStyle compiled(L"test", style);
  TemplateRenderer renderer(compiled);
  EntryContext context;
  context.record = &record;
  context.authorFormat = &style.bibliography.authorFormat;
  context.editorFormat = &style.bibliography.editorFormat;
  context.titleCapitalization = style.bibliography.titleCapitalization;
  context.substitutions = &style.bibliography.fieldSubstitutions;
  context.citedPages = std::move(citedPages);
  return Shown(renderer.Render(items, context));
}

}  // namespace

TEST(FormatNames, ReadingNames) {
  struct Case {
    const wchar_t* line;
    PersonName name;
  };
  const std::vector<Case> cases = {
      {L"Okafor, Chidi", {L"Okafor", L"Chidi", L"", false, L""}},
      {L"Okafor-Smith, Jean-Paul, Jr.", {L"Okafor-Smith", L"Jean-Paul", L"Jr.", false, L""}},
      {L"Ludwig van Brakel", {L"van Brakel", L"Ludwig", L"", false, L""}},
      {L"Marvin Luther Kingsmere Jr.", {L"Kingsmere", L"Marvin Luther", L"Jr.", false, L""}},
      {L"World Health Organization,", {L"World Health Organization", L"", L"", true, L""}},
      {L"  Plato  ", {L"Plato", L"", L"", false, L""}},
      {L"王, 小明", {L"王", L"小明", L"", false, L""}},
      // A particle after the given names is not part of them.
      {L"Berg, Anneke van der", {L"Berg", L"Anneke", L"", false, L"van der"}},
      {L"Lindos, Aristophanes of", {L"Lindos", L"Aristophanes", L"", false, L"of"}},
      {L"hooks, bell", {L"hooks", L"bell", L"", false, L""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseName(c.line), c.name) << OZ::Store::TextCodec::toUtf8(c.line);
  EXPECT_EQ(ParseNames(L"A, B\r\n\rC, D\nE F").size(), 3u);
  EXPECT_EQ(ParseName(L"van der Berg, Anneke").SortFamily(), L"Berg");
}

TEST(FormatNames, FormsInitialsAndCapitalization) {
  const std::vector<PersonName> names = ParseNames(L"Okafor-Smith, Jean-Paul Emeka, Jr.");
  struct Case {
    int first;
    int initials;
    int capitalization;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, "Okafor-Smith, Jean-Paul Emeka, Jr."},
      {0, 1, 1, "Okafor-Smith, J.-P. E., Jr."},
      {0, 2, 1, "Okafor-Smith, J.-P.E., Jr."},
      {2, 3, 1, "Okafor-Smith J-P E Jr"},
      {2, 4, 1, "Okafor-Smith JPE Jr"},  // initials without periods, a suffix without one
      {1, 1, 1, "J.-P. E. Okafor-Smith Jr."},
      {0, 5, 1, "Okafor-Smith"},                         // no given names, no suffix
      {0, 42, 1, "Okafor-Smith, Jean-Paul Emeka, Jr."},  // codes past 5 are names in full
      {1, 1, 0, "J.-P. E. OKAFOR-SMITH Jr."},
      {1, 0, 2, "{sc}Jean-Paul Emeka Okafor-Smith {/sc}Jr."},
  };
  for (const Case& c : cases) {
    AuthFmt f;
    f.firstAuthorFormat = c.first;
    f.initialsFormat = c.initials;
    f.capitalization = c.capitalization;
    f.capitalizeLastNameOnly = c.capitalization == 0;
    EXPECT_EQ(Shown(NameListFormatter(f).Format(names)), c.expected);
  }
  // A suffix entered without its period ("Frank R Jr", as MEDLINE writes it) takes one where
  // initials take theirs.
  const std::vector<PersonName> medline = ParseNames(L"Hellinger, Frank R, Jr");
  for (const Case& c : std::vector<Case>{{0, 1, 1, "Hellinger, F. R., Jr."},
                                         {0, 0, 1, "Hellinger, Frank R, Jr."},
                                         {2, 4, 1, "Hellinger FR Jr"}}) {
    AuthFmt f;
    f.firstAuthorFormat = c.first;
    f.initialsFormat = c.initials;
    EXPECT_EQ(Shown(NameListFormatter(f).Format(medline)), c.expected);
  }
  // Names in scripts without letter case keep their given names whole.
  AuthFmt initials;
  initials.initialsFormat = 1;
  // Initials entered with their periods and hyphen stay one hyphenated name.
  EXPECT_EQ(Shown(NameListFormatter(initials).Format(ParseNames(L"Wan, C.-Y.\rLi, C.-L"))),
            "C.-Y. Wan, C.-L. Li");
  EXPECT_EQ(
      Shown(NameListFormatter(initials).Format(ParseNames(L"王, 小明\rИванов, Иван Иванович"))),
      "小明 王, И. И. Иванов");
  // A particle after the given names follows them when the family name leads, stands
  // before the family name when the given names lead, and goes with them when they go.
  const std::vector<PersonName> particle = ParseNames(L"Berg, Anneke van der\rCruz, Mateo de la");
  struct ParticleCase {
    int first, others, initials;
    const char* expected;
  };
  for (const ParticleCase& c :
       std::vector<ParticleCase>{{0, 1, 1, "Berg, A. van der, M. de la Cruz"},
                                 {2, 2, 4, "Berg A van der, Cruz M de la"},
                                 {1, 1, 0, "Anneke van der Berg, Mateo de la Cruz"},
                                 {0, 0, 5, "Berg, Cruz"}}) {
    AuthFmt f;
    f.firstAuthorFormat = c.first;
    f.otherAuthorsFormat = c.others;
    f.initialsFormat = c.initials;
    f.separators = {{2, 2, CStyledString(L", "), CStyledString(L", ")}};
    EXPECT_EQ(Shown(NameListFormatter(f).Format(particle)), c.expected);
  }
}

TEST(FormatNames, ListsSeparatorsAndAbbreviations) {
  std::wstring field;
  for (int i = 1; i <= 25; ++i)
    field += L"N" + std::to_wstring(i) + L", A\r";
  const std::vector<PersonName> all = ParseNames(field);
  auto first = [&](std::size_t n) {
    return std::vector<PersonName>(all.begin(), all.begin() + static_cast<long>(n));
  };
  AuthFmt f;
  f.firstAuthorFormat = f.otherAuthorsFormat = 2;
  f.initialsFormat = 4;
  f.separators = {{2, 2, CStyledString(L" "), CStyledString(L" & ")},
                  {3, 5, CStyledString(L", "), CStyledString(L", & ")}};
  f.listAbbreviation.abbreviate = 1;
  f.listAbbreviation.minAuthors = 6;
  f.listAbbreviation.listFirst = 3;
  f.listAbbreviation.abbreviationText = L", et al.";
  f.listAbbreviation.italicAbbreviation = true;
  NameListFormatter names(f);
  EXPECT_EQ(Shown(names.Format(first(1))), "N1 A");
  EXPECT_EQ(Shown(names.Format(first(2))), "N1 A & N2 A");
  EXPECT_EQ(Shown(names.Format(first(4))), "N1 A, N2 A, N3 A, & N4 A");
  EXPECT_EQ(Shown(names.Format(first(6))), "N1 A, N2 A, N3 A{i}, et al.{/i}");
  EXPECT_EQ(Shown(names.Format(first(5))), "N1 A, N2 A, N3 A, N4 A, & N5 A");
  // No abbreviation asked for, and no row for seven names: the last row.
  NameListFormatter::Options listAll;
  listAll.listAll = true;
  EXPECT_EQ(Shown(names.Format(first(7), listAll)), "N1 A, N2 A, N3 A, N4 A, N5 A, N6 A, & N7 A");

  f.listAbbreviation.abbreviate = 2;
  f.listAbbreviation.ellipsisMinAuthors = 21;
  f.listAbbreviation.ellipsisListFirst = 19;
  const std::string ellipsis = Shown(NameListFormatter(f).Format(all));
  EXPECT_TRUE(ellipsis.ends_with("N18 A, N19 A, . . . N25 A")) << ellipsis;
  EXPECT_EQ(Shown(NameListFormatter(f).Format(first(20))).find(". . ."), std::string::npos);
}

TEST(FormatText, PageNumbers) {
  struct Case {
    const wchar_t* pages;
    int format;
    const wchar_t* expected;
  };
  const std::vector<Case> cases = {
      {L"321-328", 0, L"321-328"},
      {L"321-328", 1, L"321\u2013328"},
      {L"321-8", 1, L"321\u2013328"},
      {L"321-328", 2, L"321\u20138"},
      {L"321-328", 3, L"321"},
      {L"321-328", 4, L"321\u201328"},
      {L"321-8", 5, L"321\u20138"},
      {L"98-102", 2, L"98\u2013102"},
      {L"S12-S19", 2, L"S12\u20139"},
      {L"e1234", 1, L"e1234"},
      {L"A1, A4", 1, L"A1, A4"},
      {L"12-12", 2, L"12"},
      {L"379.e9-379.e13", 2, L"379.e9\u201313"},
      {L"1759-1764.e6", 2, L"1759-1764.e6"},
      {L"1396-1401", 4, L"1396\u20131401"},
      {L"1536-1538", 4, L"1536\u201338"},
      {L"1051.e13-1051.e17", 4, L"1051.e13\u201317"},
      {L"S12-S19", 4, L"S12\u2013S19"},
      {L"431-456, 791-823", 2, L"431\u201356, 791\u2013823"},
      {L"431-456, 791-823", 4, L"431\u201356, 791\u2013823"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatPages(c.pages, c.format), c.expected) << c.format;
  EXPECT_TRUE(PagesArePlural(L"5-9"));
  EXPECT_FALSE(PagesArePlural(L"5"));
}

TEST(FormatText, TitleCapitalization) {
  auto apply = [](const wchar_t* title, int code) {
    CStyledString s(title);
    TextCase::ApplyTitleCapitalization(s, code);
    return OZ::Store::TextCodec::toUtf8(s.text);
  };
  EXPECT_EQ(apply(L"the state of the art in DNA repair: a review of the evidence", 1),
            "The State of the Art in DNA Repair: A Review of the Evidence");
  // Sentence style lowers a title only where BibTeX's convention marked it title-cased.
  EXPECT_EQ(apply(L"The State Of The Art In DNA Repair: A Review", 2),
            "The State Of The Art In DNA Repair: A Review");
  // A dash starts a clause, the last word is capitalized, "vs." is a small word, and words
  // that start with a digit or hold capitals inside are kept.
  EXPECT_EQ(apply(L"the end of the line\u2014and of us", 1), "The End of the Line\u2014And of Us");
  EXPECT_EQ(apply(L"war vs. peace in the 1990s", 1), "War vs. Peace in the 1990s");
  // A sentence's period starts a clause as a colon does; an initial's or an abbreviation's
  // does not.
  EXPECT_EQ(apply(L"algorithm AS154. an algorithm for filtering", 1),
            "Algorithm AS154. An Algorithm for Filtering");
  EXPECT_EQ(apply(L"letters of J. a traveller to the U.S. and the world", 1),
            "Letters of J. a Traveller to the U.S. and the World");
  EXPECT_EQ(apply(L"an iPhone to fall back on", 1), "An iPhone to Fall Back On");
  // A word in single quotation marks is a word of the title, as one after an apostrophe
  // that stands for letters left out.
  EXPECT_EQ(apply(L"the 'ghost' in the tide tables", 1), "The 'Ghost' in the Tide Tables");
  EXPECT_EQ(apply(L"'tis the season of the \u2018neap\u2019 tide", 1),
            "'Tis the Season of the \u2018Neap\u2019 Tide");
  EXPECT_EQ(apply(L"the tide's turn and the sailors' tales", 1),
            "The Tide's Turn and the Sailors' Tales");
  // A title entered in sentence style keeps its proper nouns.
  EXPECT_EQ(apply(L"Rivers of Europe and the Alps", 2), "Rivers of Europe and the Alps");
  EXPECT_EQ(apply(L"as entered", 0), "as entered");
}

// Headline style lowers a preposition of any length inside a title, as it does "of"; one
// that starts or ends the title or a subtitle is capitalized.
TEST(FormatText, HeadlineStyleLowersLongPrepositions) {
  struct Case {
    const wchar_t* title;
    const char* expected;
  };
  const Case cases[] = {
      {L"what we talk about when we talk about tides",
       "What We Talk about When We Talk about Tides"},
      {L"rivers between two seas: about the deltas", "Rivers between Two Seas: About the Deltas"},
      {L"sediment transport through estuaries during floods",
       "Sediment Transport through Estuaries during Floods"},
      {L"currents under ice without wind", "Currents under Ice without Wind"},
      {L"a survey of methods, against all odds", "A Survey of Methods, against All Odds"},
      {L"what the tides are about", "What the Tides Are About"},
      {L"mars and beyond: a history of travel", "Mars and Beyond: A History of Travel"},
      {L"the sea and between\u2014a memoir", "The Sea and Between\u2014A Memoir"},
      // Words as often adjectives as prepositions keep their capital.
      {L"past climates near the poles", "Past Climates Near the Poles"},
  };
  for (const Case& c : cases) {
    CStyledString s(c.title);
    TextCase::ApplyTitleCapitalization(s, 1);
    EXPECT_EQ(OZ::Store::TextCodec::toUtf8(s.text), c.expected);
  }
}

// A title of a BibTeX file: its runs marked title-cased, those in braces protected ("^"
// under a character in `kept`). Sentence style lowers only the free words capitalized at
// their first letter; headline style keeps the protected letters too.
TEST(FormatText, SentenceStyleLowersOnlyWhatBracesLeaveFree) {
  struct Case {
    const wchar_t* title;
    const wchar_t* kept;
    const char* sentence;
    const char* headline;
  };
  const Case cases[] = {
      {L"The Poetics of Rivers in Europe", L"                        ^^^^^^",
       "The poetics of rivers in Europe", "The Poetics of Rivers in Europe"},
      {L"Lower-Dimensional Topology IV: 3-Manifolds", L"",
       "Lower-dimensional topology IV: 3-manifolds", "Lower-Dimensional Topology IV: 3-Manifolds"},
      {L"An Étude on études in iPhone Design", L"   ^      ^^^^^^",
       "An Étude on études in iPhone design", "An Étude on études in iPhone Design"},
      {L"rivers. Second Sentence? Third! Fourth — Fifth", L"",
       "Rivers. Second sentence? Third! Fourth — fifth",
       "Rivers. Second Sentence? Third! Fourth — Fifth"},
      {L"Rate: a Practical Approach to Spearman's Test", L"",
       "Rate: A practical approach to spearman's test",
       "Rate: A Practical Approach to Spearman's Test"},
      // An ordinal's period ends no sentence.
      {L"Tides of the 21st. Annual Meeting (3rd. ed.)", L"",
       "Tides of the 21st. annual meeting (3rd. ed.)",
       "Tides of the 21st. Annual Meeting (3rd. Ed.)"},
      // "et al." is Latin, lower case inside a title and at its end; its period ends no
      // sentence. "Al" alone is a name.
      {L"On the Currents of Vale Et Al. and Their Critics", L"                   ^^^^",
       "On the currents of Vale et al. and their critics",
       "On the Currents of Vale et al. and Their Critics"},
      {L"A Reply to Moss et al", L"", "A reply to moss et al", "A Reply to Moss et al"},
      // A letter alone is a name or a numeral, but the article; a month by its day or year
      // is a proper noun, "May" and "March" elsewhere words.
      {L"Tide Models in S: Part I of A Survey", L"", "Tide models in S: Part I of a survey",
       "Tide Models in S: Part I of a Survey"},
      {L"Tides May Turn in May 2001 (July 27, 2003): The March of Tides, 3 March", L"",
       "Tides may turn in May 2001 (July 27, 2003): The march of tides, 3 March",
       "Tides May Turn in May 2001 (July 27, 2003): The March of Tides, 3 March"},
      {L"Et Al. Reconsidered: Tides with Al Moss", L"", "Et al. reconsidered: Tides with al moss",
       "Et al. Reconsidered: Tides with Al Moss"},
  };
  for (const Case& c : cases) {
    CStyledString title;
    const std::wstring text = c.title, kept = c.kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
      CStyleRunElement run;
      run.length = 1;
      run.face = i < kept.size() && kept[i] == L'^' ? OZ::Store::StyleRun::kCaseProtected
                                                    : OZ::Store::StyleRun::kTitleCased;
      title.AddStyledText(&text[i], 1, run);
    }
    for (int code : {2, 1}) {
      CStyledString s = title;
      TextCase::ApplyTitleCapitalization(s, code);
      EXPECT_EQ(OZ::Store::TextCodec::toUtf8(s.text), code == 2 ? c.sentence : c.headline);
      // The marks never reach the output.
      for (int r = 0; r < s.runs.GetSize(); ++r)
        EXPECT_EQ(s.runs[r].face & OZ::Store::StyleRun::kCaseMarks, 0);
    }
  }
}

TEST(FormatTemplates, ItemsLinksAndPunctuation) {
  BibStyleRec style;
  const FormatRecord full = Record(0, {{F::kAuthor, L"Okafor, Chidi"},
                                       {F::kYear, L"2019"},
                                       {F::kTitle, L"Why tides?"},
                                       {F::kSecondaryTitle, L"Coastal Studies"},
                                       {F::kVolume, L"41"},
                                       {F::kPages, L"112-129"}});
  const FormatRecord sparse =
      Record(0, {{F::kTitle, L"Untitled notes"}, {F::kSecondaryTitle, L"Coastal Studies"}});
  const GroupList items = {Item(kAuthor, L"", L". "),
                           Item(kYear, L"(", L"). "),
                           Item(kTitle, L"", L". "),
                           Item(kSecondaryTitle, L"", L"", 2),
                           Item(kVolume, L" "),
                           Item(kPages, L", p.^pp. "),
                           Item(0, L"."),
                           Item(0, L" [linked]", L"", 0, true)};
  EXPECT_EQ(Render(style, items, full),
            "Chidi Okafor. (2019). Why tides? {i}Coastal Studies{/i} 41, pp. 112-129. [linked]");
  // Empty fields leave with their text; a linked literal after an empty field goes too.
  const GroupList tail = {Item(kTitle, L"", L". "), Item(kPages, L"p. "),
                          Item(0, L" [after pages]", L"", 0, true)};
  EXPECT_EQ(Render(style, tail, sparse), "Untitled notes. ");
  // Italic inside an italic item turns roman; other face bits add up.
  OZ::Store::RecordData styled;
  styled.setField(F::kTitle,
                  OZ::Store::StyledText(L"Life of Homo sapiens", {{8, L"", 0}, {12, L"", 2}}));
  const FormatRecord species(std::string("1:2"), styled, 1, L"Book");
  EXPECT_EQ(Render(style, {Item(kTitle, L"", L"", 2 | 1)}, species),
            "{b}{i}Life of {/b}{/i}{b}Homo sapiens{/b}");
  // The singular form for one page, the plural for a range; Cited Pages likewise.
  EXPECT_EQ(Render(style, {Item(Ovalith::FieldIDs::kCitedPages, L"p.^pp. ")}, full, L"5"), "p. 5");
  EXPECT_EQ(Render(style, {Item(Ovalith::FieldIDs::kCitedPages, L"p.^pp. ")}, full, L"5-7"),
            "pp. 5-7");
}

// Backquoted text is literal: a "^" in it is a character, not the singular/plural switch.
TEST(FormatTemplates, AQuotedCaretIsText) {
  BibStyleRec style;
  const FormatRecord record = Record(0, {{F::kTitle, L"Tides"}});
  struct Case {
    const wchar_t* prefix;  // template text, backquotes shown
    const char* one;        // with one cited page
    const char* more;       // with a range
  } cases[] = {
      {L"p.^pp. ", "p. 5", "pp. 5-7"},
      {L"`p.^pp.` ", "p.^pp. 5", "p.^pp. 5-7"},
      {L"`x^2` p.^pp. ", "x^2 p. 5", "x^2 pp. 5-7"},
      {L"p.^pp. `^` ", "p. ^ 5", "pp. ^ 5-7"},
      {L"`^", "^5", "^5-7"},  // an unclosed backquote quotes the rest
  };
  for (const Case& c : cases) {
    GroupRec item = Item(Ovalith::FieldIDs::kCitedPages, c.prefix);
    Ovalith::HideQuotes(item.prefix, item.prefixQuotes);
    EXPECT_EQ(Render(style, {item}, record, L"5"), c.one) << Shown(CStyledString(c.prefix));
    EXPECT_EQ(Render(style, {item}, record, L"5-7"), c.more) << Shown(CStyledString(c.prefix));
  }
}

// A report's number in digits takes the label that a code with letters carries in itself:
// "(Technical Report No. 99-02)", "(Technical report FRMP-22)"; the word the choice leaves
// out takes its space along.
TEST(FormatTemplates, AReportNumberInDigitsIsLabelled) {
  BibStyleRec style;
  const GroupList items = {Item(0, L"("), Item(kTypeOfWork), Item(kIsbn, L" ^No. "), Item(0, L")")};
  const struct {
    const wchar_t* number;
    const char* expected;
  } cases[] = {
      {L"99-02", "(Technical Report No. 99-02)"},
      {L"123", "(Technical Report No. 123)"},
      {L"2020-144", "(Technical Report No. 2020-144)"},
      {L"FRMP-22", "(Technical Report FRMP-22)"},
      {L"TR 7", "(Technical Report TR 7)"},
      {L"12a", "(Technical Report 12a)"},
      {L"", "(Technical Report)"},
  };
  for (const auto& c : cases) {
    const FormatRecord report = Record(
        7, {{F::kTitle, L"Tides"}, {F::kTypeOfWork, L"Technical Report"}, {F::kIsbn, c.number}});
    EXPECT_EQ(Render(style, items, report), c.expected) << Shown(CStyledString(c.number));
  }
}

// A U.S. patent's number is written as the patent office prints it, its digits in groups of
// three; another office's number, or one with letters, as entered.
TEST(FormatTemplates, AUSPatentsNumberIsGroupedAsTheOfficeWritesIt) {
  BibStyleRec style;
  const GroupList items = {Item(0, L"("), Item(kTypeOfWork), Item(kIsbn, L" No. "), Item(0, L")")};
  const struct {
    const wchar_t* kind;
    const wchar_t* number;
    const char* expected;
  } cases[] = {
      {L"U.S. patent", L"5668842", "(U.S. patent No. 5,668,842)"},
      {L"US Patent", L"10123456", "(US Patent No. 10,123,456)"},
      {L"United States patent", L"4123", "(United States patent No. 4,123)"},
      {L"U.S. patent request", L"123", "(U.S. patent request No. 123)"},
      {L"U.S. patent", L"D123456", "(U.S. patent No. D123456)"},
      {L"U.S. patent", L"5,668,842", "(U.S. patent No. 5,668,842)"},
      {L"European patent", L"1700367", "(European patent No. 1700367)"},
      {L"Patent", L"1234567", "(Patent No. 1234567)"},
      {L"Business patent", L"1234567", "(Business patent No. 1234567)"},
  };
  for (const auto& c : cases) {
    const FormatRecord patent =
        Record(Ovalith::LocalTypes::kPatent,
               {{F::kTitle, L"Tide gauge"}, {F::kTypeOfWork, c.kind}, {F::kIsbn, c.number}});
    EXPECT_EQ(Render(style, items, patent), c.expected) << Shown(CStyledString(c.number));
  }
  // A book's ISBN is no patent number.
  EXPECT_EQ(
      Render(style, {Item(kIsbn)},
             Record(1, {{F::kTitle, L"Tides"}, {F::kTypeOfWork, L"US"}, {F::kIsbn, L"1234567"}})),
      "1234567");
}

// An edition in numerals, a bare ordinal word in them too; one that names itself as written.
TEST(FormatTemplates, AnEditionIsWrittenAsTheManualsNumberIt) {
  BibStyleRec style;
  const struct {
    const wchar_t* edition;
    const char* expected;
  } cases[] = {
      {L"2", "2nd ed."},        {L"21", "21st ed."},         {L"Second", "2nd ed."},
      {L"twelfth", "12th ed."}, {L"Revised", "Revised ed."}, {L"Second edition", "Second edition"},
      {L"3rd ed.", "3rd ed."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Render(style, {Item(kEdition, L"", L" ed.")},
                     Record(1, {{F::kTitle, L"Tides"}, {F::kEdition, c.edition}})),
              c.expected)
        << Shown(CStyledString(c.edition));
}

TEST(FormatTemplates, AnonymousWorksAndSubstitutions) {
  const FormatRecord anonymous =
      Record(0, {{F::kYear, L"2020"}, {F::kTitle, L"Open data"}, {F::kSecondaryTitle, L"Notes"}});
  const GroupList items = {Item(kAuthor, L"", L". "), Item(kYear, L"", L". "),
                           Item(kTitle, L"", L".")};
  struct Case {
    std::int16_t format;
    const char* expected;
  };
  for (const Case& c :
       {Case{0, "2020. Open data."}, Case{1, "Open data. 2020. "},
        Case{2, "Notes. 2020. Open data."}, Case{3, "Anonymous. 2020. Open data."}}) {
    BibStyleRec style;
    style.anonymousWorks.authorFormat = c.format;
    EXPECT_EQ(Render(style, items, anonymous), c.expected) << c.format;
  }

  // Volume and pages missing: the DOI in the pages' place, when the style says so.
  BibStyleRec style;
  style.bibliography.fieldSubstitutions.volumePagesEnabled = true;
  style.bibliography.fieldSubstitutions.volumePagesGroups = {Item(kDoi, L", doi:")};
  const FormatRecord online = Record(0, {{F::kTitle, L"Early view"}, {F::kDoi, L"10.1/x"}});
  const GroupList article = {Item(kTitle), Item(kVolume, L", "), Item(kPages, L", "),
                             Item(0, L".")};
  EXPECT_EQ(Render(style, article, online), "Early view, doi:10.1/x.");
  const FormatRecord printed =
      Record(0, {{F::kTitle, L"Printed"}, {F::kVolume, L"4"}, {F::kDoi, L"10.1/x"}});
  EXPECT_EQ(Render(style, article, printed), "Printed, 4.");
  // The same person as editor and translator: one item in their place.
  style.bibliography.fieldSubstitutions.editorTranslatorEnabled = true;
  style.bibliography.fieldSubstitutions.editorTranslatorGroups = {
      Item(kEditor, L", edited and translated by ")};
  const FormatRecord book = Record(1, {{F::kTitle, L"The river"},
                                       {F::kSubsidiaryAuthor, L"Leroy, Claire"},
                                       {F::kTertiaryAuthor, L"Leroy, Claire"}});
  EXPECT_EQ(Render(style, {Item(kTitle), Item(kEditor, L", ed. "), Item(kTranslator, L", trans. ")},
                   book),
            "The river, edited and translated by Claire Leroy");
}

TEST(FormatCitations, RangesWrappingAndAbbreviatedCitations) {
  BibStyleRec style;
  style.citation.citationSeparator = CStyledString(L",");
  style.citation.templates[31] = {31, {Item(Ovalith::FieldIDs::kBibliographyNumber, L"[", L"]")}};
  auto session = std::make_shared<FormatSession>(std::make_shared<CompiledStyle>(L"t", style));
  std::vector<FormatRecord> records;
  for (int i = 0; i < 6; ++i)
    records.push_back(
        Record(0, {{F::kAuthor, L"Author" + std::to_wstring(i) + L", A"}, {F::kYear, L"2000"}},
               "1:" + std::to_string(i + 1)));
  for (const FormatRecord& r : records)
    session->Add(&r);
  Bibliography bibliography(*session);
  bibliography.Arrange(1, false);
  CitationFormatter citations(*session);
  CitationRequest group;
  for (int i : {1, 2, 3, 5, 6})
    group.cites.push_back({"1:" + std::to_string(i), L"", L"", L""});
  EXPECT_EQ(Shown(citations.Render(group)), "[1\u20133,5,6]");

  // Works of one author in one citation: the name once, then the years.
  BibStyleRec ad;
  ad.citation.templates[31] = {31, {Item(kAuthor, L"(", L", "), Item(kYear, L"", L")")}};
  ad.citation.authorFormat.initialsFormat = 5;
  ad.citation.abbreviatedCitationMode = 2;
  ad.citation.ambiguousLetterFormat = 0x41;
  FormatSession s2(std::make_shared<CompiledStyle>(L"t", ad));
  const FormatRecord a = Record(0, {{F::kAuthor, L"Smith, J"}, {F::kYear, L"2000"}}, "1:1");
  const FormatRecord b = Record(0, {{F::kAuthor, L"Smith, J"}, {F::kYear, L"2005"}}, "1:2");
  const FormatRecord c = Record(0, {{F::kAuthor, L"Smith, J"}, {F::kYear, L"2005"}}, "1:3");
  for (const FormatRecord* r : {&a, &b, &c})
    s2.Add(r);
  Bibliography bib2(s2);
  bib2.Arrange(1, false);
  Disambiguation(s2).Resolve(bib2.Ordered());
  CitationFormatter cite2(s2);
  CitationRequest g2;
  for (const char* key : {"1:1", "1:2", "1:3"})
    g2.cites.push_back({key, L"", L"see ", L""});
  EXPECT_EQ(Shown(cite2.Render(g2)), "(see Smith, 2000, see 2005a, see 2005b)");
}

// References first cited together share one number and one entry; a reference cited
// before keeps its own. The letters, their form and how citations join them to the number.
TEST(FormatCitations, GroupedReferencesShareANumberAndAnEntry) {
  struct Case {
    bool letters;
    std::int32_t letterStyle;
    std::int32_t letterNumberFormat;
    const char* citations;
    const char* bibliography;
  };
  const std::vector<Case> cases = {
      {false, 0, 2, "[1]|[1,2]|[2,3]|[1]", "1. Ames.|2. Baker; Cole; Dunn.|3. Ekwueme.|"},
      {true, 0, 2, "[1]|[1,2]|[2,3]|[1]", "1. Ames.|2. (a)Baker; (b)Cole; (c)Dunn.|3. Ekwueme.|"},
      {true, 1, 0, "[1]|[1,2A,2B,2C]|[2B,3]|[1]",
       "1. Ames.|2. (A)Baker; (B)Cole; (C)Dunn.|3. Ekwueme.|"},
      {true, 0, 1, "[1]|[1,2(a),2(b),2(c)]|[2(b),3]|[1]",
       "1. Ames.|2. (a)Baker; (b)Cole; (c)Dunn.|3. Ekwueme.|"},
      {true, 0, 3, "[1]|[1,2.a,2.b,2.c]|[2.b,3]|[1]",
       "1. Ames.|2. (a)Baker; (b)Cole; (c)Dunn.|3. Ekwueme.|"},
  };
  const std::vector<FormatRecord> records = {
      Record(0, {{F::kAuthor, L"Ames, A"}}, "1:1"), Record(0, {{F::kAuthor, L"Baker, B"}}, "1:2"),
      Record(0, {{F::kAuthor, L"Cole, C"}}, "1:3"), Record(0, {{F::kAuthor, L"Dunn, D"}}, "1:4"),
      Record(0, {{F::kAuthor, L"Ekwueme, E"}}, "1:5")};
  // Ames alone; Ames again with three new ones (Ames keeps its number); then Cole with
  // Ekwueme, who was not cited together with the others; Ames again.
  std::vector<CitationRequest> groups(4);
  groups[0].cites.push_back({"1:1", L"", L"", L""});
  for (const char* key : {"1:1", "1:2", "1:3", "1:4"})
    groups[1].cites.push_back({key, L"", L"", L""});
  for (const char* key : {"1:3", "1:5"})
    groups[2].cites.push_back({key, L"", L"", L""});
  groups[3].cites.push_back({"1:1", L"", L"", L""});
  for (const Case& c : cases) {
    BibStyleRec style;
    style.citation.citationSeparator = CStyledString(L",");
    style.citation.numberRanges.useNumberRanges = true;
    style.citation.templates[31] = {31, {Item(Ovalith::FieldIDs::kBibliographyNumber, L"[", L"]")}};
    Ovalith::GroupedRefsRec& g = style.citation.groupedRefs;
    g.useGroupedRefs = true;
    g.groupSeparator = CStyledString(L"; ");
    g.useLetters = c.letters;
    g.letterStyle = c.letterStyle;
    g.letterNumberFormat = c.letterNumberFormat;
    g.letterPrefix = CStyledString(L"(");
    g.letterSuffix = CStyledString(L")");
    style.bibliography.startWith = {Item(Ovalith::FieldIDs::kBibliographyNumber, L"", L". ")};
    style.bibliography.templates[31] = {31, {Item(kAuthor, L"", L".")}};
    style.bibliography.authorFormat.initialsFormat = 5;
    style.bibliography.sort.sortMode = 2;
    FormatSession session(std::make_shared<CompiledStyle>(L"t", style));
    for (const FormatRecord& r : records)
      session.Add(&r);
    Bibliography bibliography(session);
    bibliography.GroupCitedTogether(groups);
    bibliography.Arrange(1, false);
    CitationFormatter citations(session);
    std::string cited;
    for (const CitationRequest& group : groups)
      cited += Shown(citations.Render(group)) + "|";
    std::string entries;
    for (const FormattedItem& item : bibliography.Render())
      entries += Shown(item.text) + "|";
    EXPECT_EQ(cited, std::string(c.citations) + "|") << c.letterNumberFormat;
    EXPECT_EQ(entries, c.bibliography) << c.letterNumberFormat;
  }
}

TEST(FormatTemplates, ConditionsAndTheItemsOwnCapitalization) {
  BibStyleRec style;
  style.bibliography.titleCapitalization = 1;  // headline style, unless an item says otherwise
  const auto condition = Ovalith::TextStyle::kCondition;
  const auto conditionEmpty = Ovalith::TextStyle::kConditionEmpty;
  const auto caseOf = [](int c) {
    return static_cast<std::int16_t>(c << Ovalith::TextStyle::kCaseShift);
  };
  const FormatRecord online = Record(0, {{F::kTitle, L"tides of the north"},
                                         {F::kSecondaryTitle, L"Coastal Studies"},
                                         {F::kUrl, L"https://example.org/t"},
                                         {F::kVolume, L"2"},
                                         {F::kNumberOfVolumes, L"3"}});
  const FormatRecord printed = Record(0, {{F::kTitle, L"tides of the north"},
                                          {F::kSecondaryTitle, L"Coastal Studies"},
                                          {F::kNumberOfVolumes, L"3"},
                                          {F::kTypeOfWork, L"technical report"}});
  struct Case {
    const char* what;
    GroupList items;
    const FormatRecord* record;
    const char* expected;
  };
  const Case cases[] = {
      {"a word only with a URL",
       {Item(kSecondaryTitle), Item(kUrl, L"", L"", condition),
        Item(0, L" [Internet]", L"", 0, true), Item(0, L".")},
       &online,
       "Coastal Studies [Internet]."},
      {"and none without",
       {Item(kSecondaryTitle), Item(kUrl, L"", L"", condition),
        Item(0, L" [Internet]", L"", 0, true), Item(0, L".")},
       &printed,
       "Coastal Studies."},
      {"the count of volumes only when no volume is named",
       {Item(kVolume, L"Vol. "), Item(kVolume, L"", L"", conditionEmpty),
        Item(kNumberOfVolumes, L"Vols. 1\u2013", L"", 0, true), Item(0, L".")},
       &online,
       "Vol. 2."},
      {"and when none is",
       {Item(kVolume, L"Vol. "), Item(kVolume, L"", L"", conditionEmpty),
        Item(kNumberOfVolumes, L"Vols. 1\u2013", L"", 0, true), Item(0, L".")},
       &printed,
       "Vols. 1\u20133."},
      {"an item after the condition's links prints whatever it says",
       {Item(kUrl, L"", L"", conditionEmpty), Item(0, L"[print]", L"", 0, true),
        Item(kSecondaryTitle, L" ")},
       &online,
       "Coastal Studies"},
      {"a title in the style's capitalization", {Item(kTitle)}, &online, "Tides of the North"},
      {"as entered", {Item(kTitle, L"", L"", caseOf(1))}, &online, "tides of the north"},
      {"in headline style", {Item(kTypeOfWork, L"", L"", caseOf(2))}, &printed, "Technical Report"},
      {"in sentence style, a short title in headline style too",
       {Item(kSecondaryTitle, L"", L"", static_cast<std::int16_t>(caseOf(3) | 2))},
       &online,
       "{i}Coastal studies{/i}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Render(style, c.items, *c.record), c.expected) << c.what;
}

// A journal's issue is dated by its month: the day of a record's date (PubMed's "2020 Feb 3",
// the day it went online) is left out of an article, kept in a newspaper's; the medical
// styles write the date as the record gives it. The months of an issue are named as the style
// names one: in full, or abbreviated in the medical form.
TEST(FormatTemplates, AJournalArticlesDateIsItsIssuesMonth) {
  BibStyleRec style;
  BibStyleRec medical;
  medical.bibliography.authorFormat.firstAuthorFormat = 2;
  struct Case {
    std::int16_t type;
    const wchar_t* date;
    const BibStyleRec* style;
    const char* expected;
  };
  const Case cases[] = {
      {0, L"Mar", &style, "March"},
      {0, L"Feb 3", &style, "February"},
      {0, L"2019-03-12", &style, "March"},
      {0, L"sept.", &style, "September"},
      {0, L"Jul-Sep", &style, "July\u2013September"},
      {0, L"Jan.-March", &style, "January\u2013March"},
      {0, L"January/February", &style, "January/February"},
      {0, L"Spring", &style, "Spring"},
      {12, L"2019-03-12", &style, "March 12"},
      {12, L"January--March", &style, "January\u2013March"},
      {0, L"Feb 3", &medical, "Feb 3"},
      {0, L"Jan.-March", &medical, "Jan-Mar"},
      {0, L"January--March", &medical, "Jan-Mar"},
      {0, L"Jul-Sep", &medical, "Jul-Sep"},
      {0, L"Spring", &medical, "Spring"},
  };
  for (const Case& c : cases) {
    const FormatRecord record = Record(c.type, {{F::kDate, c.date}});
    EXPECT_EQ(Render(*c.style, {Item(kDate)}, record), c.expected)
        << OZ::Store::TextCodec::toUtf8(c.date);
  }
}

// A month alone is joined to its year without a comma, a day with one: "March 2001",
// "March 2, 2001", "Spring 2001"; an access date too.
TEST(FormatTemplates, AMonthWithoutItsDayTakesNoCommaBeforeTheYear) {
  BibStyleRec style;
  struct Case {
    std::int32_t field;
    const wchar_t* date;
    const char* expected;
  };
  const Case cases[] = {
      {kDate, L"2001-03", "March 2001."},
      {kDate, L"2001-03-02", "March 2, 2001."},
      {kDate, L"Spring", "Spring 2001."},
      {kAccessDate, L"2005-03", "March 2005."},
      {kAccessDate, L"2005-03-02", "March 2, 2005."},
  };
  for (const Case& c : cases) {
    const FormatRecord record =
        Record(12, {{c.field == kDate ? F::kDate : F::kAccessDate, c.date}, {F::kYear, L"2001"}});
    const GroupList items = c.field == kDate
                                ? GroupList{Item(kDate, L"", L", "), Item(kYear, L"", L".")}
                                : GroupList{Item(kAccessDate, L"", L".")};
    EXPECT_EQ(Render(style, items, record), c.expected) << OZ::Store::TextCodec::toUtf8(c.date);
  }
}

TEST(FormatBibliography, UndatedWorksPlacedAndLetteredAsTheStyleSays) {
  const FormatRecord dated = Record(
      0, {{F::kAuthor, L"Castro, Carla"}, {F::kYear, L"2014"}, {F::kTitle, L"Lagoon"}}, "1:1");
  const FormatRecord first =
      Record(0, {{F::kAuthor, L"Castro, Carla"}, {F::kTitle, L"Brackish marshes"}}, "1:2");
  const FormatRecord second =
      Record(0, {{F::kAuthor, L"Castro, Carla"}, {F::kTitle, L"Estuarine fronts"}}, "1:3");
  struct Case {
    bool undatedLast;
    std::int32_t letterForm;
    const char* expected;
  };
  for (const Case& c :
       {Case{false, 0, "n.d.-a|n.d.-b|2014|"}, Case{true, 1, "2014|n.d.a|n.d.b|"}}) {
    BibStyleRec style;
    style.citation.templates[31] = {31, {Item(kAuthor, L"(", L" "), Item(kYear, L"", L")")}};
    style.citation.ambiguousLetterFormat = 0x41;
    style.citation.undatedLetterForm = c.letterForm;
    style.bibliography.templates[31] = {31, {Item(kYear)}};
    std::vector<std::int32_t> keys = {kAuthor, kYear, kTitle};
    if (c.undatedLast) keys.insert(keys.begin() + 1, kSortUndatedLast);
    for (std::int32_t key : keys)
      style.bibliography.sort.fields
          .keys[static_cast<std::size_t>(style.bibliography.sort.fields.count++)] = {key, 0};
    FormatSession session(std::make_shared<CompiledStyle>(L"t", style));
    for (const FormatRecord* r : {&dated, &first, &second})
      session.Add(r);
    Bibliography bibliography(session);
    bibliography.Arrange(1, false);
    Disambiguation(session).Resolve(bibliography.Ordered());
    std::string years;
    for (const FormattedItem& item : bibliography.Render())
      years += Shown(item.text) + "|";
    EXPECT_EQ(years, c.expected) << c.undatedLast;
  }
}

// A year written again after a date (a web page's "October 27, 2004") is the date's: the
// letter stays with the first.
TEST(FormatBibliography, AYearsLetterIsWrittenOnceInAnEntry) {
  const FormatRecord first = Record(
      0, {{F::kAuthor, L"Castro, Carla"}, {F::kYear, L"2014"}, {F::kTitle, L"Lagoon"}}, "1:1");
  const FormatRecord second = Record(
      0, {{F::kAuthor, L"Castro, Carla"}, {F::kYear, L"2014"}, {F::kTitle, L"Marsh"}}, "1:2");
  BibStyleRec style;
  style.citation.templates[31] = {31, {Item(kAuthor, L"(", L" "), Item(kYear, L"", L")")}};
  style.citation.ambiguousLetterFormat = 0x41;
  style.bibliography.templates[31] = {31, {Item(kYear, L"", L". "), Item(kYear)}};
  for (std::int32_t key : {kAuthor, kYear, kTitle})
    style.bibliography.sort.fields
        .keys[static_cast<std::size_t>(style.bibliography.sort.fields.count++)] = {key, 0};
  FormatSession session(std::make_shared<CompiledStyle>(L"t", style));
  for (const FormatRecord* r : {&first, &second})
    session.Add(r);
  Bibliography bibliography(session);
  bibliography.Arrange(1, false);
  Disambiguation(session).Resolve(bibliography.Ordered());
  std::string entries;
  for (const FormattedItem& item : bibliography.Render())
    entries += Shown(item.text) + "|";
  EXPECT_EQ(entries, "2014a. 2014|2014b. 2014|");
}

// A style that writes initials sorts by them, so that one author spelled two ways ("Vale,
// Rosa" and "Vale, R.") is ordered by the coauthors; a style of full names by the names.
TEST(FormatBibliography, AStyleSortsNamesAsItWritesThem) {
  Ovalith::StyleSortRec sort;
  sort.fields.count = 1;
  sort.fields.keys[0] = {kAuthor, 0};
  const FormatRecord spelled = Record(0, {{F::kAuthor, L"Vale, Rosa\rOkafor, Chidi"}});
  const FormatRecord initials = Record(0, {{F::kAuthor, L"Vale, R.\rAdeyemi, Tunde"}});
  BibStyleRec initialsStyle;
  initialsStyle.bibliography.authorFormat.initialsFormat = 1;
  EXPECT_EQ(ReferenceSorter(initialsStyle, sort).KeyText(spelled, kAuthor), L"Vale R\nOkafor C");
  EXPECT_EQ(ReferenceSorter(initialsStyle, sort).KeyText(initials, kAuthor), L"Vale R\nAdeyemi T");
  BibStyleRec fullNames;
  EXPECT_EQ(ReferenceSorter(fullNames, sort).KeyText(spelled, kAuthor), L"Vale Rosa\nOkafor Chidi");
  EXPECT_EQ(ReferenceSorter(fullNames, sort).KeyText(initials, kAuthor), L"Vale R\nAdeyemi Tunde");
}

TEST(FormatWordLists, TitlesKeepTheCaseListsWordsAndSortingSkipsTheStopWords) {
  pf::test::TempDir dir("format-wordlists");
  pf::test::ScopedEnv env("XDG_DATA_HOME", dir.path().c_str());
  // Titles written in title case by the convention, which a sentence-case style lowers.
  auto apply = [](const wchar_t* title, int code) {
    CStyledString s;
    CStyleRunElement run;
    run.length = static_cast<std::int32_t>(std::wcslen(title));
    run.face = OZ::Store::StyleRun::kTitleCased;
    s.AddStyledText(title, run.length, run);
    TextCase::ApplyTitleCapitalization(s, code);
    return OZ::Store::TextCodec::toUtf8(s.text);
  };
  // Without the user's words a proper noun is lowered; listed, it keeps its capital.
  EXPECT_EQ(apply(L"The Darwin Effect On Finches Of The UK", 2),
            "The darwin effect on finches of the UK");
  OZ::Store::WordLists lists = OZ::Store::WordLists::defaults();
  lists.caseWords.push_back(L"Darwin");
  lists.caseWords.push_back(L"pH");
  ASSERT_TRUE(OZ::Store::WordListStore::replace(lists).isOk());
  EXPECT_EQ(apply(L"The Darwin Effect On Finches Of The UK", 2),
            "The Darwin effect on finches of the UK");
  EXPECT_EQ(apply(L"soil ph and darwin's worms", 1), "Soil pH and Darwin's Worms");

  // Sorting skips a leading word of a stop list, in titles and in corporate authors.
  BibStyleRec style;
  Ovalith::StyleSortRec sort;
  sort.fields.count = 1;
  sort.fields.keys[0] = {kTitle, 0};
  const FormatRecord theTitle = Record(0, {{F::kTitle, L"The Zebra Mussel"}});
  const FormatRecord lesTitle = Record(0, {{F::kTitle, L"Les Zones humides"}});
  EXPECT_EQ(ReferenceSorter(style, sort).KeyText(theTitle, kTitle), L"Zebra Mussel");
  EXPECT_EQ(ReferenceSorter(style, sort).KeyText(lesTitle, kTitle), L"Les Zones humides");
  lists.titleStops = {L"Les"};
  lists.authorStops = {L"Institute"};
  ASSERT_TRUE(OZ::Store::WordListStore::replace(lists).isOk());
  EXPECT_EQ(ReferenceSorter(style, sort).KeyText(lesTitle, kTitle), L"Zones humides");
  EXPECT_EQ(ReferenceSorter(style, sort).KeyText(theTitle, kTitle), L"The Zebra Mussel");
  const FormatRecord corporate = Record(0, {{F::kAuthor, L"Institute of Lake Studies,"}});
  EXPECT_EQ(ReferenceSorter(style, sort).KeyText(corporate, kAuthor).rfind(L"of Lake Studies", 0),
            0u);
  // The lists were kept in the user's folder, where another run reads them.
  std::ifstream file(dir.path() / "Refloom" / "Word Lists.txt");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(OZ::Store::WordLists::parse(text.str()), lists);
}
