/*
 * Serves every cursor through keptCursor, which looks in a per-runtime map keyed by image name and
 * builds the cursor only when the name is not there yet. The public functions differ just in the
 * image name and in whether the cursor is for resizing, which decides its hot spot.
 */
#include "app/core/Window/OZCursorExtensions.h"

#include <map>
#include <memory>
#include <string>

#include "app/core/Window/OZImageExtensions.h"
#include "pf/Runtime.h"

namespace {

// The transparent comparator std::less<> lets find compare a plain C string with the keys without
// building a std::string.
struct KeptCursors {
  std::map<std::string, pf::Ref<pf::Cursor>, std::less<>> cursors;
};

pf::Ref<pf::Cursor> keptCursor(const char* imageName, bool resize) {
  auto& kept = pf::Runtime::current()
                   .obtain<KeptCursors>([] { return std::make_shared<KeptCursors>(); })
                   .cursors;
  if (auto it = kept.find(imageName); it != kept.end()) return it->second;
  // The image is looked up only when the cursor is built, and later requests return the kept
  // cursor without asking again. The images therefore have to be made before a cursor is first
  // requested.
  pf::Ref<pf::Image> image = OZImageExtensions::imageNamed(imageName);
  // Note cursors borrow the hot spot of the platform's arrow, so clicks land where the ordinary
  // pointer's would.
  const pf::Point hotSpot = resize ? pf::Point{8, 8} : pf::Cursor::arrowCursor()->hotSpot();
  auto cursor = pf::make<pf::Cursor>(image, hotSpot);
  kept.emplace(imageName, cursor);
  return cursor;
}

}  // namespace

pf::Ref<pf::Cursor> OZCursorExtensions::textNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameTextNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::anchoredNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameAnchoredNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::circleNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameCircleNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::squareNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameSquareNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::highlightNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameHighlightNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::underlineNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameUnderlineNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::strikeOutNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameStrikeOutNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::lineNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameLineNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::inkNoteCursor() {
  return keptCursor(OZImageExtensions::OZImageNameInkNoteCursor, false);
}
pf::Ref<pf::Cursor> OZCursorExtensions::resizeDiagonal45Cursor() {
  return keptCursor(OZImageExtensions::OZImageNameResizeDiagonal45Cursor, true);
}
pf::Ref<pf::Cursor> OZCursorExtensions::resizeDiagonal135Cursor() {
  return keptCursor(OZImageExtensions::OZImageNameResizeDiagonal135Cursor, true);
}
