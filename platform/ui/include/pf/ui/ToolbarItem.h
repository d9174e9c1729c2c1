#pragma once

#include <string>

#include "pf/Geometry.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/ValidatedItem.h"

namespace pf {

class Toolbar;
class View;
class Image;
class MenuItem;

// One item of a window's toolbar, known by its identifier.
class ToolbarItem : public Object, public ValidatedItem {
 public:
  // The space that takes what a row leaves over, between the items around it.
  static constexpr const char* FlexibleSpaceIdentifier = "NSToolbarFlexibleSpaceItem";
  // Visibility priorities: an item of a higher one stays in a row too narrow for all.
  static constexpr long VisibilityPriorityStandard = 0;
  static constexpr long VisibilityPriorityHigh = 1000;

  explicit ToolbarItem(std::string itemIdentifier);
  ~ToolbarItem() override;

  const std::string& itemIdentifier() const { return identifier_; }
  const String& label() const { return label_; }
  void setLabel(const String& label);
  // The name the item has where the user chooses the toolbar's items.
  const String& paletteLabel() const { return paletteLabel_; }
  void setPaletteLabel(const String& label) { paletteLabel_ = label; }
  const String& toolTip() const { return toolTip_; }
  void setToolTip(const String& s) { toolTip_ = s; }
  // The sizes its view may take in a row (zero: the view's own).
  Size minSize() const { return minSize_; }
  void setMinSize(Size s) { minSize_ = s; }
  Size maxSize() const { return maxSize_; }
  void setMaxSize(Size s) { maxSize_ = s; }
  long visibilityPriority() const { return visibilityPriority_; }
  void setVisibilityPriority(long p) { visibilityPriority_ = p; }
  // The menu item that stands for the item where it shows as text only, or did not fit.
  MenuItem* menuFormRepresentation() const { return menuForm_.get(); }
  void setMenuFormRepresentation(const Ref<MenuItem>& item);

  Selector action() const override { return action_; }
  void setAction(const Selector& action) { action_ = action; }
  Object* target() const { return target_.get(); }
  void setTarget(Object* target) { target_ = Weak<Object>(target); }
  long tag() const override { return tag_; }
  void setTag(long tag) { tag_ = tag; }

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Validated by the window after each event unless switched off.
  bool autovalidates() const { return autovalidates_; }
  void setAutovalidates(bool b) { autovalidates_ = b; }

  View* view() const { return view_.get(); }
  void setView(const Ref<View>& view);
  Image* image() const { return image_.get(); }
  void setImage(const Ref<Image>& image);
  // The icon's name in the desktop's icon theme (a freedesktop name, "document-print");
  // a display shows the theme's icon when it has one, else image().
  const std::string& themeIconName() const { return themeIconName_; }
  void setThemeIconName(std::string name) { themeIconName_ = std::move(name); }
  Toolbar* toolbar() const { return toolbar_.get(); }

  // Items with a view of their own are left alone; an item without an action is
  // disabled; otherwise its target (its own when that responds, else the responder
  // chain's) asks "validateToolbarItem:", then "validateUserInterfaceItem:", and a target
  // with neither enables it.
  virtual void validate();
  // Sends the action, as a click on an enabled item does.
  void performClick();

 private:
  friend class Toolbar;
  std::string identifier_;
  std::string themeIconName_;
  String label_;
  String paletteLabel_;
  String toolTip_;
  Size minSize_;
  Size maxSize_;
  long visibilityPriority_ = VisibilityPriorityStandard;
  Ref<MenuItem> menuForm_;
  Selector action_;
  Weak<Object> target_;
  long tag_ = 0;
  bool enabled_ = true;
  bool autovalidates_ = true;
  Ref<View> view_;
  Ref<Image> image_;
  Weak<Toolbar> toolbar_;
};

}  // namespace pf
