#pragma once

#include <functional>
#include <map>
#include <string>

#include "pf/MethodTable.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/View.h"

namespace pf {
class MenuItem;
class PopUpButton;
class TextField;
}  // namespace pf

// A content manager's toolbar, shown as a row across the top of its window: the visible
// items' views, side by side, with their labels under them while the display mode shows
// labels; the flexible space takes what the others leave. In the text-only mode each item
// is a pull-down of its menu form. Items the row cannot hold go into a chevron pull-down
// at its end. A right click offers the display modes, hiding the toolbar and, when the
// toolbar allows it, each item to put in or take out. The row follows its toolbar's
// changes; whoever lays the window out hears of a change of its height.
class ContentToolbarView : public pf::View {
 public:
  static constexpr double kRowHeight = 26;
  static constexpr double kLabelHeight = 16;
  static constexpr double kMargin = 6;
  static constexpr double kChevronWidth = 34;

  ContentToolbarView(const pf::Ref<pf::Toolbar>& toolbar, pf::Rect frame);
  ~ContentToolbarView() override;

  pf::Toolbar& toolbar() const { return *m_toolbar; }
  // The height the row needs now: none while the toolbar is hidden.
  double preferredHeight() const;
  // Lays the row out again from the toolbar.
  void tile();
  void setOnHeightChange(std::function<void()> changed) { m_onHeightChange = std::move(changed); }
  // The chevron of the items that did not fit, when there are any.
  pf::PopUpButton* overflowButton() const { return m_chevron.get(); }
  // The pull-down that stands for an item in the text-only mode.
  pf::PopUpButton* menuFormButton(const std::string& identifier) const;

  void resizeSubviewsWithOldSize(pf::Size oldSize) override;
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;

  // The context menu's actions: the display mode of the item's tag, hiding the toolbar, the
  // item of the represented identifier put in or taken out.
  void setToolbarDisplayMode(pf::MenuItem* sender);
  void hideToolbar(pf::Object* sender);
  void toggleToolbarItem(pf::MenuItem* sender);

  const pf::MethodTable& methods() const override;

 private:
  bool showsLabels() const;
  pf::Ref<pf::PopUpButton> pullDownOf(const pf::ToolbarItem& item);

  pf::Ref<pf::Toolbar> m_toolbar;
  pf::Ref<pf::NotificationObservation> m_changes;
  std::function<void()> m_onHeightChange;
  pf::Ref<pf::PopUpButton> m_chevron;
  std::map<std::string, pf::Ref<pf::PopUpButton>> m_menuForms;
  double m_lastHeight = -1;
  bool m_tiling = false;
};

// A copy of a menu item, its submenu copied too, with the same target and action.
pf::Ref<pf::MenuItem> CopyOfMenuItem(const pf::MenuItem& item);
