#pragma once

#include "pf/Object.h"
#include "pf/Value.h"
#include "pf/ui/Geometry.h"

namespace pf {

class GraphicsContext;
class View;

// What lies behind a cell's content: a light background, or a dark one (a selected row),
// on which template images are drawn light.
enum class BackgroundStyle : int { Light = 0, Dark = 1 };

// The cell of an image column: the table gives it each row's value (an image) and whether
// the row is selected, and records what it draws.
class ImageCell : public Object {
 public:
  ImageCell();
  ~ImageCell() override;

  const Value& objectValue() const { return value_; }
  void setObjectValue(const Value& value) { value_ = value; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  BackgroundStyle backgroundStyle() const { return style_; }
  void setBackgroundStyle(BackgroundStyle style) { style_ = style; }

  // Records the image centred in the frame at its own size, scaled down to fit when larger.
  virtual void drawInteriorWithFrame_inView(GraphicsContext& context, const Rect& frame,
                                            View& view);

 private:
  Value value_;
  bool highlighted_ = false;
  BackgroundStyle style_ = BackgroundStyle::Light;
};

}  // namespace pf
