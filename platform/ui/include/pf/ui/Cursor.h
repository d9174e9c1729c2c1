#pragma once

#include "pf/Ref.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Image.h"

namespace pf {

// A mouse cursor: an image and the point of it that is the mouse position (from the
// image's top-left corner). The system's cursors are one object each per runtime.
class Cursor : public Object {
 public:
  Cursor(const Ref<Image>& image, Point hotSpot);

  static Ref<Cursor> arrowCursor();
  static Ref<Cursor> pointingHandCursor();
  static Ref<Cursor> closedHandCursor();

  Image* image() const { return image_.get(); }
  Point hotSpot() const { return hotSpot_; }

 private:
  Ref<Image> image_;
  Point hotSpot_;
};

}  // namespace pf
