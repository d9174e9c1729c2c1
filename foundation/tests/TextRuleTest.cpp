// The program's text rule: what a missing localized string and a text that does not
// convert read as, and what of it reaches the log.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/Common/TextRule.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

// A main bundle of its own with a small table, and the log of the runtime.
class TextRule : public ::testing::Test {
 protected:
  TextRule() {
    dir.write("Resources/English.lproj/Localizable.strings",
              "\"IDS_GREETING\" = \"Hello, Zo\\u00eb\";\n\"Open...\" = \"Open\\u2026\";\n");
    dir.write("Resources/English.lproj/ContextMap.strings", "\"12\" = \"library_window\";\n");
  }

  void SetUp() override {
    runtime.runtime().setLogSink([this](std::string_view line) { log.emplace_back(line); });
  }

  // The lines logged that name text.
  std::vector<std::string> textLog() const {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.rfind("text: ", 0) == 0) out.push_back(line);
    return out;
  }

  pf::test::TempDir dir;
  pf::test::ScopedEnv env{"REFLOOM_RESOURCE_DIR", (dir / "Resources").c_str()};
  pf::test::TestRuntime runtime;
  std::vector<std::string> log;
};

TEST_F(TextRule, AMissingKeyReadsAsTheFallbackOrItselfAndAnIdentifierIsLoggedOnce) {
  struct Case {
    const char* key;
    const char* fallback;
    const char* table;
    const char* reads;
    bool logged;
  } cases[] = {
      {"IDS_GREETING", "", "", "Hello, Zo\u00eb", false},
      {"Open...", "", "", "Open\u2026", false},
      // English text is its own entry.
      {"Mark as Read", "", "", "Mark as Read", false},
      {"Mark as Read", "Read", "", "Read", false},
      // A key that is no text of its own: a fault of the table, shown and logged.
      {"IDS_NO_SUCH_STRING", "", "", "IDS_NO_SUCH_STRING", true},
      {"StyleFolderMissing", "", "", "StyleFolderMissing", true},
      {"IDS_ZIP_NO_SUCH", "Could not do it", "", "Could not do it", true},
      // Another table: numbered keys fall back without a fault.
      {"12", "TOC", "ContextMap", "library_window", false},
      {"13", "TOC", "ContextMap", "TOC", false},
      {"IDS_GREETING", "", "ContextMap", "IDS_GREETING", true},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(Common::LocalizedText(c.key, c.fallback, c.table), c.reads) << c.key;
    const std::vector<std::string> lines = textLog();
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << c.key;
    if (c.logged) {
      EXPECT_NE(lines[0].find(c.key), std::string::npos) << lines[0];
    }
    // Once per table and key: a second lookup reads the same and logs nothing.
    log.clear();
    EXPECT_EQ(Common::LocalizedText(c.key, c.fallback, c.table), c.reads) << c.key;
    EXPECT_TRUE(textLog().empty()) << c.key;
  }
}

TEST(TextRuleWithoutTables, EveryKeyReadsAsMissing) {
  pf::test::TempDir empty;
  pf::test::ScopedEnv env("REFLOOM_RESOURCE_DIR", (empty / "Resources").c_str());
  pf::test::TestRuntime runtime;
  std::vector<std::string> lines;
  runtime.runtime().setLogSink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(Common::LocalizedText("IDS_GREETING"), "IDS_GREETING");
  EXPECT_EQ(Common::LocalizedText("IDS_GREETING", "Hello"), "Hello");
  EXPECT_EQ(Common::LocalizedText("Open..."), "Open...");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Localizable.strings: IDS_GREETING"), std::string::npos) << lines[0];
}

TEST(TextRuleKeys, IdentifiersAreKeysThatMustHaveAnEntry) {
  struct Case {
    const char* key;
    bool identifier;
  } cases[] = {
      {"IDS_SYNC_ERROR", true},
      {"StyleFolderInvalid", true},
      {"kName", true},
      {"a_b", true},
      {"OK", false},
      {"Open...", false},
      {"Mark as Read", false},
      {"Tools", false},
      {"12", false},
      {"_IDS", false},
      {"", false},
      {"IDS_ZO\xc3\xab", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Common::IsIdentifierKey(c.key), c.identifier) << c.key;
}

TEST_F(TextRule, TextThatDoesNotConvertIsReplacedNeverEmptied) {
  const char16_t lone[] = {u'a', u'b', 0xD800, u'c', u'd'};
  const char16_t pair[] = {u'x', 0xD83D, 0xDE00, u'y'};
  EXPECT_EQ(Common::WideText(pf::String::fromUtf16(lone, 5)), L"ab\uFFFDcd");
  EXPECT_EQ(Common::WideText(pf::String::fromUtf16(pair, 4)), L"x\U0001F600y");
  EXPECT_EQ(Common::WideText(std::string_view("Zo\xc3\xab")), L"Zo\u00eb");
  EXPECT_EQ(Common::WideText(std::string_view("a\xff"
                                              "b\xc3")),
            L"a\uFFFDb\uFFFD");
  const pf::String text = Common::PlatformText(
      "a\xff"
      "b");
  EXPECT_EQ(text.units(), u"a\uFFFDb");
  EXPECT_TRUE(textLog().empty());
}

TEST_F(TextRule, APathThatDoesNotConvertNamesNoFileAndIsLogged) {
  EXPECT_EQ(Common::WidePath(std::string_view("/home/zo\xc3\xab/a.pdf")), L"/home/zo\u00eb/a.pdf");
  EXPECT_EQ(Common::WidePath(pf::String::literal("/tmp/b.pdf")), L"/tmp/b.pdf");
  EXPECT_TRUE(textLog().empty());

  EXPECT_EQ(Common::WidePath(std::string_view("/home/x\xff.pdf")), L"");
  const char16_t lone[] = {u'/', u'a', 0xDC00};
  EXPECT_EQ(Common::WidePath(pf::String::fromUtf16(lone, 3)), L"");
  const std::vector<std::string> lines = textLog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("/home/x\\xff.pdf"), std::string::npos) << lines[0];
}

}  // namespace
