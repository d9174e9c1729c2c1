#include <gtest/gtest.h>

#include <string>

#include "pf/StringTable.h"
#include "pf/test/TempDir.h"

namespace {

TEST(StringTableTest, ParsesEntriesCommentsAndEscapes) {
  auto t = pf::StringTable::parse(
      "\xEF\xBB\xBF/* header */\n"
      "\"Open\" = \"Öffnen\";\n"
      "// a line comment\n"
      "\"quote \\\"x\\\"\" = \"tab\\there\\nline\";\n"
      "\"clef\" = \"\\UD834\\UDD1E \\uD834\\uDD1E \\u00e9\";\n"
      "unquoted_key = value.1;\n"
      "\"Lone\";\n"
      "\"Open\" = \"Öffnen!\";\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 5u);
  EXPECT_EQ(*t->find("Open"), "Öffnen!");  // the last entry wins
  EXPECT_EQ(*t->find("quote \"x\""), "tab\there\nline");
  EXPECT_EQ(*t->find("clef"), "\xF0\x9D\x84\x9E \xF0\x9D\x84\x9E \xC3\xA9");
  EXPECT_EQ(*t->find("unquoted_key"), "value.1");
  EXPECT_EQ(*t->find("Lone"), "Lone");
}

TEST(StringTableTest, MalformedTextIsRefusedWithTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: expected ';' after the value"},
      {"\"a\" \"b\";", "line 1: expected '=' after the key"},
      {"\"a\" = \"b;\n", "line 2: unterminated string"},
      {"/* open", "line 1: unterminated comment"},
      {"\"a\" = \"\\q\";", "line 1: unknown escape \\q"},
      {"\"a\" = \"\\uDC00\";", "line 1: unpaired surrogate escape"},
      {"\"a\" = \"\xC3\x28\";", "not UTF-8 text"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(pf::StringTable::parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(StringTableTest, LookupFallsBackToTheDefaultValueThenTheKey) {
  pf::StringTable t;
  t.set("Known", "Bekannt");
  EXPECT_EQ(t.localized("Known", "ignored"), "Bekannt");
  EXPECT_EQ(t.localized("Unknown", "TOC"), "TOC");
  EXPECT_EQ(t.localized("Unknown"), "Unknown");
}

TEST(StringTableTest, LoadReportsTheFileAndAMissingFileIsEmpty) {
  pf::test::TempDir dir;
  EXPECT_EQ(pf::StringTable::load(dir / "absent.strings")->size(), 0u);
  auto bad = dir.write("bad.strings", "\"a\" = ;");
  std::string error;
  EXPECT_FALSE(pf::StringTable::load(bad, &error));
  EXPECT_NE(error.find("bad.strings: line 1"), std::string::npos) << error;
}

}  // namespace
