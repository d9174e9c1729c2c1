/*
 * Keeps a star count and the control's text value in step, at 20 points a star. Values set by code
 * and clicks both end in setObjectValue, which derives the count, picks the image and stores the
 * normalised text.
 */
#include "app/core/Window/RatingSearchControlCell.h"

#include <string>

#include "app/core/Window/OZRatingImages.h"

RatingSearchControlCell::RatingSearchControlCell(pf::Rect frame) : pf::Button(frame) {
  setBordered(false);
  setButtonType(pf::ButtonType::MomentaryLight);
  setTitle(pf::String());
  setImage(OZRatingImages::imageNamed("rated_5"));
  pf::Control::setObjectValue(pf::Value("100"));
}

void RatingSearchControlCell::setObjectValue(const pf::Value& value) {
  pf::String text = value.isString() ? pf::String::literal(value.stringValue()) : pf::String();
  if (value.isInteger()) text = pf::String::literal(std::to_string(value.integerValue()));
  if (text.empty()) {
    m_nIndex = 5;
  } else {
    std::int64_t v = OZRatingImages::parseValue(text);
    // Integer division rounds down: "70" gives 3 stars and is stored as "60". Values outside 0 to
    // 100 give no stars.
    m_nIndex = (v >= 0 && v <= 100) ? int(v / 20) : 0;
  }
  setImage(OZRatingImages::imageNamed(imageName()));
  pf::Control::setObjectValue(pf::Value(std::to_string(m_nIndex * 20)));
}

const char* RatingSearchControlCell::imageName() const {
  // The count is the index, so the table needs an entry for each count from 0 to 5.
  return OZRatingImages::ratingImageNames()[std::size_t(m_nIndex)];
}

bool RatingSearchControlCell::trackMouseAt(double x) {
  if (x < 0) return false;
  // The result depends on the star hit and on the current count, so the old m_nIndex must still be
  // in place here.
  int n = OZRatingImages::starsAfterClick(OZRatingImages::starAt(x), m_nIndex);
  m_nIndex = n;
  setObjectValue(pf::Value(std::to_string(n * 20)));
  setNeedsDisplay(true);
  return true;
}
