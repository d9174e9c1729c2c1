#pragma once

#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/ToolbarItem.h"

namespace pf {

class Window;

// A window's row of toolbar items.
class Toolbar : public Object {
 public:
  explicit Toolbar(std::string identifier);
  ~Toolbar() override;

  const std::string& identifier() const { return identifier_; }
  const std::vector<Ref<ToolbarItem>>& items() const { return items_; }
  // Every item is shown (the headless toolbar never overflows).
  const std::vector<Ref<ToolbarItem>>& visibleItems() const { return items_; }
  // Throws std::out_of_range for an index past the end, std::logic_error for an item in a
  // toolbar already.
  void insertItem(const Ref<ToolbarItem>& item, long index);
  void removeItemAtIndex(long index);
  ToolbarItem* itemWithIdentifier(const std::string& identifier) const;

  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  Window* window() const { return window_.get(); }

  // Validates the items that validate themselves.
  void validateVisibleItems();

 private:
  friend class Window;
  void setWindow(Window* w);

  std::string identifier_;
  std::vector<Ref<ToolbarItem>> items_;
  Weak<Window> window_;
  bool visible_ = true;
};

}  // namespace pf
