#pragma once

#include <QWidget>

#include "pf/Weak.h"
#include "pf/ui/Window.h"

class QMenuBar;
class QToolBar;

namespace pf::qt {

class DragBridge;
class WindowCanvas;

// A top-level window of the desktop for one window of the model: its title, edited mark,
// place and size follow the model's, its menu bar, when it carries one, is the application's main
// menu and its canvas draws the views. A person's close asks the model, which decides.
class WindowHost : public QWidget {
 public:
  // Drags over the window go to drops (none: the window takes no drops).
  explicit WindowHost(Window& window, DragBridge* drops = nullptr);

  Window* window() const { return window_.get(); }
  WindowCanvas& canvas() const { return *canvas_; }
  QMenuBar& menuBar() const { return *menuBar_; }
  QToolBar& toolBar() const { return *toolBar_; }
  // Takes the model's title, frame and minimum size; the menu bar too when asked.
  void syncFromModel(bool menus);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // The window's toolbar items as the toolbar's buttons (their labels, enabled states).
  void syncToolbar();

  Weak<Window> window_;
  QMenuBar* menuBar_;
  bool carriesMenu_ = false;
  QToolBar* toolBar_;
  WindowCanvas* canvas_;
};

}  // namespace pf::qt
