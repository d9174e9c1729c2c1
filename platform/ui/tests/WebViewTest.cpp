// The web view without a browser: what it loads and refuses, what its delegate hears, and
// what it says where no engine can show a page.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pf/test/ScriptedWebEngine.h"
#include "pf/ui/WebView.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class WebViewTest : public uitest::UiTest {};

// Writes down what it hears; answers "whoAmI" with the origin that called.
struct HeardDelegate : pf::WebViewDelegate {
  void webViewDidStartLoading(pf::WebView&) override { heard.push_back("start"); }
  void webViewDidFinishLoading(pf::WebView&) override { heard.push_back("finish"); }
  void webViewDidFailLoading(pf::WebView&, const pf::WebLoadError& error) override {
    heard.push_back("fail");
    failures.push_back(error);
  }
  // Records the call as method(argument), or method() when there is no argument, so one string
  // shows both. The characters are narrowed one by one, which suits the plain ASCII text of these
  // tests. Methods other than "whoAmI" are answered with nullopt.
  std::optional<std::u16string> webViewScriptCall(
      pf::WebView&, const std::string& origin, const std::string& method,
      const std::optional<std::u16string>& argument) override {
    heard.push_back(method + (argument ? "(" + std::string(argument->begin(), argument->end()) + ")"
                                       : std::string("()")));
    if (method == "whoAmI") return std::u16string(origin.begin(), origin.end());
    return std::nullopt;
  }
  std::vector<std::string> heard;
  std::vector<pf::WebLoadError> failures;
};

TEST_F(WebViewTest, PagesLoadThroughTheEngineAndOnlyTheOfferedScriptMethodsReachTheDelegate) {
  using Call = pf::test::ScriptedWebEngine::Call;
  // While this object exists the web view reports an engine as available; the test further down
  // creates none and sees the opposite.
  pf::test::ScriptedWebEngine engine;
  EXPECT_TRUE(pf::WebView::available());
  auto view = pf::make<pf::WebView>(pf::Rect(0, 0, 400, 300));
  HeardDelegate delegate;
  view->setDelegate(&delegate);
  // Script names are identifiers: anything else could change the script that makes them.
  EXPECT_FALSE(view->setScriptObject("bridge", {"whoAmI", "x'); alert('y"}));
  // One bad name, whether the object's or a method's, refuses the whole call. The valid call after
  // these two still succeeds.
  EXPECT_FALSE(view->setScriptObject("my bridge", {"whoAmI"}));
  ASSERT_TRUE(view->setScriptObject("bridge", {"whoAmI", "note"}));
  view->setTrustedCertificates("/srv/authority.pem");
  // The calls the page will make have to be set before loadURL, because the scripted load runs to
  // its end inside that call: isLoading() is already false on return.
  engine.script.calls = {Call{"whoAmI", std::nullopt}, Call{"note", u"kept"},
                         Call{"notOffered", u"dropped"}};
  ASSERT_TRUE(view->loadURL("https://pages.example:8443/start?from=test"));
  EXPECT_EQ(view->mainFrameURL(), "https://pages.example:8443/start?from=test");
  EXPECT_FALSE(view->isLoading());
  EXPECT_EQ(delegate.heard,
            (std::vector<std::string>{"start", "whoAmI()", "note(kept)", "finish"}));
  // Three calls get three answers, but the delegate heard only two: the method that was not
  // offered is answered without reaching it.
  ASSERT_EQ(engine.answers.size(), 3u);
  // The origin is the scheme, host and port of the page; the path and query of the loaded address
  // are left out.
  EXPECT_EQ(engine.answers[0], std::optional<std::u16string>(u"https://pages.example:8443"));
  ASSERT_EQ(engine.settings.size(), 1u);
  EXPECT_EQ(engine.settings[0].scriptObject, "bridge");
  EXPECT_EQ(engine.settings[0].trustedCertificates, "/srv/authority.pem");

  // Only web addresses are loaded: a page may not read the user's files.
  delegate.heard.clear();
  // In turn: a local file, a script, a web scheme with no host, and text that is no address. Each
  // must return false and report a network failure to the delegate.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "https://", "no url"}) {
    EXPECT_FALSE(view->loadURL(refused)) << refused;
    ASSERT_FALSE(delegate.failures.empty());
    EXPECT_EQ(delegate.failures.back().kind, pf::WebLoadError::Kind::Network) << refused;
  }
  // Still only the first page: a refused address is stopped before it gets to the engine.
  EXPECT_EQ(engine.loaded.size(), 1u);
  // The delegate is declared after the view and so is destroyed first. Detaching it here keeps the
  // view from calling it afterwards.
  view->setDelegate(nullptr);
}

TEST_F(WebViewTest, WithoutAnEngineALoadFailsSayingPagesNeedADisplay) {
  auto view = pf::make<pf::WebView>();
  EXPECT_FALSE(pf::WebView::available());
  HeardDelegate delegate;
  view->setDelegate(&delegate);
  // A valid address, so the failure can come only from the lack of an engine. The delegate gets a
  // kind of its own for this, different from the one for refused addresses.
  EXPECT_FALSE(view->loadURL("https://pages.example/"));
  ASSERT_EQ(delegate.failures.size(), 1u);
  EXPECT_EQ(delegate.failures[0].kind, pf::WebLoadError::Kind::NoEngine);
  EXPECT_EQ(delegate.failures[0].url, "https://pages.example/");
  EXPECT_EQ(delegate.failures[0].description, u"Web pages can be shown only on a display.");
  EXPECT_EQ(view->page(), nullptr);
  // The first view is still alive and is part of this number, so the checks compare with it and
  // not with zero.
  const long before = pf::WebView::count();
  {
    auto other = pf::make<pf::WebView>();
    EXPECT_EQ(pf::WebView::count(), before + 1);
  }
  EXPECT_EQ(pf::WebView::count(), before);
}

}  // namespace
