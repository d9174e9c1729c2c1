// The component rules file read into the two-level tree the component outline shows (its
// check boxes are driven in WizardWindowTest).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/src/ecRules.h"
#include "pf/test/TempDir.h"

namespace {

std::vector<std::string> Names(ecItem& node) {
  std::vector<std::string> names;
  for (const auto& child : node.children())
    names.push_back(child->getItemName());
  return names;
}

TEST(ComponentRules, TheTreeIsTheTopLevelLinesAboveTheFirstLineWithoutAFlag) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> roots;
  };
  const Case cases[] = {
      {"a first line without a bar gives no components", "Alone\nB|0|b|inst_Word\n", {}},
      {"an empty line ends the top level", "A|0|a|inst_Word\n\nB|0|b|inst_Word\n", {"A"}},
      {"a part before any component belongs to none", "p|1|p\nA|0|a\nq|1|q\n", {"A"}},
      {"the empty piece after the last line feed ends the list", "A|0|a\nB|0|b\n", {"A", "B"}},
  };
  for (const Case& c : cases) {
    pf::test::TempDir dir;
    ecRules rules(dir.write("Customizer.rules.txt", c.text));
    auto root = ecItem::rootItem(rules);
    EXPECT_EQ(Names(*root), c.roots) << c.what;
  }
}

TEST(ComponentRules, FieldsAreAbsentWhereTheLineEndsAndTheFilesAreTheFieldsAfterTheMethod) {
  pf::test::TempDir dir;
  ecRules rules(dir.write("Customizer.rules.txt",
                          "Styles|1|The styles|inst_allCategories|Styles|More\nName|0\n"));
  EXPECT_EQ(rules.count(), 3u);  // and the empty piece after the final line feed
  EXPECT_EQ(rules.getItemDesc(0).value_or(""), "The styles");
  EXPECT_EQ(rules.getItemMethod(0).value_or(""), "inst_allCategories");
  EXPECT_EQ(rules.getItemFiles(0).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"Styles", "More"}));
  EXPECT_EQ(rules.getItemFlag(1).value_or(""), "0");
  EXPECT_FALSE(rules.getItemDesc(1));
  EXPECT_FALSE(rules.getItemFiles(1));
  EXPECT_FALSE(rules.getItemName(3));
  // The states start as not installed and not chosen.
  EXPECT_EQ(rules.getItemState(0), 0);
  EXPECT_EQ(rules.getItemInitialState(1), 0);
}

}  // namespace
