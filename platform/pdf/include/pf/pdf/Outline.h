#pragma once

#include <optional>
#include <vector>

#include "pf/Geometry.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"

namespace pf::pdf {

// A place in a document: a page (its index) and, when the file gives one, a point on it
// in page space.
struct Destination {
  int pageIndex = 0;
  std::optional<Point> point;
  bool operator==(const Destination&) const = default;
};

// One entry of a document's outline (its bookmarks): a label, a destination when it leads
// somewhere, and its children. The root has no label.
class OutlineItem : public Object {
 public:
  const String& label() const { return label_; }
  const std::optional<Destination>& destination() const { return destination_; }
  std::size_t numberOfChildren() const { return children_.size(); }
  OutlineItem* childAtIndex(std::size_t i) const {
    return i < children_.size() ? children_[i].get() : nullptr;
  }
  OutlineItem* parent() const { return parent_.get(); }

  void setLabel(String label) { label_ = std::move(label); }
  void setDestination(std::optional<Destination> d) { destination_ = d; }
  void addChild(const Ref<OutlineItem>& child);

 private:
  String label_;
  std::optional<Destination> destination_;
  std::vector<Ref<OutlineItem>> children_;
  Weak<OutlineItem> parent_;
};

}  // namespace pf::pdf
