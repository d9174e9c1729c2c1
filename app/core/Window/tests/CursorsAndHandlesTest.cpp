/*
 * Checks the resize handles' hit testing and drawing, the colour swatches and the cursor images.
 * Drawing is verified through the recorded list of operations rather than through pixels, so the
 * order of operations and their exact rectangles are part of what is tested. Cursor images have to
 * be created with makeCursorImages before a cursor is asked for, since a cursor fetched earlier
 * has none.
 */
#include <gtest/gtest.h>

#include "app/core/Window/OZColorExtensions.h"
#include "app/core/Window/OZCursorExtensions.h"
#include "app/core/Window/OZDrawnImage.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/core/Window/OZResizeHandles.h"
#include "pf/test/TestRuntime.h"

namespace {

// Gives each test a new runtime; the cursor test depends on starting without cursor images.
class CursorsAndHandles : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

TEST_F(CursorsAndHandles, HandleUnderAPoint) {
  const pf::Rect r(10, 20, 100, 50);  // x 10..110, y 20..70
  // Reach of a handle on either side of its centre: (113, 73) is 3 away from the corner (110, 70)
  // and hits, while (115, 45) is 5 beyond the right edge and misses.
  const double s = 4;
  struct Case {
    pf::Point p;
    // The codes add up from the sides: 1 for the smallest x, 2 for the smallest y, 4 for the
    // largest x and 8 for the largest y. The corner (110, 70) is therefore 4 + 8 = 12, and 0 means
    // no handle.
    int code;
  };
  // Edges have a handle at their middle only: (10, 45) hits, but (10, 35) lies on the same edge 10
  // points away and gives 0.
  const Case cases[] = {
      {{110, 20}, 6},
      {{110, 70}, 12},
      {{10, 20}, 3},
      {{10, 70}, 9},
      {{110, 45}, 4},
      {{60, 20}, 2},
      {{60, 70}, 8},
      {{10, 45}, 1},
      {{113, 73}, 12},
      {{60, 45}, 0},
      {{10, 35}, 0},
      {{115, 45}, 0},
      {{60, 75}, 0},
      // On the extension of an edge beyond the tolerance: outside.
      {{200, 20}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OZResizeHandles::resizeHandleForPointFromRect(c.p, r, s), c.code)
        << c.p.x << "," << c.p.y;
  // A rectangle smaller than its handles: the first corner in the order wins over the
  // edges whose squares also hold the point.
  EXPECT_EQ(OZResizeHandles::resizeHandleForPointFromRect({12, 21}, pf::Rect(10, 20, 4, 2), 4), 6);
}

TEST_F(CursorsAndHandles, HandlesAreCirclesInTheSelectionColours) {
  pf::GraphicsContext g;
  OZResizeHandles::drawResizeHandles(g, pf::Rect(0, 0, 40, 20), 4, true);
  // Eight handles with two operations each, a fill followed by its outline.
  ASSERT_EQ(g.drawList().size(), 16u);
  const pf::DrawOp& fill = g.drawList()[0];
  const pf::DrawOp& stroke = g.drawList()[1];
  EXPECT_EQ(fill.kind, pf::DrawOp::Kind::FillOval);
  // A circle 7 across, centred on the middle of the left edge (0, 10): 0 - 3.5 and 10 - 3.5.
  EXPECT_EQ(fill.rect, pf::Rect(-3.5, 6.5, 7, 7));  // first at (x, y + h/2)
  EXPECT_EQ(fill.color, OZColorExtensions::selectionHighlightInteriorColor());
  EXPECT_EQ(stroke.kind, pf::DrawOp::Kind::StrokeOval);
  EXPECT_EQ(stroke.lineWidth, 1);
  EXPECT_EQ(stroke.color, OZColorExtensions::selectionHighlightColor());
  // The fill of handle k, counted from 0, is at index 2k, so 14 belongs to the eighth.
  EXPECT_EQ(g.drawList()[14].rect, pf::Rect(40 - 3.5, -3.5, 7, 7));  // last at (x + w, y)

  // The last argument selects the colours; false must switch both the fill and the outline to the
  // disabled pair.
  pf::GraphicsContext inactive;
  OZResizeHandles::drawResizeHandle(inactive, {5, 5}, 8, false);
  EXPECT_EQ(inactive.drawList()[0].color,
            OZColorExtensions::disabledSelectionHighlightInteriorColor());
  EXPECT_EQ(inactive.drawList()[1].color, OZColorExtensions::disabledSelectionHighlightColor());
}

TEST_F(CursorsAndHandles, SwatchesAreFilledAndOutlined) {
  auto swatch = OZImageExtensions::swatchWithColor_borderColor_size(
      pf::Color::redColor(), pf::Color::blackColor(), pf::Size{12, 12});
  EXPECT_EQ(swatch->size(), (pf::Size{12, 12}));
  // The factory returns a plain image reference, so the cast is needed to reach the recorded
  // drawing. It yields null for another image class, hence the assertion before use.
  auto* drawn = dynamic_cast<OZDrawnImage*>(swatch.get());
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->drawing().drawList().size(), 2u);
  // The fill comes first so that the border is painted over it.
  EXPECT_EQ(drawn->drawing().drawList()[0].kind, pf::DrawOp::Kind::FillRect);
  EXPECT_EQ(drawn->drawing().drawList()[1].kind, pf::DrawOp::Kind::StrokeRect);
  EXPECT_EQ(drawn->drawing().drawList()[1].rect, pf::Rect(0, 0, 12, 12));

  auto rainbow = OZImageExtensions::colorGradientSwatchWithBorderColor_size(pf::Color::blackColor(),
                                                                            pf::Size{20, 12});
  auto* gradient = dynamic_cast<OZDrawnImage*>(rainbow.get());
  ASSERT_TRUE(gradient);
  // The whole gradient is one operation carrying eight colours, at angle 0.
  EXPECT_EQ(gradient->drawing().drawList()[0].colors.size(), 8u);
  EXPECT_EQ(gradient->drawing().drawList()[0].angle, 0);
}

TEST_F(CursorsAndHandles, CursorImagesAreMadeOnceAndTheResizeOnesMirrorEachOther) {
  // Asked before the images exist, a cursor has no image.
  EXPECT_FALSE(OZCursorExtensions::inkNoteCursor()->image());
  OZImageExtensions::makeCursorImages();
  pf::Ref<pf::Image> first = OZImageExtensions::imageNamed("ResizeDiagonal45Cursor");
  // A second call must leave the existing images alone, so the lookup below still gives the same
  // reference.
  OZImageExtensions::makeCursorImages();
  EXPECT_EQ(OZImageExtensions::imageNamed("ResizeDiagonal45Cursor"), first);

  auto* d45 = dynamic_cast<OZDrawnImage*>(first.get());
  auto* d135 =
      dynamic_cast<OZDrawnImage*>(OZImageExtensions::imageNamed("ResizeDiagonal135Cursor").get());
  ASSERT_TRUE(d45 && d135);
  EXPECT_EQ(d45->size(), (pf::Size{16, 16}));
  // Compares the two point lists at indices 1 and 2; the operation at index 0 is left out.
  for (std::size_t op = 1; op < 3; ++op) {
    const auto& a = d45->drawing().drawList()[op].points;
    const auto& b = d135->drawing().drawList()[op].points;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Mirrored about the middle of the 16-wide image: x 3 in one corresponds to 13 in the other,
      // at the same height.
      EXPECT_EQ(b[i].x, 16 - a[i].x);
      EXPECT_EQ(b[i].y, a[i].y);
    }
  }
  // Pins the outlines' point counts. The equal-size assertion in the loop carries them over to the
  // 135 cursor.
  EXPECT_EQ(d45->drawing().drawList()[1].points.size(), 22u);
  EXPECT_EQ(d45->drawing().drawList()[2].points.size(), 18u);

  pf::Ref<pf::Cursor> resize = OZCursorExtensions::resizeDiagonal135Cursor();
  // The centre of the 16 by 16 image.
  EXPECT_EQ(resize->hotSpot(), (pf::Point{8, 8}));
  EXPECT_EQ(resize, OZCursorExtensions::resizeDiagonal135Cursor());
  pf::Ref<pf::Cursor> text = OZCursorExtensions::textNoteCursor();
  ASSERT_TRUE(text->image());
  EXPECT_EQ(text->image()->size(), (pf::Size{24, 40}));
  // The note image is added to the arrow without moving the active point, so clicks land where the
  // plain arrow's would.
  EXPECT_EQ(text->hotSpot(), pf::Cursor::arrowCursor()->hotSpot());
}

TEST_F(CursorsAndHandles, TheArrowHangsTheImageBelowAndRight) {
  auto note = pf::make<pf::Image>(pf::Size{16, 16});
  const pf::Ref<pf::Image> image = OZImageExtensions::copyArrowCursorImage(note);
  auto* composed = dynamic_cast<OZDrawnImage*>(image.get());
  ASSERT_TRUE(composed);
  const auto& ops = composed->drawing().drawList();
  ASSERT_EQ(ops.size(), 3u);
  const pf::Size arrow = pf::Cursor::arrowCursor()->image()->size();
  // The y axis points up, so 40 minus the arrow's height puts the arrow against the top of the
  // 40-high image.
  EXPECT_EQ(ops[1].rect, pf::Rect(pf::Point{0, 40 - arrow.height}, arrow));
  // The note sits at the bottom, 3 to the right of the arrow's left edge, in its own 16 by 16
  // size.
  EXPECT_EQ(ops[2].rect, pf::Rect(3, 0, 16, 16));
  EXPECT_EQ(ops[2].image, note);
}

}  // namespace
