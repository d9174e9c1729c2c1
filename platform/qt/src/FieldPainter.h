#pragma once

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace pf {
class LayoutManager;
class TextField;
}  // namespace pf

namespace pf::qt {

class EditedTextLayout;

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

  // Paints the edited text through a layout manager: the layout of its glyphs and what
  // paints them, to be called where the manager draws its glyphs.
  using TextDrawer =
      std::function<void(const EditedTextLayout& layout, const std::function<void()>& paint)>;

  // The field f drawn in r (canvas pixels); `focused` when it has the keyboard. While it has
  // it, the text shows the glyphs of `glyphs` and is painted through `through` when given.
  void draw(const TextField& f, const QRectF& r, bool focused,
            const LayoutManager* glyphs = nullptr, const TextDrawer& through = {});

 private:
  void drawMagnifier(const QRectF& r);
  void drawCancelButton(const QRectF& r);

  QPainter& p_;
  Palette palette_;
};

}  // namespace pf::qt
