#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "app/core/Window/ManagerSelectAll.h"
#include "app/core/Window/OZEventExtensions.h"
#include "app/core/Window/OZFlippedClipView.h"
#include "app/core/Window/OZGeometry.h"
#include "app/core/Window/OZStringExtensions.h"
#include "app/core/Window/OZUserDefaultsExtension.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"

namespace {

TEST(ClassExtensions, WhitespaceCollapsesAndHyphenatedWordsJoin) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"  two\nwords  ", u"two words"},
      {u"hyphen-\nated word", u"hyphenated word"},
      {u"hyphen- kept", u"hyphen- kept"},
      {u"a \t\r\n  b", u"a b"},
      {u"   \n ", u""},
      {u"", u""},
      {u"one", u"one"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OZStringExtensions::collapsingWhitespaceAndNewlines(c.in), pf::String(c.out));
}

TEST(ClassExtensions, AliensAreRemovedAndOrdinaryCharactersKept) {
  const std::u16string emoji = u"\U0001F600";
  EXPECT_EQ(OZStringExtensions::removingAliens(u"a\uE000b" + emoji), pf::String(u"ab" + emoji));
  std::u16string lone = u"x";
  lone += char16_t(0xD800);
  lone += u"y\U000F0001z";
  EXPECT_EQ(OZStringExtensions::removingAliens(pf::String(lone)), pf::String(u"xyz"));
}

TEST(ClassExtensions, PathExtensionsAreEnsured) {
  const std::vector<std::string> old = {"enl", "txt"};
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"Paper.RFL", "Paper.RFL"}, {"Paper.enl", "Paper.rfl"},
                        {"Paper.ENL", "Paper.rfl"}, {"Paper.v2", "Paper.v2.rfl"},
                        {"Paper", "Paper.rfl"},     {"dir.enl/Paper", "dir.enl/Paper.rfl"}};
  for (const Case& c : cases)
    EXPECT_EQ(OZStringExtensions::ensuringPathExtension(c.in, "rfl", old), c.out) << c.in;
}

TEST(ClassExtensions, GeometryKeepsRectanglesInsideTheirBounds) {
  using R = pf::Rect;
  EXPECT_EQ(OZGeometry::constrainRect(R(-5, 10, 300, 20), R(0, 0, 100, 100)), R(0, 10, 100, 20));
  EXPECT_EQ(OZGeometry::constrainRect(R(90, 95, 20, 20), R(0, 0, 100, 100)), R(80, 80, 20, 20));
  EXPECT_EQ(OZGeometry::intersectionRect(R(0, 0, 10, 10), R(10, 0, 10, 10)), R(10, 0, 0, 10));
  EXPECT_EQ(OZGeometry::constrainPointInRect(pf::Point{-1, 50}, R(0, 0, 10, 10)),
            (pf::Point{0, 10}));
  // On the line's extension but outside the tolerance box: not near.
  EXPECT_FALSE(OZGeometry::pointNearLine({30, 30}, {0, 0}, {10, 10}, 2));
  EXPECT_TRUE(OZGeometry::pointNearLine({5, 6}, {0, 0}, {10, 10}, 2));
  EXPECT_FALSE(OZGeometry::pointNearLine({5, 9}, {0, 0}, {10, 10}, 2));
}

class Rows3 : public pf::Object, public pf::TableViewDataSource {
 public:
  long n = 0;
  long numberOfRowsInTableView(pf::TableView&) override { return n; }
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn&,
                                                    long) override {
    return {};
  }
};

TEST(ClassExtensions, SelectAllTogglesInTheManagerLists) {
  pf::test::TestRuntime runtime;
  auto rows = pf::make<Rows3>();
  auto table = pf::make<ManagerSelectAll>(pf::Rect(0, 0, 100, 100));
  table->setDataSource(rows.get());
  table->reloadData();
  pf::MenuItem item(u"", pf::Selector("selectAll:"));
  EXPECT_TRUE(table->validateMenuItem(item));
  EXPECT_EQ(item.title(), u"Unselect All");  // an empty list counts as all selected
  table->selectAll_(nullptr);
  EXPECT_EQ(table->numberOfSelectedRows(), 0);
  rows->n = 3;
  table->reloadData();
  table->validateMenuItem(item);
  EXPECT_EQ(item.title(), u"Select All");
  table->selectAll_(nullptr);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0, 1, 2}));
  table->validateMenuItem(item);
  EXPECT_EQ(item.title(), u"Unselect All");
}

}  // namespace

namespace {

TEST(ClassExtensions, ColoursAndFontsRoundTripThroughTheUserDefaults) {
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::UserDefaults defaults("org.refloom.extensions-test");
  using U = OZUserDefaultsExtension;
  struct Case {
    pf::Value stored;
    std::optional<pf::Color::Components> colour;
  };
  const Case cases[] = {
      {pf::Value::array({0.5}), pf::Color::Components{0.5, 0.5, 0.5, 1}},
      {pf::Value::array({0.5, 0.25}), pf::Color::Components{0.5, 0.5, 0.5, 0.25}},
      {pf::Value::array({1, 0, 0}), pf::Color::Components{1, 0, 0, 1}},
      {pf::Value::array({0, 1, 0, 0.5, 9}), pf::Color::Components{0, 1, 0, 0.5}},
      {pf::Value::array(), std::nullopt},
      {pf::Value("red"), std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(defaults.setObject("note", c.stored).ok());
    pf::Ref<pf::Color> colour = U::colorForKey(defaults, "note");
    ASSERT_EQ(static_cast<bool>(colour), c.colour.has_value());
    if (colour) {
      EXPECT_EQ(colour->components(), *c.colour);
    }
  }
  U::setColor(defaults, pf::Color::rgb(0.25, 0.5, 0.75, 0.5), "note");
  EXPECT_EQ(U::colorForKey(defaults, "note")->components(),
            (pf::Color::Components{0.25, 0.5, 0.75, 0.5}));
  U::setColor(defaults, pf::Color::named("linkColor"), "link");
  EXPECT_EQ(U::colorForKey(defaults, "link"), pf::Color::named("linkColor"));
  U::setColor(defaults, nullptr, "note");
  EXPECT_EQ(U::colorForKey(defaults, "note"), nullptr);

  EXPECT_EQ(U::fontForKey(defaults, "anchored"), nullptr);
  U::setFont(defaults, *pf::Font::fontWithName("Courier New", 14), "anchored");
  U::setFont(defaults, *pf::Font::fontWithName("Arial", 9), "free");
  auto font = U::fontForKey(defaults, "anchored");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->familyName(), "Courier New");
  EXPECT_EQ(font->pointSize(), 14);
  EXPECT_EQ(U::fontForKey(defaults, "free")->pointSize(), 9);
}

TEST(ClassExtensions, EventsAnswerMaskedFlagsAndTheirFirstCharacter) {
  pf::Event e = pf::Event::keyDown(0, u"\uF729x", pf::ShiftKeyMask | pf::CommandKeyMask | 0x100);
  EXPECT_EQ(OZEventExtensions::standardModifierFlags(e), pf::ShiftKeyMask | pf::CommandKeyMask);
  EXPECT_EQ(OZEventExtensions::deviceIndependentModifierFlags(e),
            pf::ShiftKeyMask | pf::CommandKeyMask);
  EXPECT_EQ(OZEventExtensions::firstCharacter(e), u'\uF729');
  EXPECT_EQ(OZEventExtensions::firstCharacter(pf::Event{}), 0);
  EXPECT_TRUE(pf::make<OZFlippedClipView>(pf::Rect(0, 0, 10, 10))->isFlipped());
}

}  // namespace
