// Golden outputs of every built-in style over the fixture library: citations (single,
// grouped, ambiguous, author-year), notes (full, short, repeated) and the bibliography.
// REFLOOM_UPDATE_GOLDEN=1 writes the files again; review the difference before committing.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/tests/format_fixture.h"
#include "pf/XmlEscaping.h"

namespace {

using format_test::FormatLibraryTest;

const char* const kStyles[] = {"Annotated",
                               "APA 7th",
                               "Author-Date",
                               "Chicago 17th Author-Date",
                               "Chicago 17th Footnote",
                               "MHRA 3rd",
                               "Numbered",
                               "Show All Fields",
                               "Turabian 9th Bibliography",
                               "Vancouver"};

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

INSTANTIATE_TEST_SUITE_P(BuiltInStyles, FormatGolden, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<const char*>& instance) {
                           std::string name;
                           for (const char* c = instance.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
