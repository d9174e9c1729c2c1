#pragma once

#include <vector>

#include "pf/Ref.h"
#include "pf/ui/View.h"

namespace pf {

// What a view that sizes itself tells the layout: the size its contents ask for on each
// axis (NoIntrinsicMetric where it asks for none) and how firmly it keeps to that size.
// Views that take part derive from it beside pf::View.
class IntrinsicSizing {
 public:
  static constexpr double NoIntrinsicMetric = -1;
  static constexpr double DefaultLowPriority = 250;

  virtual ~IntrinsicSizing() = default;
  virtual Size intrinsicContentSize() = 0;
  // The size asked before must be asked again.
  virtual void invalidateIntrinsicContentSize() { intrinsicSizeInvalid_ = true; }
  bool intrinsicSizeInvalid() const { return intrinsicSizeInvalid_; }
  // A layout pass over the view, before its size is asked.
  virtual void layout() { intrinsicSizeInvalid_ = false; }

  double verticalContentHuggingPriority() const { return verticalHugging_; }
  void setVerticalContentHuggingPriority(double p) { verticalHugging_ = p; }
  double horizontalContentHuggingPriority() const { return horizontalHugging_; }
  void setHorizontalContentHuggingPriority(double p) { horizontalHugging_ = p; }

 private:
  bool intrinsicSizeInvalid_ = true;
  double verticalHugging_ = DefaultLowPriority;
  double horizontalHugging_ = DefaultLowPriority;
};

// Views arranged in one column from the top (the view is flipped), each as wide as the
// stack and as high as its intrinsic height (its frame's height when it has none), with a
// fixed spacing between neighbours. Arranged views are subviews; other subviews are left
// where they are.
class StackView : public View {
 public:
  explicit StackView(Rect frame = {});

  bool isFlipped() const override { return true; }
  double spacing() const { return spacing_; }
  void setSpacing(double spacing) { spacing_ = spacing; }

  const std::vector<Ref<View>>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(const Ref<View>& view);
  // Index past the end appends.
  void insertArrangedSubview(const Ref<View>& view, std::size_t index);
  // Takes the view out of the arrangement and out of the stack.
  void removeArrangedSubview(View& view);
  // The view's place in the arrangement, or -1.
  long indexOfArrangedSubview(const View& view) const;

  // Lays the arranged views out: each sizing view's own layout pass first.
  void layout();
  // The height the arrangement takes.
  double fittingHeight();

 private:
  double heightOf(View& view);

  std::vector<Ref<View>> arranged_;
  double spacing_ = 8;
};

}  // namespace pf
