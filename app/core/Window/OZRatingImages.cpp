/*
 * Turns rating text into a number, a number into stars and a click into a new star count, and
 * finds the picture for a name. Nothing is kept between calls beyond the two constant name tables,
 * which are indexed by star count.
 */
#include "app/core/Window/OZRatingImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "pf/Bundle.h"

const std::array<const char*, 6>& OZRatingImages::ratingImageNames() {
  static const std::array<const char*, 6> names = {"rated_0_ref", "rated_1_ref", "rated_2_ref",
                                                   "rated_3_ref", "rated_4_ref", "rated_5"};
  return names;
}

const std::array<const char*, 6>& OZRatingImages::readOnlyImageNames() {
  static const std::array<const char*, 6> names = {"",        "rated_1", "rated_2",
                                                   "rated_3", "rated_4", "rated_5"};
  return names;
}

pf::Ref<pf::Image> OZRatingImages::imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  if (!bundle) return nullptr;
  auto path = bundle->pathForResource(name, "png");
  if (!path) path = bundle->pathForResource(name, "tiff");
  return path ? pf::Image::byReferencingFile(path->string()) : nullptr;
}

std::int64_t OZRatingImages::parseValue(const pf::String& text) {
  std::string s = text.displayUtf8();
  const char* p = s.c_str();
  char* end = nullptr;
  double v = std::strtod(p, &end);
  // end stays at p when no number was read. Infinity and NaN must stop here, since they have no
  // integer value to cast to.
  if (end == p || !std::isfinite(v)) return 0;
  v = std::trunc(v);
  // Keeps the cast within the range of a 64-bit integer.
  if (v > 1e15) return std::int64_t(1e15);
  if (v < -1e15) return std::int64_t(-1e15);
  return std::int64_t(v);
}

int OZRatingImages::starsForClampedValue(std::int64_t value) {
  // Part stars are dropped: 59 gives 2, 60 gives 3.
  return int(std::clamp<std::int64_t>(value, 0, 100) / 20);
}

int OZRatingImages::starAt(double x) {
  // 15.9 gives 1, 16 gives 2, and 80, just past the last star, gives 6.
  return int(std::trunc(x / kStarWidth + 1));
}

int OZRatingImages::starsAfterClick(int p, int shown) {
  if (p > kMaxStars) return kMaxStars;
  return p == shown ? p - 1 : p;
}
