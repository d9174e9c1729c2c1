#pragma once

class QWidget;

namespace pf {
class WebPage;
class WebView;
}  // namespace pf

namespace pf::qt {

// How the browser engine starts, at its first page.
struct WebEngineStart {
  // The display has no direct rendering (a virtual X server): pages are drawn in software.
  bool softwareRendering = false;
};

// The calls of the browser-engine module (platform/qt/webengine), which the display loads
// at the first page it is asked for: the display and the program's other work start
// without the engine.
struct WebEngineCalls {
  // A page that reports to view; the caller owns it.
  WebPage* (*makePage)(WebView& view, const WebEngineStart& start);
  // The widget that shows a page made by makePage, a child of parent (moved there when it
  // was another's).
  QWidget* (*widgetIn)(WebPage& page, QWidget& parent);
};
using WebEngineEntry = const WebEngineCalls* (*)();
inline constexpr const char* kWebEngineEntry = "pf_qt_WebEngineCalls";
// The object name of the widgets that show pages, among a canvas's children.
inline constexpr const char* kWebPageWidgetName = "refloomWebPage";

}  // namespace pf::qt
