// Terms gathered from a real library's references, their selection and order, and the
// steps that write them: the DoNext tables, the heading, the numbering and the requests
// the engine formats each term's references by.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/content/SubjectBib/IncrementalSubjectBibliography.h"
#include "app/content/tests/SubjectBibFixture.h"
#include "pf/test/Command.h"

namespace {

using sbtest::F;
using sbtest::RecordingFacilitator;
using sbtest::SubjectBibTest;
using V = std::vector<std::wstring>;
using S = std::vector<std::string>;

class SubjectBibStepsTest : public SubjectBibTest {};

// Stops after a number of references.
class CancelAfter : public SubjectBibProgress {
 public:
  explicit CancelAfter(int n) : left(n) {}
  void beginProgress(std::int64_t maximum) override { max = maximum; }
  bool incrementProgress() override { return --left > 0; }
  void endProgress() override { ended = true; }
  int left;
  std::int64_t max = -1;
  bool ended = false;
};

TEST_F(SubjectBibStepsTest, EntriesMergeIntoTermsWithTheKeysOfTheirReferences) {
  add({{F::kTitle, L"One"}, {F::kKeywords, L"--alpha\rbeta\rbeta"}});
  add({{F::kTitle, L"Two"}, {F::kKeywords, L"alpha\r  (1999)  \r..."}});
  add({{F::kTitle, L"Three"}, {F::kKeywords, L"42\r7\r100"}});
  gather();
  // Numbers by value, then the other terms by their capitals; each reference counted once.
  EXPECT_EQ(sbtest::SubjectBibTest::shown(),
            (V{L"7 (1)", L"42 (1)", L"100 (1)", L"1999) (1)", L"alpha (2)", L"beta (1)"}));

  // Without splitting, a field's entries are one term, its line breaks as "; ".
  c().m_othersSeparate = false;
  gather();
  EXPECT_EQ(shown(), (V{L"42; 7; 100 (1)", L"alpha; beta; beta (1)", L"alpha (1999); ... (1)"}));

  // A second field of the same reference adds nothing to a term it already has; names go
  // one by one as "Family, Given", a body's name loses its comma.
  c().m_othersSeparate = true;
  c().m_fields = {F::kAuthor, F::kKeywords};
  add({{F::kAuthor, L"Jane Doe\rWorld Health Organization,"}, {F::kKeywords, L"Doe, Jane"}});
  gather();
  const V all = shown();
  EXPECT_NE(std::find(all.begin(), all.end(), L"Doe, Jane (1)"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), L"World Health Organization (1)"), all.end());

  // The reference type by its name.
  c().m_fields = {F::kType};
  gather();
  EXPECT_EQ(shown(), (V{L"Journal Article (4)"}));
}

TEST_F(SubjectBibStepsTest, ACancelKeepsWhatWasGatheredAndTogglingReversesTheOrder) {
  add({{F::kKeywords, L"tides\rdunes\rsalt"}});
  add({{F::kKeywords, L"tides\rcliffs"}});
  add({{F::kKeywords, L"tides\rdunes"}});
  CancelAfter progress(1);
  gather(&progress);
  EXPECT_EQ(progress.max, 3);
  EXPECT_TRUE(progress.ended);
  EXPECT_EQ(shown(), (V{L"dunes (1)", L"salt (1)", L"tides (1)"}));

  gather();
  EXPECT_EQ(shown(), (V{L"cliffs (1)", L"dunes (2)", L"salt (1)", L"tides (3)"}));
  c().ToggleSortTerms(1);
  EXPECT_EQ(shown().back(), L"tides (3)");
  c().ToggleSortTerms(1);
  EXPECT_EQ(shown().front(), L"tides (3)");
  c().ToggleSortTerms(1);
  EXPECT_EQ(shown().back(), L"tides (3)");
  c().ToggleSortTerms(0);
  EXPECT_EQ(shown().front(), L"cliffs (1)");
  c().ToggleSortTerms(0);
  EXPECT_EQ(shown().front(), L"tides (3)");

  // Exactly the terms picked are selected.
  c().ToggleSortTerms(0);
  c().SelectTerms({0, 2});
  std::vector<bool> picked;
  for (const auto& t : *c().m_terms)
    picked.push_back(t->selected);
  EXPECT_EQ(picked, (std::vector<bool>{true, false, true, false}));
}

TEST_F(SubjectBibStepsTest, DoNextTables) {
  add({{F::kKeywords, L"tides\rdunes"}});
  add({{F::kKeywords, L"tides\rdunes"}});
  add({{F::kKeywords, L"tides"}});
  gather();
  struct Case {
    const char* what;
    std::function<void(SubjectBibController&)> set;
    S calls;
  };
  const std::string margins = "margins 1440 1440 1440 1440";
  const Case cases[] = {
      {"defaults: bold prefix, term and suffix, the count plain after a tab",
       [](SubjectBibController&) {},
       {"init", margins, "text [1]~dunes[0]>(2)[1]~~", "list 2 @1", "text [1]~tides[0]>(3)[1]~~",
        "list 3 @1"}},
      {"numbering runs on without recycling",
       [](SubjectBibController& s) {
         s.m_recycleNumbering = false;
         s.m_startingNumber = 5;
       },
       {"init", margins, "text [1]~dunes[0]>(2)[1]~~", "list 2 @5", "text [1]~tides[0]>(3)[1]~~",
        "list 3 @7"}},
      {"headings only",
       [](SubjectBibController& s) { s.m_termsOnly = true; },
       {"init", margins, "text [1]~dunes[0]>(2)[1]~~", "text [1]~tides[0]>(3)[1]~~"}},
      {"^t is a tab, ^T is text; capitals, no count, styles of their own",
       [](SubjectBibController& s) {
         s.m_termsOnly = true;
         s.m_termsPrefix = L"^t^T";
         s.m_termsSuffix = L"^l";
         s.m_termCounts = false;
         s.m_termsUpperCase = true;
         s.m_termsBold = false;
         s.m_termsItalic = true;
       },
       {"init", margins, "text [2]>^TDUNES~", "text [2]>^TTIDES~"}},
      {"by record count, most first",
       [](SubjectBibController& s) {
         s.m_termsOnly = true;
         s.m_termsNumeric = true;
         s.m_termsAscending = false;
         s.m_termCountsBold = true;
         s.m_termCountsUnderline = true;
       },
       {"init", margins, "text [1]~tides[0]>[5](3)[1]~~", "text [1]~dunes[0]>[5](2)[1]~~"}},
  };
  for (const Case& k : cases) {
    c().ResetDefaults();
    k.set(c());
    RecordingFacilitator out;
    selectAll();
    IncrementalSubjectBibliography steps;
    int n = 0;
    while (steps.DoNext(&out))
      ASSERT_LT(++n, 10) << k.what;
    EXPECT_EQ(n, 2) << k.what;
    EXPECT_EQ(out.calls, k.calls) << k.what;
    EXPECT_EQ(c().GetOutputStyle(), c().outputStyleName()) << "the end step puts the name back";
  }

  // Nothing selected: the first step is the end; nothing is begun and no file is written.
  c().ResetDefaults();
  c().SelectTerms({});
  std::filesystem::remove(SubjectBibController::LayoutStyleFile());
  RecordingFacilitator none;
  IncrementalSubjectBibliography empty;
  EXPECT_FALSE(empty.DoNext(&none));
  EXPECT_TRUE(none.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(SubjectBibController::LayoutStyleFile()));
}

TEST_F(SubjectBibStepsTest, ALayoutThatCannotBeWrittenStopsTheOutputAndTheNameStaysTheStyles) {
  add({{F::kKeywords, L"tides"}});
  gather();
  selectAll();
  // A folder where the layout's file goes: it cannot be written.
  std::filesystem::remove(SubjectBibController::LayoutStyleFile());
  std::filesystem::create_directories(SubjectBibController::LayoutStyleFile() / "in the way");
  RecordingFacilitator out;
  {
    IncrementalSubjectBibliography steps;
    EXPECT_THROW(steps.DoNext(&out), std::runtime_error);
  }
  EXPECT_EQ(c().outputStyleName(), L"Author-Date");
  EXPECT_EQ(c().GetOutputStyle(), L"Author-Date");
  std::filesystem::remove_all(SubjectBibController::LayoutStyleFile());
}

TEST_F(SubjectBibStepsTest, TheRecordNumbersFollowTheTermOnItsLineOrTheNext) {
  const std::string one = add({{F::kKeywords, L"tides"}});
  const std::string two = add({{F::kKeywords, L"tides"}});
  gather();
  selectAll();
  auto number = [](const std::string& key) { return key.substr(key.find(':') + 1); };
  const std::string ids = number(one) + ", " + number(two);
  for (bool sameLine : {true, false}) {
    c().m_termsOnly = true;
    c().m_listOfRecords = true;
    c().m_recsSameLine = sameLine;
    c().m_recIDsItalic = true;
    RecordingFacilitator out;
    IncrementalSubjectBibliography steps;
    while (steps.DoNext(&out)) {
    }
    ASSERT_EQ(out.calls.size(), 3u);
    EXPECT_EQ(out.calls[2],
              "text [1]~tides[0]>(2)" + std::string(sameLine ? ">" : "~") + "[2]" + ids + "[1]~~");
  }
}

TEST_F(SubjectBibStepsTest, EachTermsReferencesAreFormattedInTheLayoutFromTheRunningNumber) {
  add({{F::kAuthor, L"Okafor, Chidi"},
       {F::kYear, L"2019"},
       {F::kTitle, L"Tide pools"},
       {F::kKeywords, L"tides\rdunes"}});
  add({{F::kAuthor, L"Haddad, Lina"},
       {F::kYear, L"2021"},
       {F::kTitle, L"Shifting dunes"},
       {F::kKeywords, L"dunes"}});
  gather();
  selectAll();
  c().SetOutputStyle(L"Numbered", false);
  c().m_recycleNumbering = false;
  RecordingFacilitator out;
  out.format = true;
  IncrementalSubjectBibliography steps;
  while (steps.DoNext(&out)) {
  }
  // During the output the layout's file is what formats, and the name stays the style's.
  ASSERT_EQ(out.calls.size(), 8u) << testing::PrintToString(out.calls);
  EXPECT_EQ(out.calls[3], "list 2 @1");
  EXPECT_EQ(out.calls[6], "list 1 @3");
  // The dunes' two references numbered 1 and 2, each its own paragraph, and the tides' one 3.
  EXPECT_NE(out.calls[4].find("[1]>C. Okafor"), std::string::npos) << out.calls[4];
  EXPECT_NE(out.calls[4].find("[2]>L. Haddad"), std::string::npos) << out.calls[4];
  EXPECT_EQ(std::count(out.calls[4].begin(), out.calls[4].end(), '|'), 2) << out.calls[4];
  EXPECT_EQ(std::count(out.calls[4].begin(), out.calls[4].end(), '~'), 2) << out.calls[4];
  EXPECT_NE(out.calls[7].find("[3]>C. Okafor"), std::string::npos) << out.calls[7];
  EXPECT_EQ(c().GetOutputStyle(), L"Numbered");
  EXPECT_EQ(c().outputStyleName(), L"Numbered");
}

// One reference under three terms: alone under "coasts", second after another author's
// work under "dunes", and under "tides" after a work of its author and year (each other
// reference comes first by its author, its title and the order of entry). It reads the
// same under each but where the style numbers the entries of a term, tells works of one
// author and year apart by a letter, or writes a repeated author as a dash.
TEST_F(SubjectBibStepsTest, AReferenceUnderSeveralTermsReadsAsItsPlaceInEachAsks) {
  add({{F::kAuthor, L"Okafor, Chidi"},
       {F::kYear, L"2019"},
       {F::kTitle, L"Salt marshes"},
       {F::kSecondaryTitle, L"Journal of Coastal Studies"},
       {F::kKeywords, L"tides"}});
  add({{F::kAuthor, L"Haddad, Lina"},
       {F::kYear, L"2021"},
       {F::kTitle, L"Shifting dunes"},
       {F::kSecondaryTitle, L"Dune Letters"},
       {F::kKeywords, L"dunes"}});
  add({{F::kAuthor, L"Okafor, Chidi"},
       {F::kYear, L"2019"},
       {F::kTitle, L"Tide pools of the outer coast"},
       {F::kSecondaryTitle, L"Journal of Coastal Studies"},
       {F::kKeywords, L"coasts\rdunes\rtides"}});
  gather();
  selectAll();
  struct Case {
    const wchar_t* style;
    bool sameAfterAnother;  // under "dunes" as under "coasts"
    bool sameAfterItsOwn;   // under "tides" as under "coasts"
  };
  const Case cases[] = {
      {L"Annotated", true, false},
      {L"APA 7th", true, false},
      {L"Author-Date", true, false},
      {L"Chicago 17th Author-Date", true, false},
      {L"Chicago 17th Footnote", true, false},
      {L"MHRA 3rd", true, true},
      {L"Numbered", false, false},
      {L"Show All Fields", true, true},
      {L"Turabian 9th Bibliography", true, true},
      {L"Vancouver", false, false},
  };
  for (const Case& k : cases) {
    const std::string style(k.style, k.style + std::wcslen(k.style));
    c().SetOutputStyle(k.style, false);
    RecordingFacilitator out;
    out.format = true;
    IncrementalSubjectBibliography steps;
    while (steps.DoNext(&out)) {
    }
    // The terms in order, each a heading, its list and its references' text.
    ASSERT_EQ(out.calls.size(), 11u) << style << testing::PrintToString(out.calls);
    std::vector<std::string> entries;
    for (const std::size_t at : {4u, 7u, 10u}) {
      std::string entry;
      for (std::size_t from = 0, to = 0; from < out.calls[at].size(); from = to + 1) {
        to = std::min(out.calls[at].find('|', from), out.calls[at].size());
        const std::string piece = out.calls[at].substr(from, to - from);
        std::string lower(piece);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (lower.find("tide pools") != std::string::npos) entry = piece;
      }
      ASSERT_FALSE(entry.empty()) << style << ": " << out.calls[at];
      entries.push_back(entry);
    }
    EXPECT_EQ(entries[1] == entries[0], k.sameAfterAnother) << style << "\n"
                                                            << entries[0] << "\n"
                                                            << entries[1];
    EXPECT_EQ(entries[2] == entries[0], k.sameAfterItsOwn) << style << "\n"
                                                           << entries[0] << "\n"
                                                           << entries[2];
  }
}

TEST_F(SubjectBibStepsTest, TheFormatRequestNamesTheStyleWithItsEntitiesAndTheStartNumber) {
  const std::string request = MakeFormatSpec(L"/home/a&b/<Styles>/Sub\tject.ozs", 42);
  EXPECT_EQ(request,
            "<format_reflist><style>/home/a&amp;b/&lt;Styles&gt;/Sub&#x9;ject.ozs</style>"
            "<starting-refnum>42</starting-refnum></format_reflist>");
  pf::test::TempDir dir;
  const std::filesystem::path file = dir.write("request.xml", request);
  EXPECT_EQ(pf::test::runCommand("xmllint --noout \x27" + file.string() + "\x27").status, 0);
}

}  // namespace
