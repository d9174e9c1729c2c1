#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Image.h"

// The rating scale the views share: field 72 holds "0" to "100", 20 per star, and a star
// spans 16 points. Images are the application's resources, by name.
class OZRatingImages {
 public:
  static constexpr double kStarWidth = 16.0;
  static constexpr int kMaxStars = 5;
  // Editable stars: "rated_0_ref" ... "rated_4_ref", "rated_5".
  static const std::array<const char*, 6>& ratingImageNames();
  // Read-only stars: nothing for none, then "rated_1" ... "rated_5".
  static const std::array<const char*, 6>& readOnlyImageNames();
  // The image of a name, or null when there is no such resource (or no name).
  static pf::Ref<pf::Image> imageNamed(const std::string& name);

  // The number at the start of the text (after white space), truncated toward zero; 0 when
  // there is none.
  static std::int64_t parseValue(const pf::String& text);
  // Stars for a value, clamped to the scale first: a value outside 0 to 100 counts as its
  // nearest end, so no index ever leaves 0 to 5.
  static int starsForClampedValue(std::int64_t value);
  // The star a click at x (from the left edge of the stars) lands on: truncate(x / 16 + 1).
  static int starAt(double x);
  // The stars after a click on star p with n shown: 5 past the last star, one less when
  // the highest lit star is clicked, else p.
  static int starsAfterClick(int p, int shown);
};
