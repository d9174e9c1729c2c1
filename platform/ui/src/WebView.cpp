/*
 * Shows web pages through an engine taken from the runtime's services, and passes what the page
 * reports to the delegate. loadURL checks the address, makes the page on first use and hands it
 * the settings; the page then calls back, and the start, finish and failure calls keep loading_ up
 * to date. setScriptObject fills the settings that pageScriptCall checks later. A global atomic
 * counter tracks how many views are alive.
 */
#include "pf/ui/WebView.h"

#include <atomic>

#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/ui/RenderHook.h"

namespace pf {

namespace {

std::atomic<long> gWebViews{0};

bool isScriptName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '$'))
      return false;
  return true;
}

}  // namespace

WebView::WebView(Rect frame) : View(frame) {
  ++gWebViews;
}

WebView::~WebView() {
  // The page goes first: it reports to this view while it lives.
  page_.reset();
  --gWebViews;
}

bool WebView::available() {
  return static_cast<bool>(Runtime::current().service<WebEngine>());
}

long WebView::count() {
  return gWebViews.load();
}

// A name that is not empty and every method must pass isScriptName before anything is stored, so a
// refused call leaves the old settings. An empty name clears the object and its methods.
bool WebView::setScriptObject(const std::string& name, const std::vector<std::string>& methods) {
  if (!name.empty() && !isScriptName(name)) return false;
  for (const std::string& method : methods)
    if (!isScriptName(method)) return false;
  settings_.scriptObject = name;
  settings_.scriptMethods = name.empty() ? std::vector<std::string>() : methods;
  return true;
}

bool WebView::loadURL(const std::string& url) {
  url_ = url;
  const std::optional<Url> parsed = Url::parse(url);
  const bool web = parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") &&
                   !parsed->hostName().empty();
  std::shared_ptr<WebEngine> engine = Runtime::current().service<WebEngine>();
  // An address that fails to parse, has another scheme or lacks a host is reported as Network; a
  // good address without an engine is NoEngine. Either way a page already made is stopped first.
  if (!web || !engine) {
    if (page_) page_->stop();
    loading_ = false;
    WebLoadError error;
    error.url = url;
    error.kind = web ? WebLoadError::Kind::NoEngine : WebLoadError::Kind::Network;
    error.description = web ? u"Web pages can be shown only on a display."
                            : u"Only web addresses (http, https) can be shown here.";
    pageDidFailLoading(error);
    return false;
  }
  if (!page_) page_ = engine->makePage(*this);
  page_->load(url, settings_);
  notifyChange(*this, Change::Value);
  return true;
}

void WebView::stopLoading() {
  if (page_) page_->stop();
  loading_ = false;
}

void WebView::pageDidStartLoading() {
  loading_ = true;
  // The reference keeps this view alive if the delegate drops it during the call.
  Ref<WebView> keep(this);
  if (delegate_) delegate_->webViewDidStartLoading(*this);
}

void WebView::pageDidFinishLoading() {
  loading_ = false;
  Ref<WebView> keep(this);
  if (delegate_) delegate_->webViewDidFinishLoading(*this);
}

void WebView::pageDidFailLoading(const WebLoadError& error) {
  loading_ = false;
  Ref<WebView> keep(this);
  if (delegate_) delegate_->webViewDidFailLoading(*this, error);
}

std::optional<std::u16string> WebView::pageScriptCall(
    const std::string& origin, const std::string& method,
    const std::optional<std::u16string>& argument) {
  // Only names given to setScriptObject reach the delegate; others get nullopt.
  bool offered = false;
  for (const std::string& name : settings_.scriptMethods)
    offered = offered || name == method;
  if (!offered || !delegate_) return std::nullopt;
  Ref<WebView> keep(this);
  return delegate_->webViewScriptCall(*this, origin, method, argument);
}

void WebView::pageOpensWindow(const std::string& url) {
  Ref<WebView> keep(this);
  if (delegate_) delegate_->webViewOpensWindow(*this, url);
}

void WebView::pageScriptAlert(const std::u16string& text) {
  Ref<WebView> keep(this);
  if (delegate_) delegate_->webViewScriptAlert(*this, text);
}

}  // namespace pf
