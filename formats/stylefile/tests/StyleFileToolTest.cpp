/*
 * Saves a small style to a temporary directory, runs the command-line tool on it as a separate
 * process, and checks exit statuses and printed text.
 */
#include <gtest/gtest.h>

#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/tests/StyleTestSupport.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

using namespace Ovalith;

TEST(StyleFileTool, DumpsAStyleAsText) {
  pf::test::TempDir dir("stylefile-tool");
  BibStyleRec style;
  style.info.fullName = L"Zürich \U0001F600 Style";
  style.bibliography.templates[0] = {0, {}};
  GroupRec author;
  author.fieldId = 2;
  author.suffix = stylefile_test::Styled(L". ");
  GroupRec title;
  title.fieldId = 4;
  title.style.face = 2;
  style.bibliography.templates[0].groups = {author, title};
  const auto path = dir / "Mine.ozs";
  ASSERT_TRUE(StyleFile::SaveStyle(path, style));

  const std::string tool = pf::test::shellQuoted(STYLEFILE_TOOL);
  const pf::test::CommandResult dump =
      pf::test::runCommand(tool + " " + pf::test::shellQuoted(path.string()));
  ASSERT_EQ(dump.status, 0);
  // The four escaped bytes are U+1F600 in UTF-8.
  EXPECT_NE(dump.output.find("info.fullName: \"Zürich \xF0\x9F\x98\x80 Style\"\n"),
            std::string::npos);
  // Field 2 prints as Author plus its suffix, field 4 as Title, and face 2 becomes the {i} pair
  // around it.
  EXPECT_NE(dump.output.find("bibliography.templates[0]: \"Author. {i}Title{/i}\"\n"),
            std::string::npos);
  // The test assigns neither this separator nor the repeated-reference text, so both expectations
  // rest on values the style has without being set.
  EXPECT_NE(dump.output.find("citation.citationSeparator: \"; \"\n"), std::string::npos);
  EXPECT_NE(dump.output.find("footnote.repeatedCitations.repeatedRefText: \"Ibid.\"\n"),
            std::string::npos);

  const pf::test::CommandResult info =
      pf::test::runCommand(tool + " --info " + pf::test::shellQuoted(path.string()));
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(info.output.find("bibliography."), std::string::npos);

  const auto text = dir.write("notes.ozs", "not a style");
  // An input that is no style gives status 1, distinct from the 2 for a call without a path.
  EXPECT_EQ(pf::test::runCommand(tool + " " + pf::test::shellQuoted(text.string()) + " 2>/dev/null")
                .status,
            1);
  EXPECT_EQ(pf::test::runCommand(tool + " 2>/dev/null").status, 2);
}
