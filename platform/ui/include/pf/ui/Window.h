#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Responder.h"

namespace pf {

class View;
class Button;
class Toolbar;
class WindowController;
class Document;
class Window;
class MenuItem;
class UndoManager;
class TextView;

// Style bits of a window.
enum WindowStyle : unsigned {
  WindowStyleBorderless = 0,
  WindowStyleTitled = 1,
  WindowStyleClosable = 2,
  WindowStyleMiniaturizable = 4,
  WindowStyleResizable = 8,
  WindowStyleUtility = 16,
  WindowStyleDocModal = 64,
  WindowStyleNonactivatingPanel = 128,
  // Set while the window fills the screen.
  WindowStyleFullScreen = 1 << 14,
  WindowStyleStandard =
      WindowStyleTitled | WindowStyleClosable | WindowStyleMiniaturizable | WindowStyleResizable,
};

// Window levels: higher levels stay in front of lower ones.
enum WindowLevel : long {
  NormalWindowLevel = 0,
  FloatingWindowLevel = 3,
  ModalPanelWindowLevel = 8,
  MainMenuWindowLevel = 24,
  StatusWindowLevel = 25,
  PopUpMenuWindowLevel = 101,
};

// A window's delegate may take part in closing and hear of key and main changes. Its
// class also derives from pf::Object: the delegate sits in the responder chain after the
// window.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // nullopt: not implemented (the window closes).
  virtual std::optional<bool> windowShouldClose(Window& window) { return std::nullopt; }
  virtual void windowWillClose(const Notification& n) {}
  virtual void windowDidBecomeKey(const Notification& n) {}
  virtual void windowDidResignKey(const Notification& n) {}
  virtual void windowDidBecomeMain(const Notification& n) {}
  virtual void windowDidResignMain(const Notification& n) {}
  // The field editor the window's text fields use for object; null leaves the window's own.
  virtual TextView* windowWillReturnFieldEditor_toObject(Window& window, Object* object) {
    return nullptr;
  }
  // The undo manager of the window; null leaves the window's own.
  virtual UndoManager* windowWillReturnUndoManager(Window& window) { return nullptr; }
  // The frame a zoom gives the window; nullopt takes the one offered (the screen's area).
  virtual std::optional<Rect> windowWillUseStandardFrame_defaultFrame(Window& window,
                                                                      const Rect& defaultFrame) {
    return std::nullopt;
  }
  // What is hidden while the window fills the screen; nullopt takes the proposed options.
  virtual std::optional<unsigned> window_willUseFullScreenPresentationOptions(Window& window,
                                                                              unsigned proposed) {
    return std::nullopt;
  }
  virtual void windowWillEnterFullScreen(const Notification& n) {}
  virtual void windowWillExitFullScreen(const Notification& n) {}
};

// What the desktop hides while a window fills the screen.
enum PresentationOption : unsigned {
  PresentationAutoHideMenuBar = 4,
  PresentationFullScreen = 1024,
  PresentationAutoHideToolbar = 2048,
};

// A window: a frame on the screen, a title, a level, a place in the application's
// front-to-back order, a content view and a first responder. The application keeps the
// visible windows; whoever made a window keeps it while it is out of sight.
class Window : public Responder {
 public:
  static const std::string WillCloseNotification;
  static const std::string DidBecomeKeyNotification;
  static const std::string DidResignKeyNotification;
  static const std::string DidBecomeMainNotification;
  static const std::string DidResignMainNotification;
  static const std::string WillEnterFullScreenNotification;
  static const std::string WillExitFullScreenNotification;

  // Height of the title bar of a titled window.
  static constexpr double TitleBarHeight = 22;

  // The rectangle is the content area; a titled window's frame adds the title bar.
  explicit Window(Rect contentRect = Rect(0, 0, 480, 270),
                  unsigned styleMask = WindowStyleStandard);
  ~Window() override;

  long windowNumber() const { return number_; }
  unsigned styleMask() const { return styleMask_; }
  void setStyleMask(unsigned mask) { styleMask_ = mask; }

  const Rect& frame() const { return frame_; }
  // A frame smaller than the minimum size keeps its origin and grows to it.
  void setFrame(const Rect& frame);
  const Size& minSize() const { return minSize_; }
  void setMinSize(Size size);
  void setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }
  void setFrameTopLeftPoint(Point topLeft);
  Rect contentRectForFrameRect(const Rect& frame) const;
  Rect frameRectForContentRect(const Rect& content) const;
  // Centred horizontally on the screen, with twice the space below as above.
  void center();

  const String& title() const { return title_; }
  void setTitle(const String& title);
  // The nib that built the window, if one did (what modal questions name).
  const std::string& nibName() const { return nibName_; }
  void setNibName(std::string name) { nibName_ = std::move(name); }
  // The button (by its tag) a modal run of the window takes when nobody answers it (a
  // headless run); 0: the button Return presses.
  long defaultResponse() const { return defaultResponse_; }
  void setDefaultResponse(long tag) { defaultResponse_ = tag; }

  long level() const { return level_; }
  void setLevel(long level);

  bool isVisible() const { return visible_; }
  // Ordering: in front of (or behind) the windows of its level, or out of sight.
  void orderFront(Object* sender = nullptr);
  void orderBack(Object* sender = nullptr);
  void orderOut(Object* sender = nullptr);
  void makeKeyAndOrderFront(Object* sender = nullptr);
  void makeKeyWindow();
  void makeMainWindow();
  bool isKeyWindow() const;
  bool isMainWindow() const;
  virtual bool canBecomeKeyWindow() const;
  virtual bool canBecomeMainWindow() const;

  View* contentView() const { return contentView_.get(); }
  void setContentView(const Ref<View>& view);

  Responder* firstResponder() const;
  // False (and nothing changes) when the current responder won't resign or the new one
  // won't accept. Null makes the window itself the first responder. Virtual so that a
  // window can announce the change.
  virtual bool makeFirstResponder(Responder* responder);

  // The key-view loop: the first responder's next key view (or the view whose next key
  // view it is) becomes first responder; false when there is none to go to.
  bool selectNextKeyView(Object* sender = nullptr);
  bool selectPreviousKeyView(Object* sender = nullptr);

  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* delegate) { delegate_ = Weak<Object>(delegate); }
  WindowController* windowController() const;
  void setWindowController(WindowController* wc);

  Toolbar* toolbar() const { return toolbar_.get(); }
  void setToolbar(const Ref<Toolbar>& toolbar);

  // Whether the window carries the application's menu bar on a desktop where each window has
  // its own: a document's windows do, and those set to; dialogs, panels and tool windows not.
  bool carriesMainMenu() const;
  void setCarriesMainMenu(bool carries);

  bool isDocumentEdited() const { return edited_; }
  void setDocumentEdited(bool edited);

  // The text view that edits for a text field of the window (object): the delegate's,
  // else the window's own, a plain field editor made when create is true. Null without one.
  virtual TextView* fieldEditor_forObject(bool create, Object* object);

  // The delegate's undo manager, else the window's own (made on first use). The window
  // answers undo: and redo:, and its menu validation names them after the step they replay.
  UndoManager* undoManager();
  void undo(Object* sender);
  void redo(Object* sender);
  // undo: and redo: are retitled ("Undo Typing") and enabled when there is a step; the
  // full-screen item says which way it goes; zoom needs a resizable window; every other
  // item is enabled.
  bool validateMenuItem(MenuItem& item);

  // Zoom: a resizable window takes its standard frame (the screen's area, or what the
  // delegate gives), and a zoomed window goes back to the frame it had before.
  void performZoom(Object* sender = nullptr);
  void zoom(Object* sender = nullptr);
  bool isZoomed() const;
  // Full screen: the window takes the whole screen with the delegate's presentation
  // options, and leaving gives back the frame it had.
  void toggleFullScreen(Object* sender = nullptr);
  bool isFullScreen() const { return (styleMask_ & WindowStyleFullScreen) != 0; }
  // The options in force while the window fills the screen, else 0.
  unsigned presentationOptions() const { return presentationOptions_; }

  // Asks the delegate, then closes; a window without a close box beeps instead.
  // A sheet: a dialog hung from the top of this window, centred across it, that belongs to
  // it while shown (the desktop keeps it with this window). beginSheet places and attaches
  // it, before it is shown; endSheet lets it go.
  void beginSheet(Window& sheet);
  void endSheet(Window& sheet);
  Window* attachedSheet() const { return attachedSheet_.get(); }
  Window* sheetParent() const { return sheetParent_.get(); }

  void performClose(Object* sender = nullptr);
  // Closes without asking: "will close" is posted, the window leaves the screen, and its
  // controller's document closes when this was its last window.
  virtual void close();
  bool isClosed() const { return closed_; }

  // Validates the toolbar's items (the main loop calls it after each event).
  virtual void update();

  // Dispatches an event aimed at this window: keys to the first responder, clicks to the
  // view under the pointer.
  virtual void sendEvent(const Event& e);
  // The views, then the window: the first that handles it wins.
  bool performKeyEquivalent(const Event& e) override;
  // The end of the chain for keys: Return and Escape press the default and cancel buttons.
  void keyDown(const Event& e) override;
  // The enabled button whose key equivalent is Return, if any.
  Button* defaultButton() const;
  // Every button of the content view, depth first.
  std::vector<Button*> buttons() const;

  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 protected:
  // Called as the window gains or loses key or main status; they post the notifications.
  virtual void becomeKeyWindow();
  virtual void resignKeyWindow();
  virtual void becomeMainWindow();
  virtual void resignMainWindow();

 private:
  friend class Application;
  friend class View;
  void viewLeaving(View& view);
  void post(const std::string& name);
  void setVisible(bool visible);

  long number_;
  unsigned styleMask_;
  Rect frame_;
  Size minSize_;
  String title_;
  std::string nibName_;
  long defaultResponse_ = 0;
  long level_ = NormalWindowLevel;
  bool visible_ = false;
  bool closed_ = false;
  bool closing_ = false;
  bool edited_ = false;
  Ref<View> contentView_;
  Weak<Responder> firstResponder_;
  Weak<Object> delegate_;
  Weak<WindowController> windowController_;
  Ref<Toolbar> toolbar_;
  std::optional<bool> carriesMainMenu_;
  Weak<View> mouseTarget_;
  Ref<UndoManager> undoManager_;
  Ref<TextView> fieldEditor_;
  // The frame to go back to after a zoom or full screen.
  std::optional<Rect> userFrame_;
  std::optional<Rect> windowedFrame_;
  unsigned presentationOptions_ = 0;
  Weak<Window> attachedSheet_;
  Weak<Window> sheetParent_;
};

}  // namespace pf
