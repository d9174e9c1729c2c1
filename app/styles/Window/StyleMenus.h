#pragma once

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/String.h"

namespace pf {
class Menu;
class MenuItem;
class PopUpButton;
}  // namespace pf

// The favourite styles in the style menu and the style pop-ups, and the actions of their
// items: choosing one posts "StyleSelectionChanged" with its title (the style manager makes
// it current), the item that edits the current style posts "EditSelectedStyle".
class StyleMenus : public pf::Object {
 public:
  static StyleMenus& shared();

  // Keeps the first `leaving` items, then one item per favourite (sorted without regard to
  // case), the current style selected.
  static void populateStylePopup_leaving(pf::PopUpButton& popup, long leaving);
  static void populateStylePopup(pf::PopUpButton& popup) { populateStylePopup_leaving(popup, 0); }
  // Replaces the items from `after` up to `before` (negative: the end of the menu) by one
  // item per favourite, the current one checked; their action is favoriteStyleDoc:.
  void insertFavoritesIntoMenu_after_before(pf::Menu* menu, long after, long before);
  // The item that edits the current style: rebuilds the favourites after the first four
  // items of its menu when they changed, names the current style, and is enabled while
  // there is one. Any other item is enabled.
  bool validateMenuItem(pf::MenuItem& item);

  void favoriteStyleDoc(pf::MenuItem* sender);
  // From a pop-up: its selected title, unless item 0 (not a style) is selected.
  void doStyleMenu(pf::Object* sender);
  void recentStyleDoc(pf::Object* sender);
  // A new untitled style in an editor window.
  void newStyleDoc(pf::Object* sender);
  // A style file chosen in the open panel, in an editor window.
  void openStyleDoc(pf::Object* sender);

  // Observes what asks the style manager's window side: "EditSelectedStyle" (a name or a
  // path: its editor window, opened or brought to the front) and the template text views'
  // "InitTVFont" and "ChangeTVFont" (their base font from the preferences).
  void observeNotifications();
  // The editor of a style by name or path; a name that cannot be resolved opens an
  // untitled editor. The document, or null when there is no document controller.
  pf::Object* doEditStyleNotification(const pf::String& nameOrPath);
  static void doInitTVFont(pf::Object* view);
  static void doChangeTVFont(pf::Object* view);

  const pf::MethodTable& methods() const override;

  static const pf::Selector kFavoriteStyleDoc;
  static const pf::Selector kRecentStyleDoc;
  static const pf::Selector kDoStyleMenu;
  static const pf::Selector kNewStyleDoc;
  static const pf::Selector kOpenStyleDoc;
  // The fixed items before the favourites in the menu of the item that edits the style.
  static constexpr long kFixedItems = 5;
};
