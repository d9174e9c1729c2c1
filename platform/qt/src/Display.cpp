/*
 * Puts the model's windows, menus and clipboard on the desktop through Qt, and lets a program act
 * as the person who clicks, types, picks from menus and looks at the screen. Changes arrive
 * through changed(), which marks windows, views or strings as stale and asks the loop bridge for a
 * frame; flush() turns those marks into native windows, repaint regions and clipboard updates,
 * then clears them. Hosts are kept by window number, and the dialog agent says which modal window
 * is a real dialog instead. Input aimed at a window first turns events, so that the screen matches
 * the model, and then sends synthetic Qt events.
 */
#include "pf/qt/Display.h"

#include <xcb/xcb.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "pf/Event.h"
#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/FontCatalog.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/DialogAgent.h"
#include "platform/qt/src/DisplayImpl.h"
#include "platform/qt/src/DisplayWebViews.h"
#include "platform/qt/src/DragBridge.h"
#include "platform/qt/src/LoopBridge.h"
#include "platform/qt/src/MenuBridge.h"
#include "platform/qt/src/QtFontMetrics.h"
#include "platform/qt/src/ViewPainter.h"
#include "platform/qt/src/WindowCanvas.h"
#include "platform/qt/src/WindowHost.h"

namespace pf::qt {

namespace {

// The one display connection of the process: the toolkit allows one application object.
Display::Impl* gOpenDisplay = nullptr;

// A variable that is set but empty counts as not set, so DISPLAY="" falls through to the Wayland
// test.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether the toolkit can connect; it ends the process when it cannot, so ask first.
bool displayReachable(std::string& why) {
  // X11 decides alone once DISPLAY is named: a failed connection is reported as it is, and Wayland
  // is not tried after it.
  if (envSet("DISPLAY")) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through an error state on the connection it returns, so the
    // error has to be asked for, and the connection is given back even when it failed.
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (!ok) why = std::string("cannot connect to the X display ") + std::getenv("DISPLAY");
    return ok;
  }
  // No connection is tried here: the test is that Qt has a Wayland platform plug-in to load, since
  // without one it could not start on that display.
  if (envSet("WAYLAND_DISPLAY")) {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    if (!platforms.entryList({"libqwayland*.so"}, QDir::Files).isEmpty()) return true;
    why = "no Wayland platform plug-in for Qt is installed";
    return false;
  }
  why = "no display server is named (DISPLAY, WAYLAND_DISPLAY)";
  return false;
}

// Turns an action's text into the title a person reads, so that it can be compared with a plain
// string. "&Cut && Paste\tCtrl+X" loses the tab and the shortcut, the doubled ampersand is parked
// as \x01 while the single one is removed, and the result is "Cut & Paste". Without the parking,
// the real ampersand would go too.
QString stripMnemonic(QString s) {
  const qsizetype tab = s.indexOf('\t');
  if (tab >= 0) s.truncate(tab);
  return s.replace("&&", "\x01").remove('&').replace("\x01", "&");
}

// The model's Command becomes Qt's Control and the model's Control becomes Meta, so Command-S
// reaches the widgets as Ctrl+S. Bits other than these four are dropped.
Qt::KeyboardModifiers toolkitModifiers(std::uint64_t modifiers) {
  Qt::KeyboardModifiers mods;
  if (modifiers & CommandKeyMask) mods |= Qt::ControlModifier;
  if (modifiers & ControlKeyMask) mods |= Qt::MetaModifier;
  if (modifiers & OptionKeyMask) mods |= Qt::AltModifier;
  if (modifiers & ShiftKeyMask) mods |= Qt::ShiftModifier;
  return mods;
}

// Sends a press and a release straight to target, with the position in target's own coordinates.
// sendEvent returns once the event is handled, so the events can live on the stack. The release
// names the button that changed but lists none as held, which is the state after letting go.
void sendClick(QWidget& target, const QPointF& at, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPointF global = target.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, mods);
  QApplication::sendEvent(&target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, mods);
  QApplication::sendEvent(&target, &release);
}

}  // namespace

// --- the display's state

Display::Impl::Impl(Runtime& runtime) : rt(runtime) {
  // The services found here are remembered so that the destructor can put the same ones back.
  agent = std::make_shared<DialogAgent>(rt);
  previousAgent = rt.setService<UserAgent>(agent);
  // A script keeps answering, and the display draws what it does.
  if (previousAgent && previousAgent->isScripted()) (void)rt.setService<UserAgent>(previousAgent);
  // Installed as a service the display owns: removed again before it goes.
  previousHook = rt.setService<RenderHook>(std::shared_ptr<RenderHook>(this, [](RenderHook*) {}));
  // The web engine must exist before the first flush, which asks it whether it has made any pages.
  webEngine = std::make_shared<DisplayWebEngine>(!displayRendersDirectly());
  previousWebEngine = rt.setService<WebEngine>(webEngine);
  drops = std::make_unique<DragBridge>();
  // The bridge is handed flush to call back, and changed() asks it for frames. The agent's
  // callback below tests bridge for null because the destructor drops the bridge while the agent
  // is still there.
  bridge = std::make_unique<LoopBridge>(rt, [this] { flush(); });
  agent->setServingToolkit([this] { return bridge && bridge->isPumping(); });
  agent->setBeforeAsking([this] { flush(); });
  FontCatalog::shared().setMetricsModel(std::make_unique<QtFontMetrics>());
  // The signal only raises a flag; the text is fetched in syncClipboard, as part of a flush. The
  // connection's context is qApp, which outlives this object, so the destructor has to disconnect
  // it by hand.
  clipboardWatch = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp,
                                    [this] { desktopClipboardChanged = true; });
}

// The order matters: first nothing may call in any more (clipboard signal, then bridge), then the
// windows go, and then the earlier services return. The hosts were given a plain pointer to drops,
// so they are cleared here, before the members themselves are destroyed.
Display::Impl::~Impl() {
  QObject::disconnect(clipboardWatch);
  // The pop-up goes before the reference to the model menu it was filled from.
  delete lastContextMenu.data();
  lastContextMenuModel = nullptr;
  FontCatalog::shared().setMetricsModel(nullptr);
  // Dropped before the hosts, so that no flush comes from the bridge while the windows are being
  // taken down. From here on changed() finds no bridge and asks for no frame.
  bridge.reset();
  hosts.clear();
  (void)rt.setService<WebEngine>(previousWebEngine);
  (void)rt.setService<RenderHook>(previousHook);
  (void)rt.setService<UserAgent>(previousAgent);
  // Objects that were left to deleteLater are destroyed now, while the agent and the drag bridge
  // still exist, rather than at a later turn of the event loop.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sorts a change by the kind of object it came from into the narrowest mark that covers it: a
// view, a string, a window, the menu bar or, failing these, everything. Nothing is drawn here.
// While a flush runs the marks are still made, but no new frame is asked for.
void Display::Impl::changed(const Object& object, Change change) {
  // Whatever changed is drawn before the loop sleeps.
  if (bridge && !flushing) bridge->requestFrame();
  // A view added or taken away anywhere (a window's content view too) may be a text view.
  if (change == Change::Subviews) textViewsChanged = true;
  // This test has to stay ahead of the casts below: inside a constructor or destructor
  // dynamic_cast sees only the part of the object that exists at that moment.
  if (change == Change::Created || change == Change::Destroyed) {
    // Identity only: the object is not whole yet, or no longer.
    structureChanged = true;
    return;
  }
  // A change to the window's own content repaints it whole but leaves structureChanged alone,
  // since that flag also restacks the windows and activates the key window.
  if (auto* w = dynamic_cast<const Window*>(&object)) {
    changedWindows.insert(w->windowNumber());
    if (change != Change::NeedsDisplay && change != Change::Value && change != Change::Text)
      structureChanged = true;
    return;
  }
  if (auto* v = dynamic_cast<const View*>(&object)) {
    noteViewChange(*v, change);
    return;
  }
  // The address serves as an identity: it is compared with the storage of the text views on the
  // screen at the next flush and is not followed.
  if (auto* s = dynamic_cast<const AttributedString*>(&object)) {
    // Not everything: a cell's value made while the list is drawn would draw it again, for
    // ever.
    changedStrings.insert(s);
    return;
  }
  Application* app = Application::sharedIfAny();
  Menu* mainMenu = app ? app->mainMenu() : nullptr;
  if (auto* m = dynamic_cast<const Menu*>(&object)) {
    // Item menus fill as they open; only the bar's own titles are kept up to date.
    if (m == mainMenu) menusChanged = true;
    return;
  }
  // A toolbar has no finer mark than its window, which is synced and repainted whole. One that is
  // in no window has nothing on the screen to update.
  if (auto* t = dynamic_cast<const Toolbar*>(&object)) {
    if (Window* w = t->window()) changedWindows.insert(w->windowNumber());
    return;
  }
  if (auto* t = dynamic_cast<const ToolbarItem*>(&object)) {
    if (Toolbar* bar = t->toolbar(); bar && bar->window())
      changedWindows.insert(bar->window()->windowNumber());
    return;
  }
  // Only items directly in the main menu count, because their titles are the bar's. An item deeper
  // down has another menu as its owner and is left until that menu opens.
  if (auto* item = dynamic_cast<const MenuItem*>(&object)) {
    if (mainMenu && item->menu() == mainMenu) menusChanged = true;
    return;
  }
  // The application may have been given another main menu, so the bars are rebuilt as well. An
  // object of a kind not handled above falls through to here and costs a full repaint of the shown
  // windows.
  if (&object == app) menusChanged = true;
  everythingChanged = true;
}

namespace {

// The field whose text a window's field editor holds while it is being edited: the editor
// is in no window, and what it shows the field draws.
TextField* fieldEditedBy(const View& editor) {
  // Looks for a window whose first responder is a text field using this very editor. Null means
  // that the view is not a field editor or that no ordered window is editing with it.
  auto* text = dynamic_cast<const TextView*>(&editor);
  Application* app = Application::sharedIfAny();
  if (!text || !text->isFieldEditor() || !app) return nullptr;
  for (Window* w : app->orderedWindows())
    if (auto* f = dynamic_cast<TextField*>(w->firstResponder()); f && f->currentEditor() == text)
      return f;
  return nullptr;
}

}  // namespace

// Finds the smallest view whose repainting covers the change and records it under its window's
// number. A change to what a view shows stays within the view; for others, such as a move, the
// superview is repainted, because the place the view left must be drawn too.
void Display::Impl::noteViewChange(const View& view, Change change) {
  const View* v = &view;
  Window* w = v->window();
  // A view outside any window shows nothing itself, unless it is the editor of a field; then the
  // field is marked in its place.
  if (!w) {
    TextField* field = fieldEditedBy(view);
    if (!field || !field->window()) return;
    v = field;
    w = field->window();
  }
  const long n = w->windowNumber();
  // The window will be painted whole anyway, so single views need no record.
  if (changedWindows.count(n)) return;
  const bool ownContent =
      change == Change::NeedsDisplay || change == Change::Value || change == Change::Text;
  const View* drawn = ownContent ? v : v->superview();
  // A table's header and its scroll view's scrollers are drawn from the table's state, and a
  // scroll view draws its scrollers over its clip views from what they show.
  if (dynamic_cast<const TableView*>(v) || dynamic_cast<const TableHeaderView*>(v))
    for (const View* t = v->superview(); t; t = t->superview())
      if (dynamic_cast<const ScrollView*>(t)) {
        // The nearest enclosing scroll view is enough; scroll views further out are not repainted
        // for it.
        drawn = t;
        break;
      }
  // A clip view is widened to its parent, the view that draws the scrollers over it.
  if (drawn && dynamic_cast<const ClipView*>(drawn)) drawn = drawn->superview();
  // There is no superview to repaint, as with a view at the top of its window, so the whole window
  // is marked.
  if (!drawn) {
    changedWindows.insert(n);
    return;
  }
  // Only a repeat of the last entry is skipped: changes to A, A, B, A are stored as A, B, A. The
  // extra A costs little, since the rectangles are merged into one region later. The references
  // are weak because a view can go before the flush.
  std::vector<Weak<View>>& views = changedViews[n];
  if (views.empty() || views.back().get() != drawn) views.emplace_back(const_cast<View*>(drawn));
}

// Merges the rectangles of the recorded views. The whole canvas is the answer whenever the parts
// cannot be trusted to cover the change: the window itself is marked, or it has no recorded views.
QRegion Display::Impl::changedRegion(const Window& window, const WindowCanvas& canvas) const {
  const QRect whole = canvas.rect();
  const long n = window.windowNumber();
  auto it = changedViews.find(n);
  if (changedWindows.count(n) || it == changedViews.end()) return QRegion(whole);
  QRegion region;
  for (const Weak<View>& weak : it->second) {
    View* v = weak.get();
    // A view that has died or moved to another window can no longer say where it stood, so its old
    // place is covered by painting everything.
    if (!v || v->window() != &window) return QRegion(whole);
    // Every pixel the view's edges touch, and one more for drawing that is smoothed there.
    const QRect r = ViewPainter::rectOnCanvas(window, *v, v->bounds()).toAlignedRect();
    // A view spanning 10.4 to 15.6 across is aligned outwards to 10 to 16 and then widened to 9 to
    // 17. The cut with whole keeps the margin from reaching outside the canvas.
    region += r.adjusted(-1, -1, 1, 1) & whole;
  }
  return region;
}

// Shows a model menu as a native pop-up at the event's position. popup() returns at once, so the
// caller goes on while the menu is open; the menu choosing and listing methods find it later
// through lastContextMenu.
void Display::Impl::popUpContextMenu(Menu& menu, const Event& e, View& view) {
  Window* w = view.window();
  WindowCanvas* canvas = w ? canvasOf(*w) : nullptr;
  if (!canvas) return;
  // A menu of its own, not a child of the window: a dialog that closes while one of its
  // pop-ups' menus is still being deleted must not delete that menu a second time.
  auto* popup = new QMenu();
  popup->setAttribute(Qt::WA_DeleteOnClose);
  MenuBridge::fillMenu(*popup, menu, true);
  const Rect content = w->contentRectForFrameRect(w->frame());
  // The model counts y upwards from the bottom of the content and Qt counts it downwards from the
  // top: in a content 400 high, an event at y 390 opens the menu 10 below the canvas's top edge.
  popup->popup(canvas->mapToGlobal(QPoint(int(e.x), int(content.height() - e.y))));
  lastContextMenu = popup;
  // Held along with the pop-up, because the menu's entries are still in use after this method has
  // returned. The next context menu replaces it.
  lastContextMenuModel = Ref<Menu>(&menu);
}

// Uses find and not the index operator, which would leave an empty entry in hosts for a window
// that was merely asked about.
WindowHost* Display::Impl::hostOf(const Window& w) const {
  auto it = hosts.find(w.windowNumber());
  return it == hosts.end() ? nullptr : it->second.get();
}

// A window with a host is drawn on that host's canvas. A panel shown as a dialog has no host, but
// its accessory view has a canvas inside the dialog, which is found through the agent.
WindowCanvas* Display::Impl::canvasOf(const Window& w) const {
  if (WindowHost* h = hostOf(w)) return &h->canvas();
  if (agent->accessoryWindow() == &w) return agent->accessoryCanvas();
  return nullptr;
}

// Turns changed strings into changed views, since a string does not know who shows it. It runs at
// the start of a flush, and the list of text views it searches is kept between flushes and rebuilt
// only when both a string has changed and views have come or gone.
void Display::Impl::resolveChangedStrings() {
  Application* app = Application::sharedIfAny();
  if (changedStrings.empty() || !app) return;
  if (textViewsChanged) {
    // Found again only once views came or went: a window holds many views, few of them text.
    textViewsChanged = false;
    textViews.clear();
    for (Window* w : app->orderedWindows())
      if (View* content = w->contentView())
        content->visit([&](View& v) {
          if (auto* text = dynamic_cast<TextView*>(&v))
            textViews[w->windowNumber()].emplace_back(text);
        });
  }
  for (Window* w : app->orderedWindows()) {
    if (changedWindows.count(w->windowNumber()) || !w->contentView()) continue;
    // Each text view in sight showing a changed string is painted again, in what its
    // scroll view shows of it when it scrolls: its other lines are not on the screen.
    std::vector<const View*> showing;
    if (auto it = textViews.find(w->windowNumber()); it != textViews.end())
      for (const Weak<TextView>& weak : it->second) {
        // The list may be older than the last move or removal of a view, so the view must still be
        // alive and still be in this window.
        TextView* text = weak.get();
        if (text && text->window() == w && changedStrings.count(&text->textStorage()) &&
            !text->isHiddenOrHasHiddenAncestor())
          showing.push_back(dynamic_cast<const ClipView*>(text->superview()) ? text->superview()
                                                                             : text);
      }
    for (const View* v : showing)
      noteViewChange(*v, Change::Value);
    // A field being edited draws its editor's text.
    if (auto* f = dynamic_cast<TextField*>(w->firstResponder()); f)
      if (TextView* editor = f->currentEditor();
          editor && f->window() == w && changedStrings.count(&editor->textStorage()))
        noteViewChange(*f, Change::Value);
  }
  // The addresses are dropped with this flush; kept longer, one could match a new string made
  // where an old one had been.
  changedStrings.clear();
}

// Brings the screen up to the model: it makes, updates, hides and restacks the native windows and
// then settles the clipboard. Painting itself is mostly left to Qt, because update() only
// schedules it; redraw() and drawFrame() repaint at once from the regions kept in lastFlushed.
void Display::Impl::flush() {
  // Showing or activating a window can lead back here; the inner call returns and leaves the marks
  // to the outer one.
  if (flushing) return;
  flushing = true;
  lastFlushed.clear();
  // Must come before the test below, because it can add the views that are then the only thing to
  // draw.
  resolveChangedStrings();
  Application* app = Application::sharedIfAny();
  const bool anything = structureChanged || menusChanged || everythingChanged ||
                        !changedWindows.empty() || !changedViews.empty();
  if (app && anything) {
    // A window whose question is a dialog on the screen (or about to be) is that dialog, not a
    // window; a modal window already on the screen that the dialog stands over (an alert of
    // its own) stays a window.
    Window* asked = nullptr;
    QWidget* dialog = agent->currentDialog();
    if (dialog || agent->isPreparing()) {
      Window* modal = app->modalWindow();
      WindowHost* modalHost = modal ? hostOf(*modal) : nullptr;
      // With an alert over a modal window that has a host, the dialog's parent is that host, so
      // the window stays. A save panel has no host of its own, so it becomes asked and gets no
      // window beside its dialog. While the question is still being prepared there is no dialog
      // yet, and having a host is enough to stay.
      const bool standsOver = modalHost && (!dialog || dialog->parentWidget() == modalHost);
      if (!standsOver) asked = modal;
    }
    const std::vector<Window*> shown = app->orderedWindows();
    std::set<long> live;
    for (Window* w : shown) {
      if (w == asked || !w->isVisible()) continue;
      const long n = w->windowNumber();
      live.insert(n);
      // The index operator makes an empty slot for a window seen for the first time, and the empty
      // slot is what tells that a host must be built.
      std::unique_ptr<WindowHost>& host = hosts[n];
      const bool made = !host;
      if (made) {
        host = std::make_unique<WindowHost>(*w, drops.get());
        if (Window* parent = w->sheetParent())
          if (WindowHost* parentHost = hostOf(*parent)) {
            // windowHandle() is null until the native window exists, and winId() forces its
            // creation on both sides. The transient parent is what tells the window manager that
            // the sheet belongs to that window.
            host->winId();
            parentHost->winId();
            host->windowHandle()->setTransientParent(parentHost->windowHandle());
          }
      }
      // Changes to the menus or the window order count as whole too; only when view marks stand
      // alone is the region narrowed.
      const bool whole =
          made || structureChanged || everythingChanged || menusChanged || changedWindows.count(n);
      if (whole || changedViews.count(n)) {
        if (!made) host->syncFromModel(menusChanged);
        // Only what changed is painted again; the backing store keeps the other pixels.
        const QRegion region =
            whole ? QRegion(host->canvas().rect()) : changedRegion(*w, host->canvas());
        host->canvas().update(region);
        lastFlushed[n] = region;
      }
      if (!host->isVisible()) host->show();
      // Done for each shown window on any flush that has something to do, even when the window
      // itself was not marked, so the pages follow the canvas they lie on.
      if (webEngine->madePages()) webEngine->place(*w, host->canvas());
    }
    // The asked window was skipped by the loop above, so its accessory view would otherwise never
    // be repainted after a change.
    if (asked &&
        (structureChanged || everythingChanged || changedWindows.count(asked->windowNumber()) ||
         changedViews.count(asked->windowNumber())))
      if (WindowCanvas* accessory = agent->accessoryCanvas();
          accessory && agent->accessoryWindow() == asked)
        accessory->update();
    // A host whose window is closed, out of sight or now a dialog goes away here. erase() hands
    // back the next entry, so the iterator is advanced in the other branch only.
    for (auto it = hosts.begin(); it != hosts.end();) {
      if (live.count(it->first)) {
        ++it;
      } else {
        it->second->hide();
        it = hosts.erase(it);
      }
    }
    // Raising from the back of the list to the front leaves the first window on top. Doing so only
    // after structural changes keeps an ordinary repaint from pulling windows forward or taking
    // the focus.
    if (structureChanged) {
      for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (WindowHost* h = hostOf(**it)) h->raise();
      if (Window* key = app->keyWindow())
        if (WindowHost* h = hostOf(*key); h && !h->isActiveWindow()) h->activateWindow();
    }
  }
  // The marks are cleared even when there was no application to draw for.
  structureChanged = menusChanged = everythingChanged = false;
  changedWindows.clear();
  changedViews.clear();
  // Runs with flushing still set, so a change noted while the clipboard is copied asks for no
  // further frame.
  syncClipboard();
  flushing = false;
}

// Carries text both ways between the model's general pasteboard and the desktop. The desktop is
// read first, so text another program has just copied is taken over before the model's change
// count is compared.
void Display::Impl::syncClipboard() {
  Ref<Pasteboard> general = Pasteboard::general();
  QClipboard* desktop = QGuiApplication::clipboard();
  if (desktopClipboardChanged) {
    desktopClipboardChanged = false;
    // What another program copied becomes the model's, as text.
    if (!desktop->ownsClipboard()) {
      // Something without text, such as a picture, leaves the model's pasteboard as it was.
      const QString text = desktop->text();
      if (!text.isEmpty()) {
        general->declareTypes({Pasteboard::kStringType}, nullptr);
        (void)general->setString(text.toStdString(), Pasteboard::kStringType);
        // Recording the count marks the import as already seen. If it rises from 4 to 5 here, the
        // test below finds 5 and sends nothing back; a later copy in the model makes it 6 and is
        // offered to the desktop. The signal that offer raises is ignored next time, because the
        // toolkit then owns the clipboard.
        modelClipboardCount = general->changeCount();
      }
    }
  }
  if (general->changeCount() != modelClipboardCount) {
    // Recorded before the type is looked at, so a copy without text is considered once and not
    // again at each flush.
    modelClipboardCount = general->changeCount();
    // The model's copy is offered to other programs as text.
    if (general->hasType(Pasteboard::kStringType))
      if (std::optional<std::string> s = general->stringForType(Pasteboard::kStringType))
        desktop->setText(QString::fromStdString(*s));
  }
}

// --- the public face

Display::Display(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The state is torn down while gOpenDisplay is still set, so open() refuses a second display until
// the services are back in place.
Display::~Display() {
  impl_.reset();
  gOpenDisplay = nullptr;
}

// Returns null, with the reason in error when one is wanted, if a display is open or none can be
// reached. When an application object exists already, from an earlier display or from the host
// program, the connection test and the set-up are skipped and that object is used.
std::unique_ptr<Display> Display::open(Runtime& rt, std::string* error) {
  std::string why;
  if (gOpenDisplay) {
    why = "the display is open already";
  } else if (!QApplication::instance() && displayReachable(why)) {
    // The toolkit's application object lives as long as the process: the toolkit cannot
    // be set up twice.
    static int argc = 1;
    // QApplication keeps using argc and argv for as long as it lives, so they are static and not
    // locals of this call.
    static char name[] = "refloom";
    static char* argv[] = {name, nullptr};
    // Web pages share the toolkit's drawing contexts, which must be asked for before it starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication::setApplicationName(QStringLiteral("Refloom"));
    QApplication::setDesktopFileName(QStringLiteral("refloom"));
    auto* app = new QApplication(argc, argv);
    // Native windows come and go with the model's, and a moment without any must not end the
    // toolkit.
    app->setQuitOnLastWindowClosed(false);
  }
  if (!gOpenDisplay && QApplication::instance()) {
    auto impl = std::make_unique<Impl>(rt);
    // Recorded only after the state has been built, so a constructor that throws does not leave
    // the display marked as open.
    gOpenDisplay = impl.get();
    return std::unique_ptr<Display>(new Display(std::move(impl)));
  }
  if (error) *error = why;
  return nullptr;
}

std::string Display::platformName() const {
  return QGuiApplication::platformName().toStdString();
}

void Display::processEvents() {
  impl_->processEvents();
}

// The first flush schedules what is stale, so the pump can paint it; the second picks up what the
// handlers changed in the model during the pump.
void Display::Impl::processEvents() {
  flush();
  bridge->pump();
  flush();
}

// Runs the program until done() holds or the time is up. done() is asked before the clock, so a
// condition met in a turn that overran the deadline still counts as success, and one that holds
// from the start returns true without turning anything.
bool Display::runUntil(const std::function<bool()>& done, double seconds) {
  Application& app = Application::shared();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Handed on as the program's own loop hands them: through the local monitors first.
    if (std::optional<Event> e = app.nextEvent(AnyEventMask, 0.02))
      Runtime::current().eventSource().dispatch(*e);
    // Windows are updated after the event and before processEvents, so the effects of an event
    // reach the screen in the same turn.
    app.updateWindows();
    processEvents();
  }
  return true;
}

// Paints immediately and returns how many cells the canvas asked for in that paint, or -1 when the
// window is not on the screen. Unlike drawFrame(), it paints the full canvas when the flush left
// nothing to draw.
long Display::redraw(const Window& window) {
  impl_->flush();
  WindowHost* h = impl_->hostOf(window);
  if (!h || !h->isVisible()) return -1;
  // What the flush left to draw, as the user's frame draws it; with nothing left, all of it.
  WindowCanvas& canvas = h->canvas();
  auto it = impl_->lastFlushed.find(window.windowNumber());
  canvas.repaint(it == impl_->lastFlushed.end() || it->second.isEmpty() ? QRegion(canvas.rect())
                                                                        : it->second);
  return canvas.lastCellsAsked();
}

// Measures an ordinary frame: it repaints just the region of the flush made here, and 0 means
// there was nothing to paint, whereas -1 means that the window is not shown.
long Display::drawFrame(const Window& window) {
  impl_->flush();
  WindowHost* h = impl_->hostOf(window);
  if (!h || !h->isVisible()) return -1;
  auto it = impl_->lastFlushed.find(window.windowNumber());
  if (it == impl_->lastFlushed.end() || it->second.isEmpty()) return 0;
  WindowCanvas& canvas = h->canvas();
  canvas.repaint(it->second);
  return canvas.lastCellsAsked();
}

// Needs three things at once: the sheet is visible, its native window has the parent's as its
// transient parent (the link flush() makes), and it blocks that window alone and not the whole
// application.
bool Display::isShownAsSheetOf(const Window& sheet, const Window& parent) const {
  WindowHost* h = impl_->hostOf(sheet);
  WindowHost* p = impl_->hostOf(parent);
  return h && p && h->isVisible() && h->windowHandle() && p->windowHandle() &&
         h->windowHandle()->transientParent() == p->windowHandle() &&
         h->windowModality() == Qt::WindowModal;
}

// Also false for a panel whose question is up as a dialog, because such a window has no host.
bool Display::isShown(const Window& window) const {
  WindowHost* h = impl_->hostOf(window);
  return h && h->isVisible();
}

// The rectangle is in Qt's global screen coordinates, with y growing downwards from the top, and
// not in the model's.
std::optional<Rect> Display::shownContentRect(const Window& window) const {
  WindowHost* h = impl_->hostOf(window);
  if (!h || !h->isVisible()) return std::nullopt;
  const QPoint at = h->canvas().mapToGlobal(QPoint(0, 0));
  return Rect(at.x(), at.y(), h->canvas().width(), h->canvas().height());
}

// Falls back on the widget's title while there is no native window; the "[*]" placeholder is taken
// out there because Qt has not resolved it yet. A window without a host gives an empty title.
std::string Display::shownTitle(const Window& window) const {
  WindowHost* h = impl_->hostOf(window);
  if (!h) return std::string();
  // What the window manager was given: Qt puts "*" where "[*]" stands while the window's
  // document has unsaved changes.
  if (const QWindow* shown = h->windowHandle()) return shown->title().toStdString();
  return h->windowTitle().remove(QStringLiteral("[*]")).toStdString();
}

std::vector<std::string> Display::menuBarTitles(const Window& window) const {
  std::vector<std::string> titles;
  if (WindowHost* h = impl_->hostOf(window))
    for (QAction* a : h->menuBar().actions())
      titles.push_back(stripMnemonic(a->text()).toStdString());
  return titles;
}

// Has the canvas painted afresh into an image and reads one pixel, so it tells what the canvas
// would draw now; shownPixels() reads the screen itself. The alpha byte is masked off: 0xFF3366CC
// comes back as 0x3366CC.
std::optional<std::uint32_t> Display::shownColorAt(const Window& window, Point point) {
  processEvents();
  WindowCanvas* canvas = impl_->canvasOf(window);
  if (!canvas) return std::nullopt;
  const Rect content = window.contentRectForFrameRect(window.frame());
  const QImage image = canvas->grab().toImage();
  // In a content 300 high, y 0.5 falls in row 299, the last one, while y 0 gives row 300, which is
  // outside the image and has no colour.
  const QPoint at(int(point.x), int(content.height() - point.y));
  if (!image.rect().contains(at)) return std::nullopt;
  return static_cast<std::uint32_t>(image.pixel(at) & 0xFFFFFF);
}

std::vector<std::uint32_t> Display::shownPixels(const Window& window) const {
  WindowHost* h = impl_->hostOf(window);
  if (!h || !h->isVisible() || !h->screen()) return {};
  // Read back from the server, not painted again: a change the model made but the display
  // never drew stays unseen here, as it does for a person.
  const QWidget& canvas = h->canvas();
  // The grab is made from the whole host window, so the canvas's offset below the menu bar and
  // toolbar has to be added.
  const QPoint at = canvas.mapTo(h, QPoint(0, 0));
  const QImage image = h->screen()
                           ->grabWindow(h->winId(), at.x(), at.y(), canvas.width(), canvas.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(std::size_t(image.width()) * std::size_t(image.height()));
  // Rows run from top to bottom, so the pixel at x, y is entry y * width + x. The conversion to
  // RGB32 above is what allows a scan line to be read as QRgb values; an empty grab gives an empty
  // list.
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      pixels.push_back(static_cast<std::uint32_t>(row[x] & 0xFFFFFF));
  }
  return pixels;
}

bool Display::writeScreenshot(const Window& window, const std::string& pngPath) {
  return impl_->writeWindowImage(window, pngPath);
}

// Grabs the host and not just the canvas, so the bars are in the picture. False means that the
// window has no host or that the file could not be written.
bool Display::Impl::writeWindowImage(const Window& window, const std::string& pngPath) {
  processEvents();
  WindowHost* h = hostOf(window);
  return h && h->grab().save(QString::fromStdString(pngPath), "PNG");
}

// Clicks at a point in the model's coordinates, on the web page lying there if there is one and
// otherwise on the canvas. The accessory view of a panel can be clicked too, since canvasOf()
// knows its canvas.
bool Display::click(const Window& window, Point point, bool rightButton) {
  processEvents();
  WindowCanvas* canvas = impl_->canvasOf(window);
  if (!canvas) return false;
  const Rect content = window.contentRectForFrameRect(window.frame());
  QPointF at(point.x, content.height() - point.y);
  const Qt::MouseButton button = rightButton ? Qt::RightButton : Qt::LeftButton;
  // Over a web page the click is the page's, the pointer having come there first.
  if (QWidget* page = DisplayWebEngine::pageWidgetAt(*canvas, at)) {
    // The toolkit gives the focus to what a person's press lands on; a press of ours it
    // does not: the page takes it as it would.
    page->setFocus(Qt::MouseFocusReason);
    // From here on the position is used as one within the page widget, which is why the page and
    // not the canvas maps it to the screen.
    QMouseEvent move(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    sendClick(*page, at, button);
    return true;
  }
  // A left click also turns events afterwards, inside clickInWindow(). A right click returns
  // straight after sending, with any menu it opened still up for contextMenuTitles() and
  // chooseContextMenuItem().
  if (!rightButton) return impl_->clickInWindow(window, point, 0, 1);
  sendClick(*canvas, at, button);
  return true;
}

// Sends a left click to the window's canvas, with the model's modifier bits. Any count of 2 or
// more gives one double click, and anything less gives a single one.
bool Display::Impl::clickInWindow(const Window& window, Point point, std::uint64_t modifiers,
                                  int clicks) {
  processEvents();
  WindowCanvas* canvas = canvasOf(window);
  if (!canvas) return false;
  const Rect content = window.contentRectForFrameRect(window.frame());
  const QPointF at(point.x, content.height() - point.y);
  const Qt::KeyboardModifiers mods = toolkitModifiers(modifiers);
  sendClick(*canvas, at, Qt::LeftButton, mods);
  if (clicks < 2) {
    processEvents();
    return true;
  }
  // Qt reports a double click as press, release, double-click press, release. The first pair has
  // been sent above, and the second press has its own event type in place of a plain press.
  const QPointF global = canvas->mapToGlobal(at);
  QMouseEvent second(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(canvas, &second);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, mods);
  QApplication::sendEvent(canvas, &release);
  processEvents();
  return true;
}

// Sends the help event Qt would send after the pointer had rested, so there is no delay to wait
// for, and then asks the canvas which text it showed.
std::u16string Display::toolTipAt(const Window& window, Point point) {
  processEvents();
  WindowCanvas* canvas = impl_->canvasOf(window);
  if (!canvas) return {};
  const Rect content = window.contentRectForFrameRect(window.frame());
  const QPoint at(int(point.x), int(content.height() - point.y));
  QHelpEvent help(QEvent::ToolTip, at, canvas->mapToGlobal(at));
  QApplication::sendEvent(canvas, &help);
  return canvas->shownToolTip();
}

bool Display::doubleClick(const Window& window, Point point) {
  return impl_->clickInWindow(window, point, 0, 2);
}

bool Display::resize(const Window& window, Size contentSize) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  // The bars take a fixed share of the window: with a host of 800 by 650 and a canvas of 800 by
  // 600 they need 0 by 50, so asking for a content of 640 by 480 resizes the host to 640 by 530.
  const QSize bars = h->size() - h->canvas().size();
  h->resize(int(std::lround(contentSize.width)) + bars.width(),
            int(std::lround(contentSize.height)) + bars.height());
  return true;
}

bool Display::type(const Window& window, const std::u16string& text) {
  return impl_->typeInWindow(window, text);
}

// Sends a press and a release for each UTF-16 unit, so a character outside the basic plane goes as
// two presses. The receiver is chosen once, before the first key, and does not follow a change of
// focus made by the text itself.
bool Display::Impl::typeInWindow(const Window& window, const std::u16string& text) {
  processEvents();
  WindowHost* h = hostOf(window);
  if (!h) return false;
  // Keys go to the web page that has the focus in the window, else to the window's views.
  QWidget* target = &h->canvas();
  QWidget* focused = h->focusWidget();
  const bool toPage = focused && DisplayWebEngine::isInPage(focused);
  if (toPage) target = focused;
  for (char16_t c : text) {
    const QString s(QChar(static_cast<ushort>(c)));
    // Both cases of a letter share one key code and differ in the text: "q" and "Q" are both Key_A
    // + 16, which is Key_Q. A character without a branch below keeps key 0 and is carried by its
    // text alone.
    int key = 0;
    if (c == u'\r' || c == u'\n')
      key = Qt::Key_Return;
    else if (c == u'\t')
      key = Qt::Key_Tab;
    else if (c == 0x7F || c == u'\b')
      key = Qt::Key_Backspace;
    else if (c == 0x1B)
      key = Qt::Key_Escape;
    else if (c >= u'a' && c <= u'z')
      key = Qt::Key_A + (c - u'a');
    else if (c >= u'A' && c <= u'Z')
      key = Qt::Key_A + (c - u'A');
    else if (c >= u'0' && c <= u'9')
      key = Qt::Key_0 + (c - u'0');
    else if (c == u' ')
      key = Qt::Key_Space;
    else if (toPage && c > u' ' && c < 0x7F)
      key = c;  // the toolkit's keys of printable ASCII are their characters
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
    QApplication::sendEvent(target, &release);
  }
  // The toolkit hands some of the keys on later: they reach the model now.
  processEvents();
  return true;
}

// Sends one key press with modifiers to the canvas, even when a web page has the focus, and no
// release.
bool Display::pressKey(const Window& window, char16_t character, std::uint64_t modifiers) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  const Qt::KeyboardModifiers mods = toolkitModifiers(modifiers);
  const QChar c(static_cast<ushort>(character));
  const int special = WindowCanvas::toolkitKeyOf(character);
  // A key that WindowCanvas knows comes first and carries no text. A letter is folded to lower
  // case, so "S" gives Key_A + 18, which is Key_S; other characters use their own code, as "1"
  // does for Key_1.
  const int key = special        ? special
                  : c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - u'a')
                                 : c.unicode();
  QKeyEvent press(QEvent::KeyPress, key, mods, special ? QString() : QString(c));
  QApplication::sendEvent(&h->canvas(), &press);
  return true;
}

// Qt counts 120 units to a notch of the wheel, and a negative y turns it towards the person, so 3
// steps send -360 and move down the content; negative steps move up.
bool Display::scroll(const Window& window, Point point, int steps) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  const Rect content = window.contentRectForFrameRect(window.frame());
  const QPointF at(point.x, content.height() - point.y);
  QWheelEvent wheel(at, h->canvas().mapToGlobal(at), QPoint(), QPoint(0, -120 * steps),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&h->canvas(), &wheel);
  return true;
}

// As scroll(), but with the turn in x: positive steps move towards the right of the content.
bool Display::scrollSideways(const Window& window, Point point, int steps) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  const Rect content = window.contentRectForFrameRect(window.frame());
  const QPointF at(point.x, content.height() - point.y);
  QWheelEvent wheel(at, h->canvas().mapToGlobal(at), QPoint(), QPoint(-120 * steps, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&h->canvas(), &wheel);
  return true;
}

// Walks the window's menu bar one title per level and triggers the last one. For {"File", "Open"},
// level 0 finds File and goes on with its entries, and level 1 triggers Open. A missing or
// disabled entry on the way gives false, as does an empty path.
bool Display::chooseMenuItem(const Window& window, const std::vector<std::string>& path) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h || path.empty()) return false;
  QList<QAction*> actions = h->menuBar().actions();
  for (std::size_t level = 0; level < path.size(); ++level) {
    // The search does not stop at a match, so of several entries with the same title the last is
    // taken.
    QAction* found = nullptr;
    for (QAction* a : actions)
      if (stripMnemonic(a->text()).toStdString() == path[level]) found = a;
    if (!found || !found->isEnabled()) return false;
    if (level + 1 == path.size()) {
      // The last title must name a command; one that opens a submenu cannot be chosen.
      if (found->menu()) return false;
      found->trigger();
      return true;
    }
    QMenu* menu = found->menu();
    if (!menu) return false;
    // Submenus are filled as they open, so the signal is sent by hand before the entries are read;
    // the menu itself is not shown.
    emit menu->aboutToShow();
    actions = menu->actions();
  }
  return false;
}

// isVisibleTo() asks whether the bar would be seen if its window were, so a toolbar the person has
// hidden gives no titles.
std::vector<std::string> Display::toolbarTitles(const Window& window) const {
  std::vector<std::string> titles;
  if (WindowHost* h = impl_->hostOf(window); h && h->toolBar().isVisibleTo(h))
    for (QAction* a : h->toolBar().actions())
      titles.push_back(a->text().toStdString());
  return titles;
}

// Clicks the middle of the item's real button and does not trigger the action directly, so the
// button's own handling takes part. Disabled items are passed over, even when a later one has the
// same label.
bool Display::clickToolbarItem(const Window& window, const std::string& label) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  for (QAction* a : h->toolBar().actions()) {
    if (a->text().toStdString() != label || !a->isEnabled()) continue;
    QWidget* button = h->toolBar().widgetForAction(a);
    if (!button) return false;
    sendClick(*button, QPointF(button->rect().center()), Qt::LeftButton);
    return true;
  }
  return false;
}

// Empty once the menu has closed. Separators stay in the list as "---", so the grouping can be
// seen; enabledContextMenuTitles() leaves them out.
std::vector<std::string> Display::contextMenuTitles() const {
  std::vector<std::string> titles;
  if (QMenu* m = impl_->lastContextMenu.data(); m && m->isVisible())
    for (QAction* a : m->actions())
      titles.push_back(a->isSeparator() ? "---" : stripMnemonic(a->text()).toStdString());
  return titles;
}

std::vector<std::string> Display::enabledContextMenuTitles() const {
  std::vector<std::string> titles;
  if (QMenu* m = impl_->lastContextMenu.data(); m && m->isVisible())
    for (QAction* a : m->actions())
      if (!a->isSeparator() && a->isEnabled() && a->isVisible())
        titles.push_back(stripMnemonic(a->text()).toStdString());
  return titles;
}

bool Display::writeContextMenuScreenshot(const std::string& pngPath) {
  processEvents();
  QMenu* m = impl_->lastContextMenu.data();
  return m && m->isVisible() && m->grab().save(QString::fromStdString(pngPath), "PNG");
}

bool Display::chooseContextMenuItem(const std::string& title) {
  QMenu* m = impl_->lastContextMenu.data();
  if (!m || !m->isVisible()) return false;
  for (QAction* a : m->actions())
    if (!a->isSeparator() && a->isEnabled() && stripMnemonic(a->text()).toStdString() == title) {
      // Triggering from code does not close the menu as a person's click would, so it is closed
      // here, which also sets off its deletion.
      a->trigger();
      m->close();
      return true;
    }
  return false;
}

// Reads the desktop's side without a flush, so a copy made in the model appears here only after
// the next one.
std::string Display::desktopClipboardText() const {
  return QGuiApplication::clipboard()->text().toStdString();
}

// An alert gives its message, followed on a new line by the informative text when there is some;
// any other dialog gives its title. No value means that no dialog is up, which differs from one
// with an empty text.
std::optional<std::string> Display::dialogText() const {
  QWidget* d = impl_->agent->currentDialog();
  if (!d) return std::nullopt;
  if (auto* box = qobject_cast<QMessageBox*>(d)) {
    QString s = box->text();
    if (!box->informativeText().isEmpty()) s += '\n' + box->informativeText();
    return s.toStdString();
  }
  return d->windowTitle().toStdString();
}

// Finds the name field and the button box by the object names Qt gives them in its own file
// dialog, so it depends on that dialog being made of Qt's widgets.
bool Display::chooseFileInDialog(const std::string& path) {
  auto* dialog = qobject_cast<QFileDialog*>(impl_->agent->currentDialog());
  if (!dialog) return false;
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (!name || !buttons) return false;
  name->setFocus();
  // The name goes in before the buttons are looked at, because a button that is still disabled is
  // skipped.
  name->setText(QString::fromStdString(path));
  for (QAbstractButton* b : buttons->buttons()) {
    if (buttons->buttonRole(b) != QDialogButtonBox::AcceptRole || !b->isEnabled()) continue;
    sendClick(*b, QPointF(b->rect().center()), Qt::LeftButton);
    return true;
  }
  return false;
}

Window* Display::dialogAccessoryWindow() const {
  return impl_->agent->accessoryCanvas() ? impl_->agent->accessoryWindow() : nullptr;
}

bool Display::writeDialogScreenshot(const std::string& pngPath) {
  processEvents();
  QWidget* d = impl_->agent->currentDialog();
  return d && d->grab().save(QString::fromStdString(pngPath), "PNG");
}

// True means that the click was sent, not that the dialog has closed: no events are turned here,
// and the code that asked the question takes up the answer later.
bool Display::clickDialogButton(const std::string& title) {
  QWidget* d = impl_->agent->currentDialog();
  if (!d) return false;
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
    if (stripMnemonic(b->text()).toStdString() != title || !b->isVisible()) continue;
    sendClick(*b, QPointF(b->rect().center()), Qt::LeftButton);
    return true;
  }
  return false;
}

}  // namespace pf::qt
