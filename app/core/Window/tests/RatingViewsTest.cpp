#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/OZRatingItemView.h"
#include "app/core/Window/OZRatingsControl.h"
#include "app/core/Window/RatingSearchControlCell.h"
#include "pf/MethodTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Window.h"

namespace {

class RatingViews : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  // A left click at x of a view at the window's origin.
  static pf::Event clickAt(double x, double y = 5, int count = 1) {
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = x;
    e.y = y;
    e.clickCount = count;
    return e;
  }
};

TEST_F(RatingViews, TextBecomesStarsClampedToTheScale) {
  struct Case {
    const char* text;
    std::int64_t controlStars;
    const char* controlText;
    int editorStars;
    int searchStars;
    const char* searchText;
  };
  const Case cases[] = {
      {"60", 3, "60", 3, 3, "60"},
      {"50", 2, "40", 3, 2, "40"},
      {"100", 5, "100", 5, 5, "100"},
      {"110", 5, "100", 0, 0, "0"},
      // Out of range: the control clamps (no index outside the six images); the others
      // show none.
      {"140", 5, "100", 0, 0, "0"},
      {"250", 5, "100", 0, 0, "0"},
      {"-20", 0, "0", 0, 0, "0"},
      {"-999999999999", 0, "0", 0, 0, "0"},
      {"abc", 0, "0", 0, 0, "0"},
      {"  80 stars", 4, "80", 4, 4, "80"},
      {"30", 1, "20", 2, 1, "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pf::String text = pf::String::literal(c.text);
    auto control = pf::make<OZRatingsControl>(pf::Rect(0, 0, 100, 20));
    control->setStringValue(text);
    EXPECT_EQ(control->rating(), c.controlStars);
    EXPECT_EQ(control->stringValue(), pf::String::literal(c.controlText));
    EXPECT_NE(control->imageName(), nullptr);

    auto view = pf::make<OZRatingItemView>(pf::Rect(0, 0, 100, 16));
    view->setRating(*text.wide());
    EXPECT_EQ(view->stars(), c.editorStars);

    auto cell = pf::make<RatingSearchControlCell>(pf::Rect(0, 0, 100, 16));
    cell->setObjectValue(pf::Value(std::string(c.text)));
    EXPECT_EQ(cell->stars(), c.searchStars);
    EXPECT_EQ(cell->objectValue().stringValue(), c.searchText);
  }
  auto cell = pf::make<RatingSearchControlCell>(pf::Rect(0, 0, 100, 16));
  cell->setObjectValue(pf::Value(std::string()));
  EXPECT_EQ(cell->stars(), 5);
  EXPECT_EQ(cell->objectValue().stringValue(), "100");
}

// Saves every click, refuses one, or leaves it to the changed mark.
class Saver : public pf::Object, public OZRatingSaveTarget {
 public:
  std::optional<bool> answer;
  std::vector<int> saved;
  std::optional<bool> saveRatingNow(OZRatingItemView&, int value) override {
    if (answer.value_or(false)) saved.push_back(value);
    return answer;
  }
};

TEST_F(RatingViews, ClicksSetStarsAndSaveAtOnceOrMarkTheFieldChanged) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 16));
  auto view = pf::make<OZRatingItemView>(pf::Rect(0, 0, 100, 16));
  w->contentView()->addSubview(view);
  auto saver = pf::make<Saver>();
  view->setSaveTarget(saver.get());

  // A new reference: only the changed mark.
  view->mouseDown(clickAt(15.9));
  EXPECT_EQ(view->stars(), 1);
  EXPECT_TRUE(view->changed());
  view->mouseDown(clickAt(10));  // the only lit star again: none
  EXPECT_EQ(view->stars(), 0);
  view->mouseDown(clickAt(0));  // x = 0 does nothing
  view->mouseDown(clickAt(16));
  EXPECT_EQ(view->stars(), 2);
  view->mouseDown(clickAt(99));  // far right: five
  EXPECT_EQ(view->stars(), 5);
  view->mouseDown(clickAt(40, 5, 2));  // a double click does nothing
  EXPECT_EQ(view->stars(), 5);

  // An existing reference: saved at once, not marked changed.
  view->setChanged(false);
  saver->answer = true;
  view->mouseDown(clickAt(40));
  EXPECT_EQ(view->stars(), 3);
  EXPECT_EQ(view->getRating(), L"60");
  EXPECT_FALSE(view->changed());
  view->mouseDown(clickAt(40));  // the highest lit star: one less
  EXPECT_EQ(view->stars(), 2);
  EXPECT_EQ(saver->saved, (std::vector<int>{60, 40}));
  // A refused save keeps the rating.
  saver->answer = false;
  view->mouseDown(clickAt(70));
  EXPECT_EQ(view->stars(), 2);
  // Read-only views ignore clicks and draw nothing for no stars.
  view->setReadOnly(true);
  view->mouseDown(clickAt(70));
  EXPECT_EQ(view->stars(), 2);
  EXPECT_STREQ(view->imageName(), "rated_2");
  view->setRating(L"0");
  EXPECT_STREQ(view->imageName(), "");
}

TEST_F(RatingViews, TheSearchControlTakesClicksInItsStarsAndTheSpaceBar) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 20));
  auto control = pf::make<OZRatingsControl>(pf::Rect(0, 0, 100, 20));
  w->contentView()->addSubview(control);
  const pf::Rect r = control->imageRect();
  control->mouseDown(clickAt(r.minX() + 33, 20 - (r.minY() + 2)));
  EXPECT_EQ(control->rating(), 3);
  control->mouseDown(clickAt(r.minX() + 33, 20 - (r.minY() + 2)));
  EXPECT_EQ(control->rating(), 2);
  control->setRating(5);
  control->keyDown(pf::Event::keyDown(49, u" "));
  EXPECT_EQ(control->rating(), 0);  // five wraps to none
  control->keyDown(pf::Event::keyDown(49, u" "));
  EXPECT_EQ(control->rating(), 1);

  auto cell = pf::make<RatingSearchControlCell>(pf::Rect(0, 0, 100, 16));
  EXPECT_FALSE(cell->trackMouseAt(-1));
  EXPECT_TRUE(cell->trackMouseAt(20));
  EXPECT_EQ(cell->objectValue().stringValue(), "40");
}

}  // namespace
