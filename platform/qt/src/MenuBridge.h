#pragma once

#include <QString>

class QMenu;
class QMenuBar;

namespace pf {
class Menu;
class MenuItem;
}  // namespace pf

namespace pf::qt {

// The model's menus as the desktop's: a menu bar of the main menu's submenus, and menus
// filled from the model each time they open (after the model's own update, so titles,
// check marks and enabled states are the model's). A chosen item is clicked in the model
// on the run loop's next default-mode turn, never inside the toolkit's own call.
class MenuBridge {
 public:
  static void fillMenuBar(QMenuBar& bar, Menu* mainMenu);
  // Fills qmenu from menu now; its submenus fill as they open. A context menu's choices
  // act inside a modal run too (the menu of a pop-up in a modal dialog); the menu bar's
  // wait for the default mode.
  static void fillMenu(QMenu& qmenu, Menu& menu, bool inModalRuns = false);
  // A title with the toolkit's mnemonic marks escaped.
  static QString plainTitle(const MenuItem& item);
  // The key equivalent as the desktop writes it ("Ctrl+Shift+N"), or empty.
  static QString shortcutText(const MenuItem& item);
  // Clicks the item in the model on the loop's next default-mode turn.
  static void chooseLater(MenuItem& item, bool inModalRuns = false);
};

}  // namespace pf::qt
