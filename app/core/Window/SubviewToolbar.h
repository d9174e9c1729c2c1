#pragma once

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"

// A pane's own toolbar: a strip of controls as subviews. A control that no longer fits the
// strip is hidden and offered instead in an overflow menu behind a chevron button at the
// right end; when room returns it comes back and leaves the menu.
class SubviewToolbar : public pf::View {
 public:
  static constexpr double kChevronWidth = 30;

  explicit SubviewToolbar(pf::Rect frame = {});

  // The base resizing, then the overflow layout.
  void resizeSubviewsWithOldSize(pf::Size oldSize) override;
  // The strip is transparent: nothing is drawn.
  void drawRect(pf::GraphicsContext&, const pf::Rect&) override {}

  // The chevron: a pull-down button whose item 0 is its face; every further item stands
  // for one hidden control.
  pf::PopUpButton* expansionMenu() const { return expansionMenu_.get(); }
  void createExpansionMenu();
  void showExpansionMenu(bool show);
  // Whether the overflow menu holds items besides the face.
  bool expansionMenuHoldsItems() const;
  // The overflow item of a subview, or null.
  pf::MenuItem* expansionItemForSubview(pf::View& subview) const;

  void addSubviewToExpansionMenu(pf::View& subview);
  void removeSubviewFromExpansionMenu(pf::View& subview);
  // Inserts in tag order; a negative tag leaves the item out.
  static void addItem_withTag_toMenu(const pf::Ref<pf::MenuItem>& item, long tag, pf::Menu& menu);
  // A separator sorts just before the control that follows it: that control's tag - 1,
  // else -1.
  static long getTagForSubview(pf::View& box);
  // The tag's entry in the "SubviewToolbar" strings, else the tag itself.
  static pf::String getNameForTag(long tag);

  // Actions of the items that stand for toggle buttons and segments.
  void stateHit(pf::Object* sender);
  void segmentHit(pf::Object* sender);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void layOutOverflow();

  pf::Ref<pf::PopUpButton> expansionMenu_;
};
