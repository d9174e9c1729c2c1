#pragma once

#include <vector>

#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Image.h"

namespace pf {

// One recorded drawing step.
struct DrawOp {
  enum class Kind {
    Image,
    FillRect,
    StrokeRect,
    StrokeLine,
    FillPolygon,
    FillOval,
    StrokeOval,
    LinearGradient,
    Text
  };
  Kind kind = Kind::FillRect;
  Rect rect;
  Ref<Image> image;
  Ref<Color> color;
  CompositingOperation operation = CompositingOperation::SourceOver;
  double fraction = 1;
  // Whether the image is drawn upright in a flipped context.
  bool respectFlipped = false;
  // The part of the image drawn (points from its top left); empty for the whole image.
  Rect source;
  // A line's two ends or a closed polygon's corners.
  std::vector<Point> points;
  double lineWidth = 1;
  // A gradient's colours, evenly spaced, and its angle in degrees (0: left to right).
  std::vector<Ref<Color>> colors;
  double angle = 0;
  // Styled text laid out in rect from its top left, wrapped to its width.
  Ref<AttributedString> text;
  // The text kept on one line instead, cut with an ellipsis at the rect's right edge.
  bool oneLine = false;
  // An image drawn on a dark background (a selected row): a template image shows light.
  bool onDarkBackground = false;
};

// Where views and images draw. Headless drawing only records (the draw list); a renderer
// replays it with a real toolkit.
class GraphicsContext {
 public:
  explicit GraphicsContext(bool flipped = false) : flipped_(flipped) {}

  bool isFlipped() const { return flipped_; }
  void drawImage(const Ref<Image>& image, const Rect& rect, CompositingOperation op,
                 double fraction, bool respectFlipped);
  // Only the part source of the image (points from its top left), drawn into rect.
  void drawImage(const Ref<Image>& image, const Rect& rect, const Rect& source,
                 CompositingOperation op, double fraction, bool respectFlipped);
  void fillRect(const Rect& rect, const Ref<Color>& color);
  void strokeRect(const Rect& rect, const Ref<Color>& color);
  void strokeLine(Point from, Point to, double lineWidth, const Ref<Color>& color);
  void fillPolygon(std::vector<Point> corners, const Ref<Color>& color);
  // The ellipse inscribed in rect.
  void fillOval(const Rect& rect, const Ref<Color>& color);
  void strokeOval(const Rect& rect, double lineWidth, const Ref<Color>& color);
  void fillLinearGradient(const Rect& rect, std::vector<Ref<Color>> colors, double angle);
  void drawAttributedString(const AttributedString& text, const Rect& rect);
  // The text on one line from rect's top left, cut with an ellipsis where it would pass
  // rect's right edge (a name in a list's row).
  void drawAttributedStringOnOneLine(const AttributedString& text, const Rect& rect);
  // The image drawn last lies on a dark background.
  void markLastOnDarkBackground();

  const std::vector<DrawOp>& drawList() const { return ops_; }
  void clear() { ops_.clear(); }

 private:
  bool flipped_;
  std::vector<DrawOp> ops_;
};

}  // namespace pf
