#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/tests/OnScreenFixture.h"

namespace {

namespace fs = std::filesystem;

// A view that draws for itself, as the application's own views do: a red band at its left
// and a label in a large black font to its right (the view is flipped, so the label's
// rectangle is given from the top).
class LabelledBand : public pf::View {
 public:
  using pf::View::View;
  bool isFlipped() const override { return true; }
  void drawRect(pf::GraphicsContext& context, const pf::Rect&) override {
    ++drawn;
    context.fillRect(pf::Rect(0, 0, 40, bounds().height()), pf::Color::rgb(1, 0, 0));
    pf::AttributedString label(
        u"\u2588\u2588\u2588\u2588",
        {{pf::FontAttributeName, pf::Value(pf::Font::systemFontOfSize(30))},
         {pf::ForegroundColorAttributeName, pf::Value(pf::Color::rgb(0, 0, 1))}});
    context.drawAttributedString(label, pf::Rect(60, 5, 200, 40));
  }
  int drawn = 0;
};

class ViewDrawingOnScreenTest : public pf::qt::test::OnScreenFixture {
 protected:
  ViewDrawingOnScreenTest() : OnScreenFixture("refloom-drawing") {}
};

TEST_F(ViewDrawingOnScreenTest, WhatAViewDrawsOfItsOwnIsOnTheScreen) {
  window = pf::make<pf::Window>(pf::Rect{140, 240, 400, 200});
  window->setContentView(pf::make<pf::View>(pf::Rect{0, 0, 400, 200}));
  auto band = pf::make<LabelledBand>(pf::Rect{20, 100, 300, 60});
  window->contentView()->addSubview(band);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(*window) && band->drawn > 0; }));

  // The band: red at its left (window coordinates, y up: the view spans y 100 to 160).
  EXPECT_EQ(display->shownColorAt(*window, pf::Point{40, 130}), 0xFF0000u);
  // The label: the full blocks fill its first line in blue, from the top of the view.
  EXPECT_EQ(display->shownColorAt(*window, pf::Point{20 + 60 + 10, 160 - 5 - 15}), 0x0000FFu);
  // Right of the label's text, the window's own background.
  EXPECT_NE(display->shownColorAt(*window, pf::Point{310, 130}), 0x0000FFu);

  // Help texts: a rectangle of the band's own (its coordinates, flipped) over its red part,
  // the band's text elsewhere on it, none off it.
  band->setToolTip(u"Band");
  (void)band->addToolTipRect(pf::Rect(0, 0, 40, 60), u"Red part", band.get());
  EXPECT_EQ(display->toolTipAt(*window, pf::Point{40, 130}), u"Red part");
  EXPECT_EQ(display->toolTipAt(*window, pf::Point{200, 130}), u"Band");
  EXPECT_EQ(display->toolTipAt(*window, pf::Point{200, 20}), u"");

  const fs::path png = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / "view-drawing.png";
  fs::create_directories(png.parent_path());
  EXPECT_TRUE(display->writeScreenshot(*window, png.string()));
  window->close();
  display->processEvents();
}

}  // namespace
