#include "platform/qt/src/WindowHost.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "pf/RunLoop.h"
#include "pf/ui/Application.h"
#include "pf/ui/Image.h"
#include "pf/ui/Screen.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "platform/qt/src/MenuBridge.h"
#include "platform/qt/src/ViewPainter.h"
#include "platform/qt/src/WindowCanvas.h"

namespace pf::qt {

WindowHost::WindowHost(Window& window, DragBridge* drops) : QWidget(nullptr), window_(&window) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The window's kind, as the desktop shows it: no frame, no close box, kept in front.
  const unsigned style = window.styleMask();
  Qt::WindowFlags flags = Qt::Window;
  if (style == WindowStyleBorderless) {
    flags |= Qt::FramelessWindowHint;
  } else if (!(style & WindowStyleClosable)) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
  }
  if (window.level() >= FloatingWindowLevel) flags |= Qt::WindowStaysOnTopHint;
  // A sheet is its parent's dialog: the desktop keeps it over the parent and the parent
  // takes no input while it is shown (its transient parent is set once both exist).
  if (window.sheetParent()) {
    flags = (flags & ~Qt::Window) | Qt::Dialog;
    setWindowModality(Qt::WindowModal);
  }
  setWindowFlags(flags);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  menuBar_ = new QMenuBar(this);
  menuBar_->setNativeMenuBar(false);
  layout->setMenuBar(menuBar_);
  toolBar_ = new QToolBar(this);
  // As the desktop's own programs: a picture with its name under it.
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolBar_->setMovable(false);
  layout->addWidget(toolBar_);
  canvas_ = new WindowCanvas(window, this, drops);
  layout->addWidget(canvas_);
  syncFromModel(true);
}

void WindowHost::syncFromModel(bool menus) {
  Window* w = window_.get();
  if (!w) return;
  // The bars sit above the content, which keeps the model's size; what the bars' own
  // changes do to the canvas is not a resize by the person.
  canvas_->setApplyingModel(true);
  QString title = ViewPainter::text(w->title());
  setWindowTitle(title.isEmpty() ? QStringLiteral("Refloom") : title + QStringLiteral("[*]"));
  // Qt sends the title to the window system again at each call, changed or not.
  if (isWindowModified() != w->isDocumentEdited()) setWindowModified(w->isDocumentEdited());
  // Only the main windows carry the menu bar; a dialog or a tool window has none of its own.
  const bool carries = w->carriesMainMenu();
  if (menus || carries != carriesMenu_) {
    Application* app = Application::sharedIfAny();
    MenuBridge::fillMenuBar(*menuBar_, carries && app ? app->mainMenu() : nullptr);
    menuBar_->setVisible(!menuBar_->actions().isEmpty());
    carriesMenu_ = carries;
  }
  const Rect content = w->contentRectForFrameRect(w->frame());
  const Size min = w->minSize();
  const int width = int(std::lround(content.width()));
  const int height = int(std::lround(content.height()));
  syncToolbar();
  canvas_->setMinimumSize(int(std::ceil(std::max(0.0, min.width))),
                          int(std::ceil(std::max(0.0, min.height - Window::TitleBarHeight))));
  const int bars = (menuBar_->isVisibleTo(this) ? menuBar_->sizeHint().height() : 0) +
                   (toolBar_->isVisibleTo(this) ? toolBar_->sizeHint().height() : 0);
  if (canvas_->size() != QSize(width, height) || size() != QSize(width, height + bars)) {
    resize(width, height + bars);
    layout()->activate();
  }
  canvas_->setApplyingModel(false);
  // The model's screen is y up; the desktop's is y down from the top of the same size.
  const double top = Screen::main().frame().height() - content.maxY();
  const QPoint at(int(std::lround(content.minX())), int(std::lround(std::max(0.0, top))));
  if (!isVisible() || pos() != at) move(at);
}

namespace {

// The desktop theme's icon of the item's name, else the item's own picture; none when it has
// neither (the button shows its name only).
QIcon iconOf(const ToolbarItem& item) {
  if (!item.themeIconName().empty()) {
    const QString name = QString::fromStdString(item.themeIconName());
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  }
  if (Image* image = item.image(); image && !image->filePath().empty())
    return QIcon(QString::fromStdString(image->filePath()));
  return QIcon();
}

}  // namespace

void WindowHost::syncToolbar() {
  Window* w = window_.get();
  Toolbar* toolbar = w ? w->toolbar() : nullptr;
  toolBar_->setVisible(toolbar && toolbar->isVisible() && !toolbar->visibleItems().empty());
  const ToolbarDisplayMode mode = toolbar ? toolbar->displayMode() : ToolbarDisplayMode::Default;
  toolBar_->setToolButtonStyle(mode == ToolbarDisplayMode::IconOnly ? Qt::ToolButtonIconOnly
                               : mode == ToolbarDisplayMode::LabelOnly
                                   ? Qt::ToolButtonTextOnly
                                   : Qt::ToolButtonTextUnderIcon);
  const auto items = toolbar ? toolbar->visibleItems() : std::vector<Ref<ToolbarItem>>{};
  const QList<QAction*> actions = toolBar_->actions();
  bool same = actions.size() == qsizetype(items.size());
  for (std::size_t i = 0; same && i < items.size(); ++i)
    same = actions[qsizetype(i)]->text() == ViewPainter::text(items[i]->label());
  if (same) {
    // The same items: only their states change, so a button being pressed stays.
    for (std::size_t i = 0; i < items.size(); ++i)
      actions[qsizetype(i)]->setEnabled(items[i]->isEnabled());
    return;
  }
  toolBar_->clear();
  for (const Ref<ToolbarItem>& item : items) {
    QAction* action = toolBar_->addAction(iconOf(*item), ViewPainter::text(item->label()));
    action->setEnabled(item->isEnabled());
    action->setToolTip(ViewPainter::text(item->toolTip()));
    Weak<ToolbarItem> chosen(item.get());
    QObject::connect(action, &QAction::triggered, action, [chosen] {
      // Clicked in the model on the loop's next turn, never inside the toolkit's call.
      RunLoop::main().perform(
          [chosen] {
            if (Ref<ToolbarItem> i = chosen.lock()) i->performClick();
          },
          0, {RunLoop::Default});
    });
  }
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
