#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace pf {
class TextField;
}

namespace pf::qt {

// Draws a one-line text field as the person edits it: its frame and background when
// editable, its text or its placeholder, and while it has the keyboard its selection and
// insertion point where the model has them; a search field adds its magnifier and, while it
// holds text, the cancel button that empties it.
class FieldPainter {
 public:
  struct Palette {
    QColor text, disabled, background, frame, placeholder, caret, selection;
  };

  FieldPainter(QPainter& painter, const Palette& palette) : p_(painter), palette_(palette) {}

  // The field f drawn in r (canvas pixels); `focused` when it has the keyboard.
  void draw(const TextField& f, const QRectF& r, bool focused);

 private:
  void drawMagnifier(const QRectF& r);
  void drawCancelButton(const QRectF& r);

  QPainter& p_;
  Palette palette_;
};

}  // namespace pf::qt
