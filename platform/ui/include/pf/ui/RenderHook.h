#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pf/ui/Geometry.h"

namespace pf {

class Object;
class Menu;
class Pasteboard;
class View;
class Window;
struct Event;

// What changed in a window-side object, for a renderer that redraws from the objects'
// own state.
enum class Change {
  Created,    // identity only: the object is still being built
  Destroyed,  // identity only: the object is being torn down
  Frame,
  Hidden,
  Subviews,
  WindowOrder,
  Key,
  Main,
  Level,
  Title,
  Value,
  State,
  Enabled,
  Items,
  Selection,
  Text,
  Attributes,
  Image,
  NeedsDisplay,
  Edited,
  Toolbar,
  Menu,
};

// The renderer's view of the object model: every setter that changes something visible
// reports it here. A hook is a service of the runtime (Runtime::setService); tests record
// the calls; the headless program installs none.
class RenderHook {
 public:
  virtual ~RenderHook() = default;
  virtual void changed(const Object& object, Change change) = 0;
  // Shows a context menu for the event's click in view; nothing by default (headless, the
  // menu is only asked for).
  virtual void popUpContextMenu(Menu& menu, const Event& e, View& view) {}
  // The display's own text layout of a text field or text view, so that a click lands on
  // the character drawn there: the insertion index nearest a point of the view (its own
  // coordinates), and the insertion point's rectangle at an index. nullopt leaves the
  // model's deterministic layout.
  virtual std::optional<std::size_t> characterIndexAt(const View& view, Point point) {
    return std::nullopt;
  }
  virtual std::optional<Rect> insertionPointRect(const View& view, std::size_t index) {
    return std::nullopt;
  }
  // Carries a drag of the pasteboard's data that a view of ours started with the event
  // (DropDispatch's beginDraggingSession); false by default: headless, nothing carries it.
  virtual bool beginDraggingSession(View& source, Pasteboard& pasteboard, const Event& e) {
    return false;
  }

  // Input as a person gives it, for a script acting in a window (pf::WindowSteps): clicks
  // at a point of the window's content (window coordinates, y up) with the model's modifier
  // flags, and typed text; and the window as shown, written to a PNG file. False where
  // nothing shows the window (headless, the step acts on the model).
  virtual bool clickInWindow(const Window& window, Point point, std::uint64_t modifiers,
                             int clicks) {
    return false;
  }
  virtual bool typeInWindow(const Window& window, const std::u16string& text) { return false; }
  virtual bool writeWindowImage(const Window& window, const std::string& pngPath) { return false; }

  // The current runtime's hook, or null.
  static RenderHook* current();
};

// Tells the current runtime's hook, if any, that object changed.
void notifyChange(const Object& object, Change change);
// Asks the current runtime's hook, if any, to show a context menu.
void popUpContextMenu(Menu& menu, const Event& e, View& view);

}  // namespace pf
