#pragma once

#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/ToolbarItem.h"

namespace pf {

class Toolbar;
class Window;

// How a toolbar shows its items, with the platform's numbers.
enum class ToolbarDisplayMode : unsigned {
  Default = 0,
  IconAndLabel = 1,
  IconOnly = 2,
  LabelOnly = 3,
};

// What a toolbar asks its delegate (a pf::Object that implements this): the items the user
// may put in it, those it starts with, and each item made for an identifier. The flexible
// space (ToolbarItem::FlexibleSpaceIdentifier) is the toolbar's own and is never asked for.
class ToolbarDelegate {
 public:
  virtual ~ToolbarDelegate() = default;
  virtual std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar& toolbar) = 0;
  virtual std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar& toolbar) = 0;
  // Null: no item of that identifier.
  virtual Ref<ToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      Toolbar& toolbar, const std::string& identifier, bool willBeInserted) = 0;
};

// A window's row of toolbar items. Every change of its items, its display mode or its
// visibility posts DidChangeNotification (object: the toolbar); one that autosaves keeps
// its configuration (items, display mode, visibility) in the user defaults under
// "Toolbar Configuration <identifier>".
class Toolbar : public Object {
 public:
  static constexpr const char* DidChangeNotification = "PFToolbarDidChangeNotification";
  // The space between items where a toolbar lays them out side by side.
  static constexpr double kItemSpacing = 8;

  explicit Toolbar(std::string identifier);
  ~Toolbar() override;

  const std::string& identifier() const { return identifier_; }
  const std::vector<Ref<ToolbarItem>>& items() const { return items_; }
  // The items that fit the width the toolbar is shown in (all when no width was given);
  // those that do not fit leave the row in order of visibility priority, lowest first,
  // the last of equal priority first.
  std::vector<Ref<ToolbarItem>> visibleItems() const;
  // The items that did not fit, in the toolbar's order.
  std::vector<Ref<ToolbarItem>> overflowItems() const;
  // The width the items are shown in (0 or less: as wide as they need); set by whatever
  // lays the row out.
  double availableWidth() const { return availableWidth_; }
  void setAvailableWidth(double width);
  // The width an item takes in the row: its view's within its sizes, else its label's.
  static double widthOfItem(const ToolbarItem& item);

  // Throws std::out_of_range for an index past the end, std::logic_error for an item in a
  // toolbar already.
  void insertItem(const Ref<ToolbarItem>& item, long index);
  // Made through the delegate (the flexible space by the toolbar); false when the delegate
  // makes none or the index is past the end.
  bool insertItemWithItemIdentifier_atIndex(const std::string& identifier, long index);
  void removeItemAtIndex(long index);
  ToolbarItem* itemWithIdentifier(const std::string& identifier) const;

  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* delegate) { delegate_ = Weak<Object>(delegate); }
  // Replaces the items by the saved configuration's (when the toolbar autosaves and one is
  // saved), else by the delegate's default items; a saved configuration also gives the
  // display mode and the visibility. Identifiers the delegate no longer allows are left out.
  void populateFromDelegate();
  std::vector<std::string> allowedItemIdentifiers();

  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  ToolbarDisplayMode displayMode() const { return displayMode_; }
  void setDisplayMode(ToolbarDisplayMode mode);
  bool allowsUserCustomization() const { return allowsUserCustomization_; }
  void setAllowsUserCustomization(bool allows) { allowsUserCustomization_ = allows; }
  bool autosavesConfiguration() const { return autosaves_; }
  void setAutosavesConfiguration(bool autosaves) { autosaves_ = autosaves; }
  std::string configurationKey() const { return "Toolbar Configuration " + identifier_; }
  Window* window() const { return window_.get(); }

  // Validates the items that validate themselves.
  void validateVisibleItems();

 private:
  friend class Window;
  void setWindow(Window* w);
  ToolbarDelegate* toolbarDelegate() const;
  Ref<ToolbarItem> makeItem(const std::string& identifier);
  // Posts the change and saves the configuration when the toolbar autosaves.
  void changed();

  std::string identifier_;
  std::vector<Ref<ToolbarItem>> items_;
  Weak<Window> window_;
  Weak<Object> delegate_;
  bool visible_ = true;
  ToolbarDisplayMode displayMode_ = ToolbarDisplayMode::Default;
  bool allowsUserCustomization_ = false;
  bool autosaves_ = false;
  bool populating_ = false;
  double availableWidth_ = 0;
};

}  // namespace pf
