#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/qt/Display.h"
#include "pf/ui/RenderHook.h"

namespace pf {
class AttributedString;
class Runtime;
class TextView;
class UserAgent;
class View;
class WebEngine;
}  // namespace pf

namespace pf::qt {

class DialogAgent;
class DisplayWebEngine;
class DragBridge;
class LoopBridge;
class WindowCanvas;
class WindowHost;

// What the display keeps: a host per shown window, the changes the model reported since
// the last flush, the dialog agent and the loop bridge, and the clipboard's last state.
struct Display::Impl : public RenderHook {
  explicit Impl(Runtime& rt);
  ~Impl() override;

  // The render hook: notes what changed; the flush before the loop waits redraws.
  void changed(const Object& object, Change change) override;
  // Context menus: the model's menu, filled as it opens, at the click.
  void popUpContextMenu(Menu& menu, const Event& e, View& view) override;
  // Text editing: the display's layout of a text view or field finds where a click lands
  // and where the insertion point is (DisplayTextInput.cpp).
  std::optional<std::size_t> characterIndexAt(const View& view, Point point) override;
  std::optional<Rect> insertionPointRect(const View& view, std::size_t index) override;
  // A drag a view started runs as the toolkit's drag from its window (DragBridge).
  bool beginDraggingSession(View& source, Pasteboard& pasteboard, const Event& e) override;
  // A script's input and screenshots (pf::WindowSteps), as Display's own click, type and
  // writeScreenshot give them.
  bool clickInWindow(const Window& window, Point point, std::uint64_t modifiers,
                     int clicks) override;
  bool typeInWindow(const Window& window, const std::u16string& text) override;
  bool writeWindowImage(const Window& window, const std::string& pngPath) override;
  // The model brought to the screen, the toolkit's pending events served.
  void processEvents();

  // Shows, moves and redraws hosts as the model changed; bridges the clipboard.
  void flush();
  WindowHost* hostOf(const Window& w) const;
  // The canvas drawing w: its host's, or the accessory canvas of the dialog up now.
  WindowCanvas* canvasOf(const Window& w) const;
  void syncClipboard();
  // Notes the text views (and edited fields) that show one of the changed strings.
  void resolveChangedStrings();
  // Notes what a view's change leaves to draw again: the view itself for a change of what
  // it shows, its superview for a change of where or whether it is.
  void noteViewChange(const View& view, Change change);
  // What changed of the window on its canvas, once its host has taken the model's size; the
  // whole canvas when a view noted is no longer in the window.
  QRegion changedRegion(const Window& window, const WindowCanvas& canvas) const;

  Runtime& rt;
  std::shared_ptr<DialogAgent> agent;
  std::shared_ptr<UserAgent> previousAgent;
  std::shared_ptr<RenderHook> previousHook;
  // The web views' engine, installed while the display is open.
  std::shared_ptr<DisplayWebEngine> webEngine;
  std::shared_ptr<WebEngine> previousWebEngine;
  std::unique_ptr<LoopBridge> bridge;
  // Declared before the hosts, whose canvases hand it their drags: it outlives them.
  std::unique_ptr<DragBridge> drops;
  std::map<long, std::unique_ptr<WindowHost>> hosts;
  bool structureChanged = true;
  bool menusChanged = true;
  bool everythingChanged = true;
  // Windows drawn again whole.
  std::set<long> changedWindows;
  // Views drawn again, with all they hold and what is drawn over them, by window.
  std::map<long, std::vector<Weak<View>>> changedViews;
  // What the last flush asked each window's canvas to paint again: Display::redraw paints
  // it, as the frame would (the toolkit paints what earlier flushes asked for with it).
  std::map<long, QRegion> lastFlushed;
  // Attributed strings that changed: on the screen only as a text view's storage (the rest
  // are values built for a view, often while it is drawn, and drawn with it). Compared by
  // address only.
  std::set<const AttributedString*> changedStrings;
  // The text views of each window, in the order of its views, found again after views were
  // added or removed.
  std::map<long, std::vector<Weak<TextView>>> textViews;
  bool textViewsChanged = true;
  bool flushing = false;
  // The clipboard change counts already bridged, the model's and the desktop's.
  long long modelClipboardCount = -1;
  bool desktopClipboardChanged = false;
  QMetaObject::Connection clipboardWatch;
  // The context menu shown last, while it is up.
  QPointer<QMenu> lastContextMenu;
  // Its model, kept until the next one: its items are chosen after the menu closes.
  Ref<Menu> lastContextMenuModel;
};

}  // namespace pf::qt
