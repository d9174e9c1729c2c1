#pragma once

#include <string>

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

// One item of a window's toolbar, known by its identifier.
class ToolbarItem : public Object, public ValidatedItem {
 public:
  explicit ToolbarItem(std::string itemIdentifier);
  ~ToolbarItem() override;

  const std::string& itemIdentifier() const { return identifier_; }
  const String& label() const { return label_; }
  void setLabel(const String& label);
  const String& toolTip() const { return toolTip_; }
  void setToolTip(const String& s) { toolTip_ = s; }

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
  String toolTip_;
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
