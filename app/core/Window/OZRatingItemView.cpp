/*
 * Keeps a rating twice, as the value and as the number of stars, and changes both together in
 * setRating and mouseDown. A click is worked out into stars, offered to the save target, and then
 * taken over or dropped by the target's answer.
 */
#include "app/core/Window/OZRatingItemView.h"

#include <string>

#include "app/core/Window/OZRatingImages.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Window.h"

OZRatingItemView::OZRatingItemView(pf::Rect frame)
    : pf::View(frame), m_cachedHeight(frame.height()) {}

void OZRatingItemView::setRating(const std::wstring& text) {
  std::optional<pf::String> s = pf::String::fromWide(text);
  std::int64_t v = s ? OZRatingImages::parseValue(*s) : 0;
  // A value out of range becomes 0 here and is not moved to the nearest end: 120 shows no stars.
  m_nRating = (v >= 0 && v <= 100) ? int(v) : 0;
  // Rounds up, so 50 gives 2 + 1 = 3 stars while getRating still answers 50. The result stays
  // within 0 to 5, as imageName needs for its index.
  m_nIndex = m_nRating / 20 + (m_nRating % 20 ? 1 : 0);
  setNeedsDisplay(true);
}

std::wstring OZRatingItemView::getRating() const {
  return std::to_wstring(m_nRating);
}

const char* OZRatingItemView::imageName() const {
  const auto& names =
      m_bIsReadOnly ? OZRatingImages::readOnlyImageNames() : OZRatingImages::ratingImageNames();
  return names[std::size_t(m_nIndex)];
}

void OZRatingItemView::mouseDown(const pf::Event& e) {
  if (m_bIsReadOnly || e.type != pf::EventType::LeftMouseDown || e.clickCount != 1) return;
  double x = convertPointFrom(pf::Point{e.x, e.y}, nullptr).x;
  if (!(x > 0)) return;
  int n = OZRatingImages::starsAfterClick(OZRatingImages::starAt(x), m_nIndex);
  if (!window()) return;
  // The strong reference keeps the target alive during the call.
  pf::Ref<pf::Object> keep = m_saveTarget.lock();
  auto* target = dynamic_cast<OZRatingSaveTarget*>(keep.get());
  // The target is called before the view changes, so it still sees the old rating there and gets
  // the new one as an argument.
  std::optional<bool> saved = target ? target->saveRatingNow(*this, n * 20) : std::nullopt;
  if (saved && !*saved) return;  // not saved: the view keeps its rating
  m_nIndex = n;
  m_nRating = n * 20;
  setNeedsDisplay(true);
  if (saved) return;
  setChanged(true);
  // Called last, so that the handler finds the new rating and the changed flag in place.
  if (m_onChanged) m_onChanged();
}

bool OZRatingItemView::resignFirstResponder() {
  bool ok = pf::View::resignFirstResponder();
  if (ok)
    pf::NotificationCenter::defaultCenter().post(kResignedFirstResponder,
                                                 pf::Value(pf::Ref<pf::Object>(this)));
  return ok;
}

void OZRatingItemView::sizeToFit() {
  setFrameSize(pf::Size{frame().width(), m_cachedHeight});
}
