#pragma once

#include <memory>
#include <string>

#include "pf/ui/WebView.h"

class QPointF;
class QWidget;

namespace pf {
class Window;
}

namespace pf::qt {

struct WebEngineCalls;

// The display's web engine: pages of the browser-engine module, which it loads at the first
// page, each shown by a widget of the module over its web view on the window's canvas.
class DisplayWebEngine final : public WebEngine {
 public:
  // Pages are drawn in software where the display has no direct rendering.
  explicit DisplayWebEngine(bool softwareRendering);
  std::unique_ptr<WebPage> makePage(WebView& view) override;

  // Puts the widgets of the window's shown web views over them on its canvas, and hides
  // the canvas's others.
  void place(Window& window, QWidget& canvas);
  // Whether any page has been made: until then no window has one to place.
  bool madePages() const { return loaded_; }

  // The widget of a page under a point of the canvas (the deepest, which takes input), or
  // null; `at` becomes that widget's point.
  static QWidget* pageWidgetAt(QWidget& canvas, QPointF& at);
  // Whether the widget is a page's or inside one.
  static bool isInPage(const QWidget* widget);

 private:
  const WebEngineCalls* calls();

  bool softwareRendering_;
  bool loaded_ = false;
  const WebEngineCalls* calls_ = nullptr;
  std::string why_;
};

// Whether the X display the toolkit uses renders directly (DRI): a virtual server does not.
bool displayRendersDirectly();

}  // namespace pf::qt
