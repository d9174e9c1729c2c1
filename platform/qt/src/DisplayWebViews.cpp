#include "platform/qt/src/DisplayWebViews.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QPointF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "pf/Module.h"
#include "pf/Runtime.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/WebEngineModule.h"

namespace pf::qt {

namespace {

// A page of the module as the display holds it; without the module, a page that says why
// nothing can be shown.
class DisplayWebPage final : public WebPage {
 public:
  DisplayWebPage(WebView& view, const WebEngineCalls* calls, const WebEngineStart& start,
                 std::string why)
      : view_(view), calls_(calls), why_(std::move(why)) {
    if (calls_) inner_.reset(calls_->makePage(view, start));
  }
  void load(const std::string& url, const WebPageSettings& settings) override {
    if (inner_) return inner_->load(url, settings);
    WebLoadError error;
    error.kind = WebLoadError::Kind::NoEngine;
    error.url = url;
    const std::string text = "Web pages cannot be shown: " + why_;
    error.description = std::u16string(text.begin(), text.end());
    view_.pageDidFailLoading(error);
  }
  void stop() override {
    if (inner_) inner_->stop();
  }
  QWidget* widgetIn(QWidget& parent) {
    return inner_ ? calls_->widgetIn(*inner_, parent) : nullptr;
  }

 private:
  WebView& view_;
  const WebEngineCalls* calls_;
  std::string why_;
  std::unique_ptr<WebPage> inner_;
};

}  // namespace

DisplayWebEngine::DisplayWebEngine(bool softwareRendering)
    : softwareRendering_(softwareRendering) {}

const WebEngineCalls* DisplayWebEngine::calls() {
  if (loaded_) return calls_;
  loaded_ = true;
#ifdef PF_QT_WEBENGINE_MODULE
  auto entry = reinterpret_cast<WebEngineEntry>(
      moduleEntry(PF_QT_WEBENGINE_MODULE, PF_QT_WEBENGINE_MODULE_NAME, kWebEngineEntry, &why_));
  calls_ = entry ? entry() : nullptr;
  if (!calls_) Runtime::current().log("web pages: the browser engine cannot be loaded: " + why_);
#else
  why_ = "this build has no browser engine (Qt WebEngine)";
#endif
  return calls_;
}

std::unique_ptr<WebPage> DisplayWebEngine::makePage(WebView& view) {
  WebEngineStart start;
  start.softwareRendering = softwareRendering_;
  const WebEngineCalls* made = calls();
  return std::make_unique<DisplayWebPage>(view, made, start, why_);
}

void DisplayWebEngine::place(Window& window, QWidget& canvas) {
  std::set<QWidget*> placed;
  View* content = window.contentView();
  if (content && WebView::count() > 0) {
    const double height = window.contentRectForFrameRect(window.frame()).height();
    content->visit([&](View& v) {
      auto* web = dynamic_cast<WebView*>(&v);
      auto* page = web ? dynamic_cast<DisplayWebPage*>(web->page()) : nullptr;
      if (!page || web->isHiddenOrHasHiddenAncestor()) return;
      QWidget* widget = page->widgetIn(canvas);
      if (!widget) return;
      const Rect b = web->bounds();
      const Point a = web->convertPointTo({b.minX(), b.minY()}, nullptr);
      const Point c = web->convertPointTo({b.maxX(), b.maxY()}, nullptr);
      // The window's coordinates run up, the canvas's down.
      const int left = int(std::lround(std::min(a.x, c.x)));
      const int top = int(std::lround(height - std::max(a.y, c.y)));
      widget->setGeometry(left, top, int(std::lround(std::fabs(c.x - a.x))),
                          int(std::lround(std::fabs(c.y - a.y))));
      if (!widget->isVisible()) widget->show();
      placed.insert(widget);
    });
  }
  for (QWidget* child : canvas.findChildren<QWidget*>(QString::fromLatin1(kWebPageWidgetName),
                                                      Qt::FindDirectChildrenOnly))
    if (!placed.count(child) && child->isVisible()) child->hide();
}

bool DisplayWebEngine::isInPage(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->objectName() == QLatin1String(kWebPageWidgetName)) return true;
  return false;
}

QWidget* DisplayWebEngine::pageWidgetAt(QWidget& canvas, QPointF& at) {
  QWidget* child = canvas.childAt(at.toPoint());
  if (!child || !isInPage(child)) return nullptr;
  at = child->mapFrom(&canvas, at);
  return child;
}

bool displayRendersDirectly() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool direct = false;
  if (c && !xcb_connection_has_error(c)) {
    for (const char* name : {"DRI3", "DRI2"}) {
      xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
          c, xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
      direct = direct || (reply && reply->present);
      std::free(reply);
    }
  }
  if (c) xcb_disconnect(c);
  return direct;
}

}  // namespace pf::qt
