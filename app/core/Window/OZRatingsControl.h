#pragma once

#include <cstdint>

#include "pf/String.h"
#include "pf/ui/Control.h"

// The rating of a search criterion: zero to five stars, read and written as text ("0" to
// "100"); a click on the stars or the space bar changes it and sends the action.
class OZRatingsControl : public pf::Control {
 public:
  explicit OZRatingsControl(pf::Rect frame = {});

  std::int64_t rating() const { return m_rating; }
  void setRating(std::int64_t stars);
  // Text outside 0 to 100 counts as its nearest end before it becomes stars.
  void setStringValue(const pf::String& text) override;
  pf::String stringValue() const override;
  // Where the stars are drawn: at the left, centred vertically.
  pf::Rect imageRect() const { return m_imageRect; }
  // The image shown now, by name.
  const char* imageName() const;

  bool acceptsFirstResponder() const override { return true; }
  void mouseDown(const pf::Event& e) override;
  void keyDown(const pf::Event& e) override;

 private:
  std::int64_t m_rating = 0;
  pf::Rect m_imageRect;
};
