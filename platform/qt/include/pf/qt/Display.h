#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/ui/Geometry.h"

namespace pf {
class Runtime;
class Window;
}  // namespace pf

namespace pf::qt {

// The window model on a real display. While it is open, every visible pf::Window is a
// top-level window of the desktop drawn from the model's own state, with the application's
// main menu as its menu bar; mouse, keys, the wheel and the clipboard go to the model's
// event source and pasteboard; drags cross between the model and the desktop; alerts and
// panels are real dialogs that answer the model's questions; and the run loop serves the
// toolkit's events, timers and sockets, so the two loops are one. Closing it puts back the
// runtime's previous agent and hook.
class Display {
 public:
  // Whether the environment names a display server (DISPLAY or WAYLAND_DISPLAY). Inline:
  // a program that loads the display only to show windows asks before it loads it.
  static bool environmentHasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
      if (const char* value = std::getenv(name); value && *value) return true;
    return false;
  }
  // Connects to the display server for rt (on its main thread). Null, with the reason in
  // error, when no connection can be made; a process connects once.
  static std::unique_ptr<Display> open(Runtime& rt, std::string* error = nullptr);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The toolkit's name for the kind of display ("xcb", "wayland").
  std::string platformName() const;

  // Brings the screen up to date with the model and serves the toolkit's pending events.
  void processEvents();
  // Runs the main loop's work as the application's run does (events dispatched, windows
  // updated) until done() holds or seconds of real time pass; false on time-out.
  bool runUntil(const std::function<bool()>& done, double seconds = 10);

  // Applies the model's changes and draws the window at once (one frame); answers the table
  // cells the frame asked for, -1 when the window is not shown.
  long redraw(const Window& window);
  // One frame of the program's own loop: applies the model's changes and paints only what
  // they changed, nothing when nothing did; answers the table cells it asked for (0 when it
  // painted nothing), -1 when the window is not shown.
  long drawFrame(const Window& window);

  // --- what is on the screen (tests and diagnostics)
  // Whether the window is shown on the display, and where its content area is there
  // (screen pixels, y down).
  bool isShown(const Window& window) const;
  // Whether the window is shown as the parent's sheet: its dialog, kept with it, the parent
  // taking no input meanwhile.
  bool isShownAsSheetOf(const Window& sheet, const Window& parent) const;
  std::optional<Rect> shownContentRect(const Window& window) const;
  // The window's titles on the display: the window title as the window manager shows it
  // ("*" in it while the document has unsaved changes), and each menu bar title.
  std::string shownTitle(const Window& window) const;
  std::vector<std::string> menuBarTitles(const Window& window) const;
  // The colour drawn at a point of the window's content (window coordinates, y up), as
  // 0xRRGGBB; nothing outside the window.
  std::optional<std::uint32_t> shownColorAt(const Window& window, Point point);
  // The window's content as the display server holds it at this moment, row by row as
  // 0xRRGGBB, without bringing the screen up to date first: what a person sees now. Empty
  // when the window is not shown.
  std::vector<std::uint32_t> shownPixels(const Window& window) const;
  // Writes the window as drawn (menu bar included) to a PNG file.
  bool writeScreenshot(const Window& window, const std::string& pngPath);

  // --- input as a person gives it, through the toolkit
  // A click at a point of the window's content (window coordinates, y up).
  bool click(const Window& window, Point point, bool rightButton = false);
  // A double click there, as the toolkit delivers one: press, release, the double-click
  // press and release.
  bool doubleClick(const Window& window, Point point);
  // The window's content area resized on the desktop, as a person's drag of its corner.
  bool resize(const Window& window, Size contentSize);
  // Typed text, one key press per character, to the focused window.
  bool type(const Window& window, const std::u16string& text);
  // One key with the model's modifier flags (the command key is Control on this desktop);
  // the model's function-key characters (0xF700 up … 0xF703 right, Home, End) press those keys.
  bool pressKey(const Window& window, char16_t character, std::uint64_t modifiers);
  // A press at one point, the mouse dragged to another and released there, with the
  // model's modifier flags (Shift for a Shift-click when from and to are the same).
  bool drag(const Window& window, Point from, Point to, std::uint64_t modifiers = 0);
  // Files (paths) and text dragged in from another program and dropped at a point of the
  // window, as the toolkit delivers such a drag (entering, moving, dropped); whether the
  // window took the drop.
  bool dropFromOutside(const Window& window, Point point, const std::vector<std::string>& files,
                       const std::string& text = {});
  // A person's drag from a point of one window to a point of another (or the same): the
  // press and the first moves go to the source window's view, which may start a drag; that
  // drag then runs as the toolkit's own, the pointer moved to the target and released there.
  // Runs the loop until the drag ended (at most seconds); whether the drop was taken.
  bool dragBetween(const Window& from, Point at, const Window& to, Point drop, double seconds = 10);
  // The size of the picture the last drag of a view of ours carried (a table's rows in
  // sight), in points; none when it carried none.
  std::optional<Size> lastDragImageSize() const;
  // The wheel turned over a point: positive steps scroll down.
  bool scroll(const Window& window, Point point, int steps);
  // The wheel tilted sideways over a point: positive steps scroll right.
  bool scrollSideways(const Window& window, Point point, int steps);
  // Chooses the menu bar item at that path ("File", "Import…").
  bool chooseMenuItem(const Window& window, const std::vector<std::string>& path);
  // The same choice made with the mouse: a click on the menu bar's title opens its menu, a
  // click on each item down the path opens a submenu or chooses the item. False when an
  // item is missing or disabled (the menus are closed again then).
  bool clickMenuItem(const Window& window, const std::vector<std::string>& path);

  // The toolbar's items as the window shows them, and a click on one.
  std::vector<std::string> toolbarTitles(const Window& window) const;
  bool clickToolbarItem(const Window& window, const std::string& label);
  // The items of the context menu that is up, and a choice of one of them.
  std::vector<std::string> contextMenuTitles() const;
  // The titles of its items a person can choose (enabled, not separators).
  std::vector<std::string> enabledContextMenuTitles() const;
  bool chooseContextMenuItem(const std::string& title);
  // Writes the context menu that is up, as drawn, to a PNG file; false when none is up.
  bool writeContextMenuScreenshot(const std::string& pngPath);

  // The help text the window shows when the pointer rests at a point of its content
  // (window coordinates, y up); empty when it shows none there.
  std::u16string toolTipAt(const Window& window, Point point);

  // The desktop clipboard's text.
  std::string desktopClipboardText() const;

  // --- dialogs
  // The texts of the dialog the display shows for a question, if one is up.
  std::optional<std::string> dialogText() const;
  // Clicks the button of that title in the dialog that is up; false when none is.
  bool clickDialogButton(const std::string& title);
  // Types a path into the file dialog that is up and presses its Open or Save button.
  bool chooseFileInDialog(const std::string& path);
  // The window of the panel whose accessory the dialog up now shows, if any: click() and
  // shownColorAt() reach the accessory through it.
  Window* dialogAccessoryWindow() const;
  // Writes the dialog up now, as drawn, to a PNG file; false when none is up.
  bool writeDialogScreenshot(const std::string& pngPath);

  struct Impl;

 private:
  explicit Display(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf::qt
