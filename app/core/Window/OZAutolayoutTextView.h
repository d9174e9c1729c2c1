#pragma once

#include "pf/ui/AttributedString.h"
#include "pf/ui/StackView.h"
#include "pf/ui/TextView.h"

// A text view that layout sizes by its text: as high as its laid-out lines (rounded up to a
// whole point), as wide as layout makes it, and firm about its height. Put in a stack view,
// it grows and shrinks with what it shows.
class OZAutolayoutTextView : public pf::TextView, public pf::IntrinsicSizing {
 public:
  static constexpr double kVerticalHuggingPriority = 750;

  explicit OZAutolayoutTextView(pf::Rect frame = {});

  pf::Size intrinsicContentSize() override;
  void layout() override;
  // Replaces the whole text.
  void setAttributedStringValue(const pf::AttributedString& text);

  // The nearest stack view above the view, or null.
  pf::StackView* enclosingStackView() const { return enclosing<pf::StackView>(); }
  // Puts the view in its stack view in place of the scroll view that encloses it, so that it
  // sits in the stack directly and grows with its text; nothing without both.
  void detachFromScrollView();
};
