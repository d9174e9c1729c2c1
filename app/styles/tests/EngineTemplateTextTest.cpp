/*
 * Checks that turning template text into field groups and back loses nothing, with the reference
 * types of the real engine behind the catalog. The fixture loads the engine and its type table
 * first, then the tests go through StyleUtils in both directions: TextToGroups takes a global type
 * number, while GroupsToLabelAndText takes a local one. One test follows a single journal article
 * template by hand; the other walks the bibliography, citation and footnote templates of ten
 * styles read from the source tree. Groups are compared by their field numbers and printed text,
 * since a line end may come back as a field.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HVServices/IReferenceType.h"
#include "app/core/Services/EngineServices.h"
#include "app/styles/EngineFieldCatalog.h"
#include "app/testsupport/RealEngine.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StyleTemplateText.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;
using namespace Ovalith;

// Global number, as TextToGroups expects it; the first test also checks that it maps to
// LocalTypes::kJournalArticle.
constexpr std::int32_t kJournalArticle = 17;  // local 0

// Template text against the real engine's reference types, over the shipped styles.
class EngineTemplateTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so an engine that did not load
    // shows here and not as many wrong labels.
    ASSERT_TRUE(apptest::LoadRealEngine());
    ASSERT_EQ(GetRefTypeService()->LoadTable(nullptr), 0);
  }
  static BibStyleRec Shipped(const std::string& name) {
    BibStyleRec style;
    // EXPECT, because a function that returns a value cannot use a fatal assertion. After a failed
    // read the caller still goes on with the record.
    EXPECT_TRUE(
        StyleFile::ReadStyle(fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles" / (name + ".ozs"),
                             style, StyleFile::Codes::kAny))
        << name;
    return style;
  }
  // The fields of a template; a line end in literal text reads as the new-paragraph field,
  // which prints the same, so that field is left out.
  static std::vector<std::int32_t> Fields(const GroupList& groups) {
    std::vector<std::int32_t> ids;
    for (const GroupRec& g : groups)
      if (g.fieldId != FieldIDs::kNone && g.fieldId != FieldIDs::kNewParagraph)
        ids.push_back(g.fieldId);
    return ids;
  }

  pf::test::TestRuntime runtime;
  // The folder must be built before its path is taken for XDG_DATA_HOME, and it outlives the
  // object that holds the setting. Both are in place before SetUp loads the engine.
  pf::test::TempDir dir{"engine-template-text"};
  pf::test::ScopedEnv data{"XDG_DATA_HOME", dir.path().c_str()};
  EngineFieldCatalog catalog;
};

TEST_F(EngineTemplateTextTest, AJournalArticleTemplateParsesIntoItsFieldsAndRendersBack) {
  GroupList groups;
  StyleUtils::TextToGroups(catalog, CStyledString(L"Author. Year. Title. Journal, Volume(Issue)"),
                           groups, kJournalArticle);
  EXPECT_EQ(Fields(groups),
            (std::vector<std::int32_t>{StyleFields::kAuthor, StyleFields::kYear,
                                       StyleFields::kTitle, StyleFields::kSecondaryTitle,
                                       StyleFields::kVolume, StyleFields::kNumber}));
  std::wstring label;
  CStyledString text;
  StyleUtils::GroupsToLabelAndText(catalog, LocalTypes::kJournalArticle, groups, label, text, true);
  EXPECT_EQ(label, L"Journal Article");
  EXPECT_EQ(text.text, L"Author. Year. Title. Journal, Volume(Issue)");
  EXPECT_EQ(StyleUtils::RefTypeNameFromID(catalog, LocalTypes::kBook), L"Book");
  EXPECT_EQ(StyleUtils::GlobaltoLocalRefType(catalog, kJournalArticle),
            LocalTypes::kJournalArticle);
  // A name the type does not have is text; a local number without a type is invalid.
  StyleUtils::TextToGroups(catalog, CStyledString(L"Inventor"), groups, kJournalArticle);
  // The list still held the six fields of the first parse, so this also shows that TextToGroups
  // replaces what it is given.
  EXPECT_TRUE(Fields(groups).empty());
  // No type has the local number 99. The text still holds the article template from the call above
  // and has to be cleared.
  StyleUtils::GroupsToLabelAndText(catalog, 99, groups, label, text, true);
  EXPECT_EQ(label, L"*INVALID REFERENCE TYPE*");
  EXPECT_TRUE(text.text.empty());
}

// Every template of every reference type of the shipped styles shows under its type's name
// and reads back to the same items; a field the type lacks shows as "{IGNORE}", which is
// text when read back.
TEST_F(EngineTemplateTextTest, EveryTypeOfTheShippedStylesRoundTrips) {
  for (const char* name :
       {"Annotated", "APA 7th", "Author-Date", "Chicago 17th Author-Date", "Chicago 17th Footnote",
        "MHRA 3rd", "Numbered", "Show All Fields", "Turabian 9th Bibliography", "Vancouver"}) {
    const BibStyleRec style = Shipped(name);
    const std::pair<const char*, const TemplateMap*> maps[] = {
        {"bibliography", &style.bibliography.templates},
        {"citation", &style.citation.templates},
        {"footnote", &style.footnote.templates}};
    // Counts over all three maps, so a style that loads without a single template fails at the end
    // instead of passing unchecked.
    std::size_t checked = 0;
    for (const auto& [which, templates] : maps) {
      for (const auto& [local, format] : *templates) {
        SCOPED_TRACE(std::string(name) + " " + which + " " + std::to_string(local));
        std::wstring label;
        CStyledString text;
        StyleUtils::GroupsToLabelAndText(catalog, local, format.groups, label, text, false);
        EXPECT_EQ(label, StyleUtils::RefTypeNameFromID(catalog, local));
        const std::int32_t global = StyleUtils::LocaltoGlobalRefType(catalog, local);
        std::vector<std::int32_t> known;
        std::size_t missing = 0;
        // Splits the fields into those the type can name and those it lacks. Numbers from 0x4000
        // up and the reference type field count as known without asking the catalog, which is
        // asked by global numbers only.
        for (std::int32_t f : Fields(format.groups)) {
          const std::int32_t g = catalog.LocalToGlobalField(f);
          if (f < 0x4000 && f != FieldIDs::kReferenceType && !catalog.FieldName(global, g))
            ++missing;
          else
            known.push_back(f);
        }
        std::size_t ignores = 0;
        for (std::size_t at = text.text.find(L"{IGNORE}"); at != std::wstring::npos;
             at = text.text.find(L"{IGNORE}", at + 1))
          ++ignores;
        EXPECT_EQ(ignores, missing);
        GroupList parsed;
        StyleUtils::TextToGroups(catalog, text, parsed, global);
        // The lacking fields were printed as literal text and are fields no more; the others must
        // come back in their old order.
        EXPECT_EQ(Fields(parsed), known);
        std::wstring again;
        CStyledString textAgain;
        StyleUtils::GroupsToLabelAndText(catalog, local, parsed, again, textAgain, false);
        // Printing the parsed groups must give the same text, markers included, so one pass
        // through text is stable.
        EXPECT_EQ(textAgain.text, text.text);
        ++checked;
      }
    }
    EXPECT_GT(checked, 0u) << name;
  }
}

}  // namespace
