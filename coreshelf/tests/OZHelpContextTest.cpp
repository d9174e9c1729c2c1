/*
 * Checks which help page opens for which window, using a stub window layer, a recording workspace
 * and a help book from the test data. The fixture points the resource variable at that data,
 * builds a fresh runtime and installs the stub in the shared context; tests then set the key or
 * main window, press F1 or call the context, and compare the recorded URLs. The last test instead
 * reads the shipped string table and book.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Coreshelf/OZHelpContext.h"
#include "pf/Bundle.h"
#include "pf/EventSource.h"
#include "pf/HelpBook.h"
#include "pf/NotificationCenter.h"
#include "pf/String.h"
#include "pf/StringTable.h"
#include "pf/Workspace.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;

// Has no secretIdentity method, so its topic must come from the controller or the title. The
// controller is a plain pointer, and the test keeps the object alive.
struct Window : pf::Object {
  std::string title;
  pf::Object* controller = nullptr;
};

// Answers with a narrow string, the first signature that OZHelpWindowAccess::secretIdentity tries.
struct IdentifiedWindow : Window {
  std::string identity;
  std::string secretIdentity() const { return identity; }
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<IdentifiedWindow>(pf::Object::classMethods())
                              .method("secretIdentity", &IdentifiedWindow::secretIdentity);
    return t;
  }
};

// Windows of the program name their topic with a platform string.
struct StringIdentifiedWindow : Window {
  pf::String identity;
  pf::String secretIdentity() const { return identity; }
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<StringIdentifiedWindow>(pf::Object::classMethods())
                              .method("secretIdentity", &StringIdentifiedWindow::secretIdentity);
    return t;
  }
};

struct Controller : pf::Object {
  std::string identity;
  std::string secretIdentity() const { return identity; }
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<Controller>(pf::Object::classMethods())
                              .method("secretIdentity", &Controller::secretIdentity);
    return t;
  }
};

// Leaves secretIdentity at its default, so the tests run the real method-table lookup. The casts
// require that each window handed in derives from Window.
struct Windows : OZHelpWindowAccess {
  pf::Object* key = nullptr;
  pf::Object* main = nullptr;
  pf::Object* keyWindow() override { return key; }
  pf::Object* mainWindow() override { return main; }
  pf::Object* windowController(pf::Object& w) override {
    return static_cast<Window&>(w).controller;
  }
  std::string title(pf::Object& w) override { return static_cast<Window&>(w).title; }
  void helpNotOpened(const std::string& book, const std::string& anchor) override {
    // Joined as book#anchor, so a report about the contents ends in a bare "#".
    notOpened.push_back(book + "#" + anchor);
  }
  std::vector<std::string> notOpened;
};

class OZHelpContextTest : public ::testing::Test {
 protected:
  OZHelpContextTest() {
    if (const char* old = getenv("REFLOOM_RESOURCE_DIR")) saved_ = old;
    // Set before the runtime is made, so that whatever it loads from the main bundle comes from
    // the test data.
    setenv("REFLOOM_RESOURCE_DIR", resources().c_str(), 1);
    t = std::make_unique<pf::test::TestRuntime>();
    ws = std::make_unique<pf::test::RecordingWorkspace>();
    windows = std::make_shared<Windows>();
    // The first shared() call in this runtime also runs setUp(), so the F1 monitor is in place
    // before a test starts.
    OZHelpContext::shared().setWindowAccess(windows);
  }
  ~OZHelpContextTest() override {
    // The workspace was made after the runtime and goes before it; the variable is restored once
    // both are gone.
    ws.reset();
    t.reset();
    if (saved_.empty()) {
      unsetenv("REFLOOM_RESOURCE_DIR");
    } else {
      setenv("REFLOOM_RESOURCE_DIR", saved_.c_str(), 1);
    }
  }
  static fs::path resources() { return fs::path(REFLOOM_TEST_DATA_DIR) / "Resources"; }
  static std::string page(const char* file, const char* anchor = "") {
    return pf::Workspace::fileURL(resources() / "Refloom Help" / file, anchor);
  }
  // Sends a key-down through the monitors; true when it came out the other side.
  bool pressKey(std::uint16_t code) {
    // A monitor that swallows the event returns nothing, so false here means that the key was
    // taken.
    return t->runtime().eventSource().applyLocalMonitors(pf::Event::keyDown(code)).has_value();
  }

  std::string saved_;
  std::unique_ptr<pf::test::TestRuntime> t;
  std::unique_ptr<pf::test::RecordingWorkspace> ws;
  std::shared_ptr<Windows> windows;
};

TEST_F(OZHelpContextTest, F1OpensTheKeyWindowsTopicPage) {
  auto key = pf::make<IdentifiedWindow>();
  // The two windows have different topics, so the single URL shows that the key window won over
  // the main one.
  key->identity = "Library";
  auto main = pf::make<IdentifiedWindow>();
  main->identity = "Search";
  windows->key = key.get();
  windows->main = main.get();
  EXPECT_FALSE(pressKey(122));
  EXPECT_EQ(ws->openedURLs, (std::vector<std::string>{page("library.html", "library_window")}));
}

TEST_F(OZHelpContextTest, APlatformStringTopicOpensItsPageAndHelpNotShownIsSaid) {
  auto key = pf::make<StringIdentifiedWindow>();
  key->identity = pf::String(u"Library");
  windows->key = key.get();
  EXPECT_FALSE(pressKey(122));
  EXPECT_EQ(ws->openedURLs, (std::vector<std::string>{page("library.html", "library_window")}));
  EXPECT_TRUE(windows->notOpened.empty());
  // Nothing on the desktop shows pages: the window layer hears which page was not shown,
  // the contents as no anchor.
  ws->setResult(pf::Workspace::OpenResult::NoHandler);
  // F1 is swallowed even when no page can be shown; the failure reaches only notOpened.
  EXPECT_FALSE(pressKey(122));
  key->identity = pf::String(u"No Such Topic");
  // This topic falls back to the contents, and onHelpbutton() still answers true because the
  // window layer was told.
  EXPECT_TRUE(OZHelpContext::shared().onHelpbutton());
  const std::string book =
      pf::Bundle::mainBundle()->infoValue("CFBundleHelpBookName").stringValue();
  EXPECT_EQ(windows->notOpened, (std::vector<std::string>{book + "#library_window", book + "#"}));
}

TEST_F(OZHelpContextTest, WithNoKeyWindowTheMainWindowIsUsed) {
  auto main = pf::make<IdentifiedWindow>();
  main->identity = "Search";
  windows->main = main.get();
  EXPECT_TRUE(OZHelpContext::shared().onHelpbutton());
  EXPECT_EQ(ws->openedURLs, (std::vector<std::string>{page("library.html", "search_panel")}));
}

TEST_F(OZHelpContextTest, F1WithNoWindowDoesNothingAndIsStillSwallowed) {
  EXPECT_FALSE(pressKey(122));
  EXPECT_FALSE(OZHelpContext::shared().onHelpbutton());
  EXPECT_TRUE(ws->openedURLs.empty());
}

// The same window is asked three times. It has no identity of its own, so the title decides first;
// adding a controller then overrides the title, and with neither left the topic is empty and no
// third URL is recorded.
TEST_F(OZHelpContextTest, TopicComesFromTheWindowThenItsControllerThenItsTitle) {
  auto controller = pf::make<Controller>();
  controller->identity = "Library";
  auto plain = pf::make<Window>();
  plain->title = "Untitled Window";
  windows->key = plain.get();
  EXPECT_TRUE(OZHelpContext::shared().onHelpbutton());  // title
  plain->controller = controller.get();
  EXPECT_TRUE(OZHelpContext::shared().onHelpbutton());  // controller
  plain->title = "";
  plain->controller = nullptr;
  EXPECT_FALSE(OZHelpContext::shared().onHelpbutton());  // empty topic
  EXPECT_EQ(ws->openedURLs, (std::vector<std::string>{page("index.html", "untitled"),
                                                      page("library.html", "library_window")}));
}

// Three routes, two by topic and one direct, must all give the contents page without an anchor,
// hence three equal URLs.
TEST_F(OZHelpContextTest, UnmappedTopicsAndTocOpenTheContents) {
  auto w = pf::make<IdentifiedWindow>();
  windows->key = w.get();
  w->identity = "No Such Topic";
  EXPECT_TRUE(OZHelpContext::shared().onHelpbutton());
  w->identity = "Contents Topic";
  EXPECT_TRUE(OZHelpContext::shared().onHelpbutton());
  EXPECT_TRUE(OZHelpContext::shared().onHelpContents());
  EXPECT_EQ(ws->openedURLs, std::vector<std::string>(3, page("index.html")));
}

TEST_F(OZHelpContextTest, OtherKeysPassUnchangedAndTheHelpNotificationOpensHelp) {
  auto w = pf::make<IdentifiedWindow>();
  w->identity = "Library";
  windows->key = w.get();
  // 36 is not the F1 code, so the monitor must hand the event back with its code and characters
  // intact.
  auto out = t->runtime().eventSource().applyLocalMonitors(pf::Event::keyDown(36, u"\r"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->keyCode, 36);
  EXPECT_EQ(out->characters, u"\r");
  EXPECT_TRUE(ws->openedURLs.empty());
  pf::NotificationCenter::defaultCenter().post(OZHelpContext::ContextHelpModeActivatedNotification);
  // Checked straight after the post, without running the loop: the observer is called during
  // post() itself.
  EXPECT_EQ(ws->openedURLs.size(), 1u);
}

// The fixture has already created the context, so both calls take the path that finds it.
TEST_F(OZHelpContextTest, ASecondInitAnswersTheSharedInstance) {
  auto first = OZHelpContext::init();
  auto second = OZHelpContext::init();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), &OZHelpContext::shared());
  // One monitor, not two: F1 opens help once.
  auto w = pf::make<IdentifiedWindow>();
  w->identity = "Library";
  windows->key = w.get();
  pressKey(122);
  EXPECT_EQ(ws->openedURLs.size(), 1u);
}

// The shipped help map names only anchors that the shipped help book has.
TEST(ShippedHelpTest, EveryContextMapAnchorIsInTheHelpBook) {
  const char* dir = getenv("REFLOOM_RESOURCE_DIR");
  fs::path res = dir && *dir ? fs::path(dir) : fs::path(REFLOOM_BINARY_DIR) / "Resources";
  // Written back so that the runtime made below resolves its main bundle to the same folder the
  // table is loaded from.
  setenv("REFLOOM_RESOURCE_DIR", res.c_str(), 1);
  std::string error;
  auto map = pf::StringTable::load(res / "English.lproj" / "ContextMap.strings", &error);
  ASSERT_TRUE(map) << error;
  // Guards against a table that loads but holds no entries.
  ASSERT_GT(map->size(), 0u);
  pf::test::TestRuntime t;
  auto main = pf::Bundle::mainBundle();
  auto book = main->infoValue("CFBundleHelpBookName").stringValue();
  ASSERT_FALSE(book.empty());
  auto folder = res / book;
  auto contents = pf::Workspace::fileURL(fs::absolute(folder / "index.html"));
  for (const char* topic : {"Library", "Refloom Reference Window", "Search", "Preview"}) {
    // With "TOC" as the fallback, a topic missing from the table fails the next check instead of
    // passing as an anchor.
    auto anchor = map->localized(topic, "TOC");
    EXPECT_NE(anchor, "TOC") << topic;
    auto url = pf::HelpBook::urlForAnchor(folder, anchor);
    // The URL must carry the anchor as its fragment; a bare page address fails.
    EXPECT_NE(url.find("#" + anchor), std::string::npos) << topic << " -> " << url;
  }
}

}  // namespace
