#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/ui/View.h"

namespace pf {

class WebView;

// Why a page did not load.
struct WebLoadError {
  enum class Kind {
    // The server could not be reached, or broke off.
    Network,
    // An HTTPS server whose certificate is not trusted, or does not name it.
    Certificate,
    // No engine can show pages here (no display, or its engine would not load).
    NoEngine,
  };
  Kind kind = Kind::Network;
  std::string url;
  std::u16string description;
};

// What a web view's page tells, on the main thread.
class WebViewDelegate {
 public:
  // The main frame starts loading a page.
  virtual void webViewDidStartLoading(WebView& view) {}
  // The main frame's page has loaded.
  virtual void webViewDidFinishLoading(WebView& view) {}
  // The main frame's page could not be loaded.
  virtual void webViewDidFailLoading(WebView& view, const WebLoadError& error) {}
  // A method of the view's script object, called by a script of the main frame. `origin` is
  // the page's ("https://host:port") as the engine knows it, not as the page says; no
  // argument when the script gave none (or null). The answer goes back to the script.
  virtual std::optional<std::u16string> webViewScriptCall(
      WebView& view, const std::string& origin, const std::string& method,
      const std::optional<std::u16string>& argument) {
    return std::nullopt;
  }
  // The page asks for a new window on this address.
  virtual void webViewOpensWindow(WebView& view, const std::string& url) {}
  // A script of the page shows an alert.
  virtual void webViewScriptAlert(WebView& view, const std::u16string& text) {}

 protected:
  ~WebViewDelegate() = default;
};

// What a page is loaded with.
struct WebPageSettings {
  // The object the main frame's scripts see as window.<scriptObject> (none when empty), with
  // these methods; each call reaches the delegate.
  std::string scriptObject;
  std::vector<std::string> scriptMethods;
  // A PEM file of certificates that may sign an HTTPS server's, beyond those the system
  // trusts; empty: the system's only.
  std::string trustedCertificates;
};

// The engine's side of one web view's page. It reports to the view it was made for (the
// view's page… methods), on the main thread, until it is destroyed.
class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual void load(const std::string& url, const WebPageSettings& settings) = 0;
  // Stops loading; nothing more is reported of the page being loaded.
  virtual void stop() = 0;
};

// What loads and shows the pages of web views: a service of the runtime. The display
// installs the real one (a browser engine, loaded at the first page, whose cookies join the
// session's, pf::CookieStorage); tests install their own (pf::test::ScriptedWebEngine).
// Without one no page can be shown.
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual std::unique_ptr<WebPage> makePage(WebView& view) = 0;
};

// A view that shows web pages through the runtime's web engine. HTTP and HTTPS addresses
// only: a page may not read the user's files.
class WebView : public View {
 public:
  explicit WebView(Rect frame = {});
  ~WebView() override;

  // Whether a web engine is installed, so that pages can be shown.
  static bool available();
  // How many web views there are in the process: the display looks for them only then.
  static long count();

  // Not owned; it must outlive its setting.
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
  WebViewDelegate* delegate() const { return delegate_; }
  // For the next load. Names are script identifiers; another is refused (false).
  bool setScriptObject(const std::string& name, const std::vector<std::string>& methods);
  void setTrustedCertificates(const std::string& pemFile) {
    settings_.trustedCertificates = pemFile;
  }

  // Loads the address in the main frame. Without an engine, or for an address that is not
  // HTTP or HTTPS, nothing is loaded and the failure is reported at once; false then.
  bool loadURL(const std::string& url);
  // Stops loading; the delegate hears nothing more of that page.
  void stopLoading();
  // The address last asked for.
  const std::string& mainFrameURL() const { return url_; }
  bool isLoading() const { return loading_; }
  // The engine's page, once a page has been asked for (the display shows it).
  WebPage* page() const { return page_.get(); }

  // --- the page's reports (the engine calls them)
  void pageDidStartLoading();
  void pageDidFinishLoading();
  void pageDidFailLoading(const WebLoadError& error);
  std::optional<std::u16string> pageScriptCall(const std::string& origin, const std::string& method,
                                               const std::optional<std::u16string>& argument);
  void pageOpensWindow(const std::string& url);
  void pageScriptAlert(const std::u16string& text);

 private:
  WebViewDelegate* delegate_ = nullptr;
  WebPageSettings settings_;
  std::string url_;
  bool loading_ = false;
  std::unique_ptr<WebPage> page_;
};

}  // namespace pf
