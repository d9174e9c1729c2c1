// What the viewer may do with each kind of note, where it paints, its handles and hits, and
// the order of a markup's points on turned pages.
#include <gtest/gtest.h>

#include "app/pdfview/Window/OZNoteExtensions.h"

namespace {

using Kind = pf::pdf::Annotation::Kind;
using pf::Point;
using pf::Rect;

pf::Ref<pf::pdf::Annotation> note(Kind kind, Rect bounds = Rect(100, 100, 60, 40)) {
  return pf::make<pf::pdf::Annotation>(kind, bounds);
}

TEST(NoteKinds, MovableResizableAndMarkupFollowTheKind) {
  struct Row {
    Kind kind;
    bool movable, resizable, markup;
  };
  const Row rows[] = {
      {Kind::Text, true, false, false},    {Kind::FreeText, true, true, false},
      {Kind::Square, true, true, false},   {Kind::Circle, true, true, false},
      {Kind::Line, true, true, false},     {Kind::Markup, false, false, true},
      {Kind::Ink, true, false, false},     {Kind::Link, false, false, false},
      {Kind::Widget, false, false, false}, {Kind::Popup, false, false, false},
  };
  for (const Row& r : rows) {
    auto n = note(r.kind);
    EXPECT_EQ(Refloom::isMovable(*n), r.movable) << static_cast<int>(r.kind);
    EXPECT_EQ(Refloom::isResizable(*n), r.resizable) << static_cast<int>(r.kind);
    EXPECT_EQ(Refloom::isMarkup(*n), r.markup) << static_cast<int>(r.kind);
    EXPECT_TRUE(Refloom::isEditable(*n));
  }
}

TEST(NoteGeometry, HandlesSitOnCornersAndEdgesAndShrinkWithZoom) {
  auto square = note(Kind::Square);  // 100..160 x 100..140
  struct Row {
    Point p;
    double scale;
    unsigned handle;
  };
  const Row rows[] = {
      {{100, 100}, 1, 3}, {{160, 100}, 1, 6}, {{160, 140}, 1, 12}, {{100, 140}, 1, 9},
      {{100, 120}, 1, 1}, {{130, 100}, 1, 2}, {{160, 120}, 1, 4},  {{130, 140}, 1, 8},
      {{130, 120}, 1, 0}, {{103, 103}, 1, 3}, {{103, 103}, 4, 0},  {{95, 100}, 1, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Refloom::resizeHandleForPoint_scaleFactor(*square, r.p, r.scale), r.handle)
        << r.p.x << "," << r.p.y << " at " << r.scale;
  EXPECT_EQ(Refloom::resizeHandleForPoint_scaleFactor(*note(Kind::Text), {100, 100}, 1), 0u);

  auto line = note(Kind::Line);
  line->setStartPoint({0, 0});
  line->setEndPoint({60, 40});
  EXPECT_EQ(Refloom::resizeHandleForPoint_scaleFactor(*line, {101, 99}, 1), 1u);
  EXPECT_EQ(Refloom::resizeHandleForPoint_scaleFactor(*line, {160, 140}, 1), 4u);
  EXPECT_EQ(Refloom::resizeHandleForPoint_scaleFactor(*line, {100, 140}, 1), 0u);
  // A line is hit near its stroke only, not anywhere in its box.
  EXPECT_TRUE(Refloom::hitTest(*line, {130, 120}));
  EXPECT_FALSE(Refloom::hitTest(*line, {100, 140}));
  // Thin lines paint wider than their box so their ends and arrows show.
  line->setBorder(pf::pdf::Border{1, 0, {}});
  EXPECT_EQ(Refloom::displayRect(*line), Rect(98, 98, 64, 44));
  auto thin = note(Kind::Line, Rect(0, 0, 4, 100));
  EXPECT_EQ(Refloom::displayRectForBounds_lineWidth(*thin, thin->bounds(), 1),
            Rect(-4, -2, 12, 104));
  auto highlight = note(Kind::Markup, Rect(0, 100, 50, 100));
  EXPECT_EQ(Refloom::displayRect(*highlight), Rect(0, 97, 50, 103));
}

TEST(NoteGeometry, MarkupPointsFollowThePageRotationAndGiveTheLinesBack) {
  const std::vector<Rect> lines = {Rect(10, 20, 30, 10)};
  const Point o{10, 20};
  using P = std::vector<Point>;
  // TL (0,10) TR (30,10) BR (30,0) BL (0,0)
  EXPECT_EQ(Refloom::quadrilateralPointsForLineRects(lines, o, 0),
            (P{{0, 10}, {30, 10}, {0, 0}, {30, 0}}));
  EXPECT_EQ(Refloom::quadrilateralPointsForLineRects(lines, o, 90),
            (P{{0, 0}, {0, 10}, {30, 0}, {30, 10}}));
  EXPECT_EQ(Refloom::quadrilateralPointsForLineRects(lines, o, 180),
            (P{{30, 0}, {0, 0}, {30, 10}, {0, 10}}));
  EXPECT_EQ(Refloom::quadrilateralPointsForLineRects(lines, o, 270),
            (P{{30, 10}, {30, 0}, {0, 10}, {0, 0}}));

  auto mark = note(Kind::Markup, Rect(10, 20, 30, 25));
  auto points = Refloom::quadrilateralPointsForLineRects(
      {Rect(10, 35, 30, 10), Rect(10, 20, 12, 10)}, {10, 20}, 90);
  points.push_back({1, 1});  // an incomplete group is ignored
  mark->setQuadrilateralPoints(points);
  EXPECT_EQ(Refloom::lineRects(*mark),
            (std::vector<Rect>{Rect(10, 35, 30, 10), Rect(10, 20, 12, 10)}));
  EXPECT_TRUE(Refloom::hitTest(*mark, {15, 25}));
  EXPECT_FALSE(Refloom::hitTest(*mark, {35, 25})) << "inside the box, between the lines";
}

}  // namespace
