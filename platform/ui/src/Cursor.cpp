/*
 * Hands out the standard cursors, each made on first request and then kept in a SystemCursors
 * record held by the current Runtime. Later calls under the same Runtime return the same object.
 */
#include "pf/ui/Cursor.h"

#include <memory>

#include "pf/Runtime.h"

namespace pf {

namespace {

struct SystemCursors {
  Ref<Cursor> arrow, pointingHand, closedHand;
};

SystemCursors& systemCursors() {
  return Runtime::current().obtain<SystemCursors>([] { return std::make_shared<SystemCursors>(); });
}

// slot is a reference into that record, so filling it here is what caches the cursor.
Ref<Cursor>& madeCursor(Ref<Cursor>& slot, Size size, Point hotSpot) {
  if (!slot) slot = make<Cursor>(make<Image>(size), hotSpot);
  return slot;
}

}  // namespace

Cursor::Cursor(const Ref<Image>& image, Point hotSpot) : image_(image), hotSpot_(hotSpot) {}

Ref<Cursor> Cursor::arrowCursor() {
  return madeCursor(systemCursors().arrow, Size{17, 23}, Point{4, 4});
}

Ref<Cursor> Cursor::pointingHandCursor() {
  return madeCursor(systemCursors().pointingHand, Size{32, 32}, Point{13, 8});
}

Ref<Cursor> Cursor::closedHandCursor() {
  return madeCursor(systemCursors().closedHand, Size{32, 32}, Point{16, 16});
}

}  // namespace pf
