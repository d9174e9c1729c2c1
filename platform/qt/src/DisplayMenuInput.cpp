// Menu choices made with the mouse, as a person makes them: press and release on the menu
// bar's title, then on the item in the menu that opened.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "pf/qt/Display.h"
#include "platform/qt/src/DisplayImpl.h"
#include "platform/qt/src/WindowHost.h"

namespace pf::qt {

namespace {

QString menuInputTitle(QString s) {
  const qsizetype tab = s.indexOf('\t');
  if (tab >= 0) s.truncate(tab);
  return s.replace("&&", "\x01").remove('&').replace("\x01", "&");
}

void pressAndRelease(QWidget& target, const QPointF& at) {
  const QPointF global = target.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&target, &release);
}

QAction* actionTitled(const QList<QAction*>& actions, const std::string& title) {
  for (QAction* a : actions)
    if (!a->isSeparator() && a->isVisible() && menuInputTitle(a->text()).toStdString() == title)
      return a;
  return nullptr;
}

}  // namespace

bool Display::clickMenuItem(const Window& window, const std::vector<std::string>& path) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h || path.empty()) return false;
  QMenuBar& bar = h->menuBar();
  QAction* title = actionTitled(bar.actions(), path.front());
  if (!title || !title->isEnabled() || !title->menu()) return false;
  pressAndRelease(bar, QPointF(bar.actionGeometry(title).center()));
  QMenu* menu = title->menu();
  for (std::size_t level = 1; level < path.size(); ++level) {
    // A submenu opens after the toolkit's short delay.
    QElapsedTimer waited;
    waited.start();
    while (!menu->isVisible() && waited.elapsed() < 1000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!menu->isVisible()) break;
    QAction* item = actionTitled(menu->actions(), path[level]);
    const bool last = level + 1 == path.size();
    if (!item || !item->isEnabled() || last == (item->menu() != nullptr)) break;
    pressAndRelease(*menu, QPointF(menu->actionGeometry(item).center()));
    if (last) return true;
    menu = item->menu();
  }
  // Nothing was chosen: the menus that opened close, as after a click elsewhere.
  if (QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
  bar.setActiveAction(nullptr);
  return false;
}

}  // namespace pf::qt
