/*
 * Draws swatches and cursor images in code and keeps named images in a registry that belongs to
 * the current runtime. makeCursorImages fills the registry: it draws the two resize cursors, then
 * looks up each note image by name and composes it with the system arrow. Lookups try the registry
 * first and then the rating images' resources, so a registered image hides a resource of the same
 * name. The swatch methods return a new image on each call and leave the registry alone.
 */
#include "app/core/Window/OZImageExtensions.h"

#include <map>
#include <memory>
#include <vector>

#include "app/core/Window/OZDrawnImage.h"
#include "app/core/Window/OZRatingImages.h"
#include "pf/Runtime.h"
#include "pf/ui/Cursor.h"

namespace {

// The transparent comparator std::less<> lets imageNamed search with a string_view without first
// building a std::string.
struct RegisteredImages {
  std::map<std::string, pf::Ref<pf::Image>, std::less<>> images;
};

// The factory runs when the runtime holds no registry yet; later calls get the same object back,
// so images registered by one caller are seen by the others.
RegisteredImages& registeredImages() {
  return pf::Runtime::current().obtain<RegisteredImages>(
      [] { return std::make_shared<RegisteredImages>(); });
}

// Outline of the 45° resize cursor and its black inside, in points from the bottom left.
const std::vector<pf::Point> kResize45Outline = {
    {2, 2},  {8, 2},  {8, 4},  {7, 5},   {8, 6},  {13, 1}, {15, 3}, {10, 8},
    {11, 9}, {12, 8}, {14, 8}, {14, 14}, {8, 14}, {8, 12}, {9, 11}, {8, 10},
    {3, 15}, {1, 13}, {6, 8},  {5, 7},   {4, 8},  {2, 8}};
// Its corners lie inside the outline's, for example (3,3) against (2,2), which leaves a white rim
// that keeps the cursor visible on dark backgrounds.
const std::vector<pf::Point> kResize45Inner = {
    {3, 3},   {7, 3},  {5.5, 4.5},   {8, 7}, {13, 2}, {14, 3}, {9, 8}, {11.5, 10.5}, {13, 9},
    {13, 13}, {9, 13}, {10.5, 11.5}, {8, 9}, {3, 14}, {2, 13}, {7, 8}, {4.5, 5.5},   {3, 7}};

// Flips the points left to right on the 16-point canvas: (2,2) becomes (14,2), and x = 8 stays
// where it is. The 16 must match the size used in resizeCursorImage.
std::vector<pf::Point> mirroredAboutCentre(const std::vector<pf::Point>& points) {
  std::vector<pf::Point> out;
  out.reserve(points.size());
  for (pf::Point p : points)
    out.push_back(pf::Point{16 - p.x, p.y});
  return out;
}

pf::Ref<pf::Image> resizeCursorImage(const std::vector<pf::Point>& outline,
                                     const std::vector<pf::Point>& inner) {
  auto image = pf::make<OZDrawnImage>(pf::Size{16, 16});
  pf::GraphicsContext& g = image->drawing();
  g.fillRect(pf::Rect(0, 0, 16, 16), pf::Color::clearColor());
  // White goes first and black over it; the other way round the outline would cover the inside.
  g.fillPolygon(outline, pf::Color::whiteColor());
  g.fillPolygon(inner, pf::Color::blackColor());
  return image;
}

struct NoteCursorImage {
  const char* note;
  const char* cursor;
};

// Pairs each note image with the name its cursor is registered under. A new note tool needs a row
// here, or makeCursorImages builds no cursor for it.
const NoteCursorImage kNoteCursorImages[] = {
    {OZImageExtensions::OZImageNameTextNote, OZImageExtensions::OZImageNameTextNoteCursor},
    {OZImageExtensions::OZImageNameAnchoredNote, OZImageExtensions::OZImageNameAnchoredNoteCursor},
    {OZImageExtensions::OZImageNameCircleNote, OZImageExtensions::OZImageNameCircleNoteCursor},
    {OZImageExtensions::OZImageNameSquareNote, OZImageExtensions::OZImageNameSquareNoteCursor},
    {OZImageExtensions::OZImageNameHighlightNote,
     OZImageExtensions::OZImageNameHighlightNoteCursor},
    {OZImageExtensions::OZImageNameUnderlineNote,
     OZImageExtensions::OZImageNameUnderlineNoteCursor},
    {OZImageExtensions::OZImageNameStrikeOutNote,
     OZImageExtensions::OZImageNameStrikeOutNoteCursor},
    {OZImageExtensions::OZImageNameLineNote, OZImageExtensions::OZImageNameLineNoteCursor},
    {OZImageExtensions::OZImageNameInkNote, OZImageExtensions::OZImageNameInkNoteCursor},
};

}  // namespace

pf::Ref<pf::Image> OZImageExtensions::swatchWithColor_borderColor_size(
    const pf::Ref<pf::Color>& fill, const pf::Ref<pf::Color>& border, pf::Size size) {
  auto image = pf::make<OZDrawnImage>(size);
  const pf::Rect all(pf::Point{}, size);
  image->drawing().fillRect(all, fill);
  // The border is stroked after the fill so that the fill does not cover it.
  image->drawing().strokeRect(all, border);
  return image;
}

pf::Ref<pf::Image> OZImageExtensions::colorGradientSwatchWithBorderColor_size(
    const pf::Ref<pf::Color>& border, pf::Size size) {
  auto image = pf::make<OZDrawnImage>(size);
  const pf::Rect all(pf::Point{}, size);
  image->drawing().fillLinearGradient(
      all,
      {pf::Color::redColor(), pf::Color::named("orangeColor"), pf::Color::named("yellowColor"),
       pf::Color::named("greenColor"), pf::Color::blueColor(), pf::Color::named("purpleColor"),
       pf::Color::named("grayColor"), pf::Color::blackColor()},
      0);
  image->drawing().strokeRect(all, border);
  return image;
}

// The arrow is placed by its height because y counts from the bottom: a 16-point arrow starts at y
// = 24 and touches the top. The image keeps its own size from (3,0) and is drawn second, so it
// covers the arrow where they overlap. A null image leaves the arrow alone on the canvas.
pf::Ref<pf::Image> OZImageExtensions::copyArrowCursorImage(const pf::Ref<pf::Image>& image) {
  constexpr double kWidth = 24, kHeight = 40;
  auto composed = pf::make<OZDrawnImage>(pf::Size{kWidth, kHeight});
  pf::GraphicsContext& g = composed->drawing();
  g.fillRect(pf::Rect(0, 0, kWidth, kHeight), pf::Color::clearColor());
  pf::Ref<pf::Cursor> arrow = pf::Cursor::arrowCursor();
  const pf::Size arrowSize = arrow->image()->size();
  g.drawImage(pf::Ref<pf::Image>(arrow->image()),
              pf::Rect(pf::Point{0, kHeight - arrowSize.height}, arrowSize),
              pf::CompositingOperation::SourceOver, 1.0, false);
  if (image)
    g.drawImage(image, pf::Rect(pf::Point{3, 0}, image->size()),
                pf::CompositingOperation::SourceOver, 1.0, false);
  return composed;
}

void OZImageExtensions::makeCursorImages() {
  // The first cursor's name stands for the whole set, so registering an image under it beforehand
  // would skip all the others.
  if (registeredImages().images.count(OZImageNameResizeDiagonal45Cursor)) return;
  registerImage(OZImageNameResizeDiagonal45Cursor,
                resizeCursorImage(kResize45Outline, kResize45Inner));
  registerImage(OZImageNameResizeDiagonal135Cursor,
                resizeCursorImage(mirroredAboutCentre(kResize45Outline),
                                  mirroredAboutCentre(kResize45Inner)));
  for (const NoteCursorImage& n : kNoteCursorImages) {
    // Without the artwork a note still gets its arrow.
    pf::Ref<pf::Image> note = imageNamed(n.note);
    registerImage(n.cursor, copyArrowCursorImage(note));
  }
}

pf::Ref<pf::Image> OZImageExtensions::imageNamed(std::string_view name) {
  RegisteredImages& r = registeredImages();
  if (auto it = r.images.find(name); it != r.images.end()) return it->second;
  return OZRatingImages::imageNamed(std::string(name));
}

// A second image under the same name replaces the first.
void OZImageExtensions::registerImage(const std::string& name, const pf::Ref<pf::Image>& image) {
  registeredImages().images[name] = image;
}
