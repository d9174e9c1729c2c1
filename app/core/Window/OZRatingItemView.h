#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "pf/Weak.h"
#include "pf/ui/View.h"

class OZRatingItemView;

// Where a click on the stars of a reference's rating goes: the window that shows the
// reference saves it to the library at once (answering whether it did), or answers nothing
// when the rating only marks the field changed (a new reference, another kind of window).
class OZRatingSaveTarget {
 public:
  virtual ~OZRatingSaveTarget() = default;
  virtual std::optional<bool> saveRatingNow(OZRatingItemView& view, int value) = 0;
};

// The rating row's contents in the reference editor: zero to five stars from field 72. A
// click sets the stars; an existing reference is saved at once, otherwise the field is
// marked changed.
class OZRatingItemView : public pf::View {
 public:
  static constexpr const char* kResignedFirstResponder =
      "NSTextViewResignedFirstResponderNotification";

  explicit OZRatingItemView(pf::Rect frame = {});

  bool isFlipped() const override { return true; }
  // A value outside 0 to 100 (or no number) shows no stars; 50 shows three.
  void setRating(const std::wstring& text);
  std::wstring getRating() const;
  int stars() const { return m_nIndex; }
  int ratingValue() const { return m_nRating; }
  // The image shown now, by name (empty: nothing drawn).
  const char* imageName() const;

  bool getReadOnly() const { return m_bIsReadOnly; }
  void setReadOnly(bool b) { m_bIsReadOnly = b; }
  bool changed() const { return m_changed; }
  void setChanged(bool b) { m_changed = b; }
  // The object that saves a click at once; held weakly, found by the window.
  void setSaveTarget(pf::Object* target) { m_saveTarget = pf::Weak<pf::Object>(target); }
  // Told when a click marks the rating changed (it was not saved at once).
  void setChangeHandler(std::function<void()> handler) { m_onChanged = std::move(handler); }

  void mouseDown(const pf::Event& e) override;
  bool becomeFirstResponder() override { return false; }
  bool resignFirstResponder() override;
  void sizeToFit() override;

 private:
  bool m_changed = false;
  bool m_bIsReadOnly = false;
  double m_cachedHeight;
  int m_nIndex = 0;
  int m_nRating = 0;
  pf::Weak<pf::Object> m_saveTarget;
  std::function<void()> m_onChanged;
};
