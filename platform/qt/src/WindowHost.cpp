#include "platform/qt/src/WindowHost.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cmath>

#include "pf/RunLoop.h"
#include "pf/ui/Application.h"
#include "pf/ui/Screen.h"
#include "platform/qt/src/MenuBridge.h"
#include "platform/qt/src/ViewPainter.h"
#include "platform/qt/src/WindowCanvas.h"

namespace pf::qt {

WindowHost::WindowHost(Window& window) : QWidget(nullptr), window_(&window) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  menuBar_ = new QMenuBar(this);
  menuBar_->setNativeMenuBar(false);
  layout->setMenuBar(menuBar_);
  canvas_ = new WindowCanvas(window, this);
  layout->addWidget(canvas_);
  syncFromModel(true);
}

void WindowHost::syncFromModel(bool menus) {
  Window* w = window_.get();
  if (!w) return;
  QString title = ViewPainter::text(w->title());
  setWindowTitle(title.isEmpty() ? QStringLiteral("Refloom") : title + QStringLiteral("[*]"));
  setWindowModified(w->isDocumentEdited());
  if (menus) {
    Application* app = Application::sharedIfAny();
    MenuBridge::fillMenuBar(*menuBar_, app ? app->mainMenu() : nullptr);
    menuBar_->setVisible(!menuBar_->actions().isEmpty());
  }
  const Rect content = w->contentRectForFrameRect(w->frame());
  const Size min = w->minSize();
  canvas_->setMinimumSize(int(std::ceil(std::max(0.0, min.width))),
                          int(std::ceil(std::max(0.0, min.height - Window::TitleBarHeight))));
  const int width = int(std::lround(content.width()));
  const int height = int(std::lround(content.height()));
  if (canvas_->width() != width || canvas_->height() != height) {
    canvas_->setApplyingModel(true);
    const int bar = menuBar_->isVisible() ? menuBar_->sizeHint().height() : 0;
    resize(width, height + bar);
    canvas_->resize(width, height);
    canvas_->setApplyingModel(false);
  }
  // The model's screen is y up; the desktop's is y down from the top of the same size.
  const double top = Screen::main().frame().height() - content.maxY();
  const QPoint at(int(std::lround(content.minX())), int(std::lround(std::max(0.0, top))));
  if (!isVisible() || pos() != at) move(at);
}

void WindowHost::closeEvent(QCloseEvent* e) {
  // The model decides (its delegate may refuse, or ask first); the host follows it.
  e->ignore();
  Weak<Window> target = window_;
  RunLoop::main().perform(
      [target] {
        if (Ref<Window> w = target.lock()) w->performClose(nullptr);
      },
      0, {RunLoop::Default});
}

}  // namespace pf::qt
