#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pf/test/ScopedService.h"
#include "pf/ui/WebView.h"

namespace pf::test {

// A web engine whose pages play a script at once when loaded, in place of a browser: the
// load starts, the page's script calls the view's script object, shows its alerts and asks
// for new windows, then the load finishes or fails. Records what was loaded, with what
// settings, and how often loading was stopped. Installs itself while it lives.
class ScriptedWebEngine final : public pf::WebEngine {
 public:
  struct Call {
    std::string method;
    std::optional<std::u16string> argument;
  };
  struct Script {
    std::vector<Call> calls;
    // The calls' origin; the loaded address's when empty.
    std::string origin;
    std::vector<std::u16string> alerts;
    std::vector<std::string> newWindows;
    // Set: the load fails so, with this text.
    std::optional<pf::WebLoadError::Kind> failure;
    std::u16string failureText = u"The page could not be loaded.";
  };

  explicit ScriptedWebEngine(pf::Runtime& rt = pf::Runtime::current()) : installed_(*this, rt) {}

  std::unique_ptr<pf::WebPage> makePage(pf::WebView& view) override {
    return std::make_unique<Page>(*this, view);
  }

  // The origin ("scheme://authority") of an address.
  static std::string originOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
  }

  Script script;
  std::vector<std::string> loaded;
  std::vector<pf::WebPageSettings> settings;
  // What each call of the script was answered.
  std::vector<std::optional<std::u16string>> answers;
  int stops = 0;

 private:
  class Page final : public pf::WebPage {
   public:
    Page(ScriptedWebEngine& engine, pf::WebView& view) : engine_(engine), view_(view) {}
    void load(const std::string& url, const pf::WebPageSettings& given) override {
      engine_.loaded.push_back(url);
      engine_.settings.push_back(given);
      const Script played = engine_.script;
      pf::Ref<pf::WebView> keep(&view_);
      stopped_ = false;
      view_.pageDidStartLoading();
      if (played.failure) {
        if (!stopped_) view_.pageDidFailLoading({*played.failure, url, played.failureText});
        return;
      }
      // As a browser's, a stopped page reports nothing more.
      const std::string origin = played.origin.empty() ? originOf(url) : played.origin;
      for (const Call& call : played.calls)
        if (!stopped_)
          engine_.answers.push_back(view_.pageScriptCall(origin, call.method, call.argument));
      for (const std::u16string& alert : played.alerts)
        if (!stopped_) view_.pageScriptAlert(alert);
      for (const std::string& address : played.newWindows)
        if (!stopped_) view_.pageOpensWindow(address);
      if (!stopped_) view_.pageDidFinishLoading();
    }
    void stop() override {
      ++engine_.stops;
      stopped_ = true;
    }

   private:
    ScriptedWebEngine& engine_;
    pf::WebView& view_;
    bool stopped_ = false;
  };

  ScopedService<pf::WebEngine> installed_;
};

}  // namespace pf::test
