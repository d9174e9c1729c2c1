// Pages drawn as cards: the page on white with a soft shadow, and the reading bar over it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZReadingBar.h"
#include "pf/pdf/TiffData.h"

namespace Refloom {

namespace {

// Coverage of the rectangle [x0, x1) x [y0, y1) (rows down), blurred by a box of the
// radius twice over, which comes close to the soft edge a shadow has.
std::vector<float> blurredCoverage(int width, int height, int x0, int y0, int x1, int y1,
                                   int radius) {
  // The mask starts as 1 inside the clipped rectangle and 0 outside; the blur turns that into
  // shares between 0 and 1.
  std::vector<float> a(std::size_t(width) * height, 0.f);
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
      a[std::size_t(y) * width + x] = 1;
  if (radius <= 0) return a;
  std::vector<float> t(a.size());
  // The divisor stays the same where the window hangs over the picture's border, so whatever lies
  // outside counts as uncovered. A radius of 4 averages 9 cells, and the two passes together reach
  // 8 cells past the rectangle.
  const float n = float(2 * radius + 1);
  for (int pass = 0; pass < 2; ++pass) {
    // The square box is split into a row pass into t and a column pass back into a. The second
    // buffer is needed because each sum still reads neighbours that must not be overwritten yet.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int xx = x + k;
          if (xx >= 0 && xx < width) sum += a[std::size_t(y) * width + xx];
        }
        t[std::size_t(y) * width + x] = sum / n;
      }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int yy = y + k;
          if (yy >= 0 && yy < height) sum += t[std::size_t(yy) * width + x];
        }
        a[std::size_t(y) * width + x] = sum / n;
      }
  }
  return a;
}

// Nothing is bounds-checked here, so callers clip x and y first, and the colour must already be
// multiplied by its alpha. On a little-endian machine blue comes first and alpha last.
void putPixel(pf::pdf::Image& image, int x, int y, std::uint8_t a, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
  std::uint8_t* p = &image.pixels[std::size_t(y) * image.stride + std::size_t(x) * 4];
  // Premultiplied ARGB in the machine's own order, as the renderer gives it.
  const std::uint32_t v =
      std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(&v), 4, p);
}

}  // namespace

// A size above 0 is the card's longer side with the blur margins included; otherwise the page
// keeps scale 1 and the margins are added around it. The box matters only to the reading bar.
std::optional<pf::pdf::Image> thumbnailWithSize_forBox_shadowBlurRadius_shadowOffset_readingBar(
    pf::pdf::Page& page, double size, pf::pdf::Box box, double blur, pf::Size offset,
    const OZReadingBar* bar) {
  const pf::Size shown = page.displaySize();
  const double w = shown.width, h = shown.height;
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const double b = std::max(0.0, std::round(blur));
  double width = w + 2 * b, height = h + 2 * b, scale = 1;
  if (size > 0) {
    // The margins come off before the page's proportion is applied and go back on after. With size
    // 128, blur 4 and a page of 612 x 792, 120 * 612 / 792 + 8 rounds to 101, so the card is 101 x
    // 128 and the scale about 0.1515.
    const double shorter = std::round((size - 2 * b) * std::min(w, h) / std::max(w, h) + 2 * b);
    width = w >= h ? size : shorter;
    height = w >= h ? shorter : size;
    scale = std::min((width - 2 * b) / w, (height - 2 * b) / h);
  }
  // A size that the two margins use up leaves no room for the page and ends here, such as size 8
  // with blur 4.
  if (!(scale > 0)) return std::nullopt;
  std::optional<pf::pdf::Image> drawn = page.render(scale);
  if (!drawn) return std::nullopt;

  pf::pdf::Image card;
  card.width = static_cast<int>(width);
  card.height = static_cast<int>(height);
  card.stride = card.width * 4;
  card.pixels.assign(std::size_t(card.stride) * card.height, 0);
  // The card, in rows down: inset by the blur, lifted against the shadow's offset.
  const int dx = static_cast<int>(std::round(offset.width));
  const int dy = static_cast<int>(std::round(offset.height));
  // The offset counts y upwards, so a negative height lifts the card and leaves the shadow showing
  // below. With blur 4 and offset -3 on a card 128 high, top is 1 and bottom 121, while the
  // shadow's rectangle stays at 4 to 124.
  const int left = int(b) - dx, top = int(b) + dy;
  const int right = card.width - int(b) - dx, bottom = card.height - int(b) + dy;
  if (b > 0) {
    // The shadow lies where the card would be without the lift: black at half strength.
    const std::vector<float> shade =
        blurredCoverage(card.width, card.height, int(b), int(b), card.width - int(b),
                        card.height - int(b), static_cast<int>(std::ceil(b / 2)));
    for (int y = 0; y < card.height; ++y)
      for (int x = 0; x < card.width; ++x) {
        const float a = 0.5f * shade[std::size_t(y) * card.width + x];
        if (a > 0) putPixel(card, x, y, std::uint8_t(std::lround(a * 255)), 0, 0, 0);
      }
  }
  for (int y = std::max(top, 0); y < std::min(bottom, card.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, card.width); ++x)
      putPixel(card, x, y, 255, 255, 255, 255);
  // The page over the white, source over.
  for (int y = 0; y < drawn->height; ++y) {
    const int cy = top + y;
    if (cy < 0 || cy >= card.height) continue;
    for (int x = 0; x < drawn->width; ++x) {
      const int cx = left + x;
      if (cx < 0 || cx >= card.width) continue;
      const std::uint8_t* s = &drawn->pixels[std::size_t(y) * drawn->stride + std::size_t(x) * 4];
      std::uint8_t* d = &card.pixels[std::size_t(cy) * card.stride + std::size_t(cx) * 4];
      const unsigned sa = s[3];
      // The same sum serves all four bytes because they are premultiplied: black of alpha 128 over
      // white gives colour 0 + 255 * 127 / 255 = 127 and alpha 128 + 127 = 255.
      for (int c = 0; c < 4; ++c)
        d[c] = std::uint8_t(s[c] + d[c] * (255 - sa) / 255);
    }
  }
  if (bar) {
    // The page's lower left in pixels counted up from the card's bottom.
    const pf::Point origin{double(left), double(card.height - top - drawn->height)};
    bar->drawForPage_withBox(&page, box, card, scale, origin);
  }
  return card;
}

std::optional<pf::pdf::Image> thumbnailWithSize_forBox_readingBar(pf::pdf::Page& page, double size,
                                                                  pf::pdf::Box box,
                                                                  const OZReadingBar* bar) {
  // Size 128 gives blur 4 and offset -3; a size under 16 rounds to blur 0 and so has no shadow.
  const double blur = std::round(size / 32);
  return thumbnailWithSize_forBox_shadowBlurRadius_shadowOffset_readingBar(
      page, size, box, blur, pf::Size{0, -std::ceil(0.75 * blur)}, bar);
}

std::optional<pf::pdf::Image> pageImage(pf::pdf::Page& page) {
  return thumbnailWithSize_forBox_shadowBlurRadius_shadowOffset_readingBar(
      page, 0, pf::pdf::Box::Crop, 0, pf::Size{0, 0}, nullptr);
}

std::optional<std::string> TIFFDataForRect(pf::pdf::Page& page, const pf::Rect& rect) {
  const pf::Rect crop = page.boundsForBox(pf::pdf::Box::Crop);
  const pf::Rect media = page.boundsForBox(pf::pdf::Box::Media);
  // A zero rectangle stands for the whole page, while any other empty one is refused.
  const bool whole = rect == pf::Rect() || rect == crop || rect == media;
  if (!whole && rect.isEmpty()) return std::nullopt;
  std::optional<pf::pdf::Image> drawn = pageImage(page);
  if (!drawn) return std::nullopt;
  if (whole) {
    std::string data = pf::pdf::tiffData(*drawn);
    if (data.empty()) return std::nullopt;
    return data;
  }
  // The rectangle as shown, then in the picture's pixels (rows down from its top).
  const pf::Rect shown = page.displayRectFromPage(rect);
  const double shownHeight = page.displaySize().height;
  const long left = std::lround(shown.minX());
  // The page was drawn at scale 1, so a page unit is a pixel and only y is turned over: shown y
  // 700 to 750 on a page 792 high starts at row 42.
  const long top = std::lround(shownHeight - shown.maxY());
  const long width = std::lround(shown.width()), height = std::lround(shown.height());
  if (width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15) return std::nullopt;
  pf::pdf::Image cut;
  cut.width = int(width);
  cut.height = int(height);
  cut.stride = cut.width * 4;
  cut.pixels.assign(std::size_t(cut.stride) * std::size_t(cut.height), 0);
  for (long y = 0; y < height; ++y) {
    const long sy = top + y;
    if (sy < 0 || sy >= drawn->height) continue;
    // Only columns the drawing has are copied, and the rest of the cut stays transparent. With
    // left -10 and width 50, column 0 of the drawing lands in column 10 of the cut.
    const long from = std::max(0L, -left), to = std::min(width, long(drawn->width) - left);
    if (from >= to) continue;
    std::copy_n(&drawn->pixels[std::size_t(sy) * drawn->stride + std::size_t(left + from) * 4],
                std::size_t(to - from) * 4,
                &cut.pixels[std::size_t(y) * cut.stride + std::size_t(from) * 4]);
  }
  std::string data = pf::pdf::tiffData(cut);
  if (data.empty()) return std::nullopt;
  return data;
}

}  // namespace Refloom
