/*
 * Shows and edits a star count, turning it into text and back at 20 per star. Text, clicks and the
 * space bar all end in setRating, which keeps the count within range; the two kinds of user input
 * then send the action, so the target reads the new count.
 */
#include "app/core/Window/OZRatingsControl.h"

#include <algorithm>
#include <string>

#include "app/core/Window/OZRatingImages.h"

namespace {
// The zero-star image's size, when the resource is missing.
constexpr double kStarsImageWidth = 5 * OZRatingImages::kStarWidth;
constexpr double kStarsImageHeight = 16;
}  // namespace

OZRatingsControl::OZRatingsControl(pf::Rect frame) : pf::Control(frame) {
  double h = kStarsImageHeight, w = kStarsImageWidth;
  if (auto image = OZRatingImages::imageNamed(OZRatingImages::ratingImageNames()[0])) {
    w = image->size().width;
    h = image->size().height;
  }
  // Worked out once, from the height at construction: a height of 22 and an image of 16 give y =
  // 3.5.
  m_imageRect = pf::Rect(0, (bounds().height() - h + 1) / 2, w, h);
}

void OZRatingsControl::setRating(std::int64_t stars) {
  m_rating = std::clamp<std::int64_t>(stars, 0, OZRatingImages::kMaxStars);
  setNeedsDisplay(true);
}

void OZRatingsControl::setStringValue(const pf::String& text) {
  // Part stars are lost on the way: "50" becomes 2 stars, and stringValue then answers "40".
  setRating(OZRatingImages::starsForClampedValue(OZRatingImages::parseValue(text)));
}

pf::String OZRatingsControl::stringValue() const {
  return pf::String::literal(std::to_string(m_rating * 20));
}

const char* OZRatingsControl::imageName() const {
  return OZRatingImages::ratingImageNames()[std::size_t(m_rating)];
}

void OZRatingsControl::mouseDown(const pf::Event& e) {
  if (e.type != pf::EventType::LeftMouseDown || e.clickCount != 1) return;
  pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  if (!m_imageRect.contains(p)) return;
  int star = OZRatingImages::starAt(p.x - m_imageRect.minX());
  // An image wider than five stars can give 6 or more, which counts as 5. With 3 shown, a click at
  // 40 lands on star 3 and leaves 2.
  setRating(star >= 6 ? 5 : (star == m_rating ? star - 1 : star));
  sendAction(action(), target());
}

void OZRatingsControl::keyDown(const pf::Event& e) {
  if (!e.characters.empty() && e.characters[0] == u' ') {
    // After five stars the next press goes back to none.
    setRating((m_rating + 1) % 6);
    sendAction(action(), target());
    return;
  }
  pf::Control::keyDown(e);
}
