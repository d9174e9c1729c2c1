/*
 * Turns the model's menus into the contents of toolkit menus. The menu bar gets a toolkit menu for
 * each shown submenu, and opening one empties it and builds it again from the model, so what it
 * showed before never carries over. Signal connections hold the model weakly and look it up when
 * they fire. A choice is handed to the main run loop, which performs it in a later turn if the
 * item still exists.
 */
#include "platform/qt/src/MenuBridge.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "pf/RunLoop.h"
#include "pf/Weak.h"
#include "pf/ui/Font.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "platform/qt/src/ViewPainter.h"

namespace pf::qt {

namespace {

// The submenu's own title wins over the item's when it isn't empty. A single '&' would be taken as
// a mnemonic mark, so each is doubled: "Cut & Paste" becomes "Cut && Paste".
QString titleOfMenu(MenuItem& item) {
  if (item.submenu() && !item.submenu()->title().empty())
    return ViewPainter::text(item.submenu()->title()).replace('&', "&&");
  return MenuBridge::plainTitle(item);
}

// Fills qmenu from menu each time it is about to show.
void fillOnOpen(QMenu* qmenu, Menu& menu, bool inModalRuns) {
  // The connection lasts as long as qmenu, which may outlive the model menu; once the model is
  // gone, opening does nothing and qmenu keeps the entries it had.
  Weak<Menu> model(&menu);
  QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, model, inModalRuns] {
    if (Ref<Menu> m = model.lock()) MenuBridge::fillMenu(*qmenu, *m, inModalRuns);
  });
}

}  // namespace

QString MenuBridge::plainTitle(const MenuItem& item) {
  return ViewPainter::text(item.title()).replace('&', "&&");
}

QString MenuBridge::shortcutText(const MenuItem& item) {
  const std::u16string& key = item.keyEquivalent();
  if (key.empty()) return {};
  QString k = QString::fromStdU16String(key);
  const std::uint64_t mask = item.keyEquivalentModifierMask();
  QString text;
  if (mask & CommandKeyMask) text += "Ctrl+";
  if (mask & ControlKeyMask) text += "Meta+";
  if (mask & OptionKeyMask) text += "Alt+";
  // An upper-case key implies Shift even without the mask: "N" with Command gives "Ctrl+Shift+N",
  // "n" gives "Ctrl+N".
  if ((mask & ShiftKeyMask) || (k.size() == 1 && k[0].isUpper())) text += "Shift+";
  if (k == "\r")
    k = "Return";
  else if (k == "\x1b")
    k = "Esc";
  else if (k == "\x7f" || k == "\b")
    k = "Backspace";
  return text + k.toUpper();
}

void MenuBridge::chooseLater(MenuItem& item, bool inModalRuns) {
  Weak<MenuItem> chosen(&item);
  RunLoop::main().perform(
      [chosen] {
        if (Ref<MenuItem> i = chosen.lock()) i->performChosen();
      },
      0,
      inModalRuns ? std::vector<std::string>{RunLoop::Default, RunLoop::ModalPanel}
                  : std::vector<std::string>{RunLoop::Default});
}

void MenuBridge::fillMenu(QMenu& qmenu, Menu& menu, bool inModalRuns) {
  // This must come before the items are read, as the model may change them here.
  menu.willOpen();
  qmenu.clear();
  for (const Ref<MenuItem>& item : menu.items()) {
    if (item->isHidden()) continue;
    if (item->isSeparatorItem()) {
      qmenu.addSeparator();
      continue;
    }
    if (Menu* sub = item->submenu()) {
      QMenu* qsub = qmenu.addMenu(titleOfMenu(*item));
      qsub->setEnabled(item->isEnabled());
      fillOnOpen(qsub, *sub, inModalRuns);
      continue;
    }
    QString title = plainTitle(*item);
    const QString shortcut = shortcutText(*item);
    // QMenu shows what follows a tab in its shortcut column. It is only text: the action gets no
    // key sequence, so the toolkit doesn't act on the key itself.
    if (!shortcut.isEmpty()) title += '\t' + shortcut;
    QAction* action = qmenu.addAction(title);
    action->setEnabled(item->isEnabled());
    if (const AttributedString* styled = item->attributedTitle(); styled && styled->length() > 0) {
      // The font of the first character decides for the whole title, since an action has one font.
      const Ref<Font> font = styled->attributeAt(FontAttributeName, 0).objectAs<Font>();
      if (font && font->isBold()) {
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
      }
    }
    if (item->state() != 0) {
      // An action ignores setChecked unless it is checkable, so this order matters. Any state but
      // zero shows as checked.
      action->setCheckable(true);
      action->setChecked(true);
    }
    Weak<MenuItem> chosen(item.get());
    QObject::connect(action, &QAction::triggered, action, [chosen, inModalRuns] {
      if (Ref<MenuItem> i = chosen.lock()) chooseLater(*i, inModalRuns);
    });
  }
}

void MenuBridge::fillMenuBar(QMenuBar& bar, Menu* mainMenu) {
  bar.clear();
  if (!mainMenu) return;
  for (const Ref<MenuItem>& item : mainMenu->items()) {
    Menu* sub = item->submenu();
    if (!sub || item->isHidden()) continue;
    QMenu* qmenu = bar.addMenu(titleOfMenu(*item));
    fillOnOpen(qmenu, *sub, false);
  }
}

}  // namespace pf::qt
