#pragma once

#include <string>

#include <QWidget>

#include "pf/Event.h"
#include "pf/Weak.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/CellTextLayouts.h"

namespace pf::qt {

class DragBridge;

// The content area of a window on the display: it paints the window's views from the
// model and hands what the person does (buttons, keys, the wheel) to the model's event
// source as the model's own events, in window coordinates; drags over it go to the drag
// bridge.
class WindowCanvas : public QWidget {
 public:
  WindowCanvas(Window& window, QWidget* parent, DragBridge* drops = nullptr);

  Window* window() const { return window_.get(); }
  // While the model's size is being applied, a resize is not reported back.
  void setApplyingModel(bool b) { applyingModel_ = b; }
  // The table cells the last paint asked for.
  long lastCellsAsked() const { return lastCellsAsked_; }
  // Key events as the model takes them (Control is the command key here).
  static bool modelKeyEvent(const QKeyEvent& k, Event& out);
  // The toolkit's key for one of the model's function-key characters (arrows, Home, End,
  // Return…), 0 for any other character.
  static int toolkitKeyOf(char16_t modelCharacter);
  // The help text the last help request showed; empty once a request found none. (Qt hides
  // a tip after a delay, so whether one is visible says less.)
  const std::u16string& shownToolTip() const { return shownToolTip_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void postMouse(EventType type, const QPointF& at, Qt::KeyboardModifiers mods, int clicks);

  Weak<Window> window_;
  DragBridge* drops_;
  CellTextLayouts cellLines_;
  bool applyingModel_ = false;
  long lastCellsAsked_ = 0;
  // The clicks the press being released counted (2 for a double click's second press).
  int pressClicks_ = 1;
  std::u16string shownToolTip_;
};

}  // namespace pf::qt
