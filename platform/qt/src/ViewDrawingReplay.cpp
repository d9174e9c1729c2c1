// The drawing a view records of its own (View::drawRect), replayed on the display: images,
// filled and stroked shapes, gradients and styled text, in the view's coordinates.
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/View.h"
#include "platform/qt/src/ViewPainter.h"

namespace pf::qt {

// Components are asked for under the application's present appearance, so one colour can come out
// differently after that changes; without an application the light one is used.
QColor ViewPainter::colorOf(const Color& c) {
  Application* app = Application::sharedIfAny();
  const auto k = c.components(app ? app->effectiveAppearance() : Appearance::Light);
  return QColor::fromRgbF(float(k.red), float(k.green), float(k.blue), float(k.alpha));
}

// Has the view record its whole bounds, not just a changed part. Returns false when it recorded
// nothing, so the caller can tell that the view painted nothing of its own.
bool ViewPainter::replayDrawing(View& v) {
  GraphicsContext context(v.isFlipped());
  v.drawRect(context, v.bounds());
  if (context.drawList().empty()) return false;
  replayOps(v, context.drawList(), Point{});
  return true;
}

// The offset is added in the view's coordinates, before the conversion to canvas pixels.
void ViewPainter::replayOps(View& v, const std::vector<DrawOp>& ops, Point offset) {
  replayOps(ops, [&](const Rect& r) {
    return toCanvas(v, Rect(r.minX() + offset.x, r.minY() + offset.y, r.width(), r.height()));
  });
}

// Paints the operations in order, later ones over earlier ones. Pen and brush carry over from one
// operation to the next, so each shape sets those it depends on; the state of the painter is put
// back at the end.
void ViewPainter::replayOps(const std::vector<DrawOp>& ops,
                            const std::function<QRectF(const Rect&)>& toCanvasRect) {
  // A point is converted as an empty rectangle: with no height, its top left is the point itself
  // even where the conversion turns the y axis over.
  auto pointOf = [&](Point p) { return toCanvasRect(Rect(p, Size{0, 0})).topLeft(); };
  // An operation without a colour is painted black.
  auto brushOf = [&](const Ref<Color>& c) { return c ? colorOf(*c) : QColor(Qt::black); };
  p_.save();
  p_.setRenderHint(QPainter::Antialiasing);
  for (const DrawOp& op : ops) {
    const QRectF r = toCanvasRect(op.rect);
    switch (op.kind) {
      case DrawOp::Kind::Image:
        if (op.image) {
          p_.setOpacity(std::clamp(op.fraction, 0.0, 1.0));
          QPixmap px = pixmapOf(*op.image);
          if (!px.isNull() && op.onDarkBackground && op.image->isTemplate()) {
            // A template's shape, light on the dark selection.
            QPixmap light(px.size());
            // With the same pixel ratio the copy below fills the whole pixmap: 32 pixels at ratio
            // 2 are drawn as 16 units onto a surface of 16 units.
            light.setDevicePixelRatio(px.devicePixelRatio());
            light.fill(Qt::transparent);
            QPainter shape(&light);
            shape.drawPixmap(0, 0, px);
            // SourceIn keeps the alpha already there and replaces the colour, so the white fill
            // takes on the template's shape, soft edges included.
            shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shape.fillRect(light.rect(), Qt::white);
            shape.end();
            px = light;
          }
          if (!px.isNull() && op.source.isEmpty()) p_.drawPixmap(r, px, QRectF(px.rect()));
          if (!px.isNull() && !op.source.isEmpty()) {
            // A part of an image (a mark of a small picture) lands on whole pixels, sharp.
            const Size size = op.image->size();
            // The source part is given in the image's own units and has to become pixels: for an
            // image 16 wide with a 32-pixel pixmap, x 4 and width 8 become 8 and 16. A size of
            // zero falls back to a scale of 1 instead of dividing by it.
            const double sx = size.width > 0 ? px.width() / size.width : 1;
            const double sy = size.height > 0 ? px.height() / size.height : 1;
            const QRectF from(op.source.minX() * sx, op.source.minY() * sy, op.source.width() * sx,
                              op.source.height() * sy);
            p_.drawPixmap(QRectF(std::round(r.x()), std::round(r.y()), r.width(), r.height()), px,
                          from);
          }
          // Otherwise the image's fraction would also fade what is drawn after it.
          p_.setOpacity(1);
        }
        break;
      case DrawOp::Kind::FillRect:
        p_.fillRect(r, brushOf(op.color));
        break;
      case DrawOp::Kind::StrokeRect:
        p_.setPen(QPen(brushOf(op.color), op.lineWidth));
        p_.setBrush(Qt::NoBrush);
        // Half a pixel in on each side keeps a line of width 1 inside the rectangle: for 0 to 10
        // the line runs at 0.5 and 9.5.
        p_.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
      case DrawOp::Kind::StrokeLine:
        // Only the first two points are used, and with fewer nothing is drawn.
        if (op.points.size() >= 2) {
          p_.setPen(QPen(brushOf(op.color), op.lineWidth));
          p_.drawLine(pointOf(op.points[0]), pointOf(op.points[1]));
        }
        break;
      case DrawOp::Kind::FillPolygon: {
        QPolygonF polygon;
        for (Point p : op.points)
          polygon << pointOf(p);
        p_.setPen(Qt::NoPen);
        p_.setBrush(brushOf(op.color));
        p_.drawPolygon(polygon);
        break;
      }
      case DrawOp::Kind::FillOval:
        p_.setPen(Qt::NoPen);
        p_.setBrush(brushOf(op.color));
        p_.drawEllipse(r);
        break;
      case DrawOp::Kind::StrokeOval:
        p_.setPen(QPen(brushOf(op.color), op.lineWidth));
        p_.setBrush(Qt::NoBrush);
        p_.drawEllipse(r);
        break;
      case DrawOp::Kind::LinearGradient: {
        if (op.colors.empty()) break;
        // The angle turns the direction from left-to-right towards the top (y up).
        const double a = op.angle * M_PI / 180.0;
        const QPointF c = r.center();
        // At 0 degrees the gradient runs from the left edge to the right; at 90, d points up the
        // canvas, so the first colour is at the bottom and the last at the top.
        const QPointF d(std::cos(a) * r.width() / 2, -std::sin(a) * r.height() / 2);
        QLinearGradient gradient(c - d, c + d);
        // The colours are spaced evenly: three of them sit at 0, 0.5 and 1. A single one goes at
        // 0, which avoids dividing by zero and fills the whole rectangle with it.
        const std::size_t n = op.colors.size();
        for (std::size_t i = 0; i < n; ++i)
          gradient.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), brushOf(op.colors[i]));
        p_.fillRect(r, gradient);
        break;
      }
      case DrawOp::Kind::Text:
        if (op.text && op.oneLine)
          drawStyledLine(*op.text, r);
        else if (op.text)
          drawStyledText(*op.text, r);
        break;
    }
  }
  p_.restore();
}

}  // namespace pf::qt
