/*
 * Checks how the shared document controller opens, finds, orders, closes and remembers documents.
 * The fixture registers two document types and writes six small files to a temporary directory
 * before each test body runs; the tests then open those files by name and compare what the
 * controller reports. Opening goes either by URL or through the open panel, whose answer a
 * scripted user agent supplies. The routing test differs: it installs a controller subclass under
 * a runtime of its own, so it must work through that object and not through the fixture's open().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/UserDefaults.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/tests/UiFixture.h"

namespace fs = std::filesystem;

namespace {

using pf::test::Ask;

// A document that reads any file except one holding "corrupt", with one window.
class LibraryDoc : public pf::Document {
 public:
  // The whole content is compared, so a file that merely contains the word among other text still
  // opens. The type name is ignored, which lets StyleDoc share this reader.
  bool readFromFile_ofType(const pf::String& path, const std::string&) override {
    return pf::test::readFile(path.displayUtf8()) != "corrupt";
  }
  // The tests take windowControllers().front() without a check, so a document opened for display
  // must get at least this one controller.
  void makeWindowControllers() override {
    addWindowController(pf::make<pf::WindowController>(pf::make<pf::Window>()));
  }
};
class StyleDoc : public LibraryDoc {};

class DocumentControllerTest : public uitest::UiTest {
 protected:
  // Types are registered before any test body opens a file. Extensions are given in lower case
  // without a dot; "Caps.OZK" shows that a match ignores case.
  DocumentControllerTest() {
    dc().registerDocumentType(
        {"Library", {"ozk"}, {"OZDB"}, [] { return pf::make<LibraryDoc>(); }});
    dc().registerDocumentType({"Style", {"ozs"}, {"OZFT"}, [] { return pf::make<StyleDoc>(); }});
    // "Typed" has no extension on purpose: its type code is then all that can lead to a document
    // type.
    for (const char* f : {"Refs.ozk", "Caps.OZK", "APA.ozs", "notes.txt", "Bad.ozk", "Typed"})
      dir.write(f, std::string(f) == "Bad.ozk" ? "corrupt" : "data");
    // The file has to exist before a code can be attached to it. The code is one of those
    // registered for "Library"; the result is kept because the attempt may fail, and the table
    // test then leaves that case out.
    typedOk = pf::FileInfo::setTypeCode((dir / "Typed").string(), pf::fourcc("OZDB"));
  }
  // Asks for the shared controller at each call instead of keeping a reference, so a helper used
  // under a nested runtime gets the controller that is current there.
  pf::DocumentController& dc() { return pf::DocumentController::shared(); }
  pf::String path(const char* name) { return pf::String::literal((dir / name).string()); }
  // Opens with display on, so windows are made and shown. The caller's string is overwritten on
  // success as well, with whatever the controller left in it, which is empty if it wrote nothing.
  pf::Ref<pf::Document> open(const char* name, std::string* error = nullptr) {
    std::string e;
    auto url = pf::Url::fromFilePath((dir / name).string(), false);
    auto doc = dc().openDocumentWithContentsOfURL_display_error(*url, true, &e);
    if (error) *error = e;
    return doc;
  }
  // Reduces each URL to its last path component, keeping the order, so expectations need not know
  // the temporary directory.
  std::vector<std::string> recentNames() {
    std::vector<std::string> out;
    for (auto& u : dc().recentDocumentURLs())
      out.push_back(fs::path(*u.filePath()).filename());
    return out;
  }
  bool typedOk = false;
};

TEST_F(DocumentControllerTest, FilesOpenAsTheDocumentTypeOfTheirExtensionOrTypeCode) {
  struct Case {
    const char* name;
    const char* file;
    const char* type;  // null: not opened
    const char* error;
  };
  const Case cases[] = {
      {"extension", "Refs.ozk", "Library", ""},
      {"extension in capitals", "Caps.OZK", "Library", ""},
      {"another type", "APA.ozs", "Style", ""},
      {"type code", "Typed", "Library", ""},
      {"unknown kind", "notes.txt", nullptr, "cannot open files of this type"},
      {"missing", "Gone.ozk", nullptr, "does not exist"},
      {"unreadable", "Bad.ozk", nullptr, "could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.file) == "Typed" && !typedOk) continue;
    std::string error;
    auto doc = open(c.file, &error);
    if (c.type) {
      ASSERT_TRUE(doc) << error;
      EXPECT_EQ(doc->fileType(), c.type);
      EXPECT_EQ(doc->displayName(), pf::String::literal(c.file));
      EXPECT_EQ(dc().documentForFileName(path(c.file)), doc.get());
      EXPECT_TRUE(doc->windowControllers().front()->window()->isVisible());
    } else {
      EXPECT_FALSE(doc);
      // A substring is enough here, so the rest of the message, such as the path, may vary.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(dc().documentForFileName(path(c.file)), nullptr);
    }
  }
}

TEST_F(DocumentControllerTest, FileOpensOnceWhateverItsPathLooksLike) {
  auto first = open("Refs.ozk");
  // Joining with "." leaves a "/./" step in the path, so this spelling differs from the one open()
  // used while naming the same file.
  auto url = pf::Url::fromFilePath((dir / "." / "Refs.ozk").string(), false);
  std::string error;
  auto again = dc().openDocumentWithContentsOfURL_display_error(*url, true, &error);
  // Compares the references themselves: the second open must hand back the existing document, not
  // an equal copy.
  EXPECT_EQ(again, first);
  EXPECT_EQ(dc().documents().size(), 1u);
}

TEST_F(DocumentControllerTest, OrderedDocumentsFollowTheirWindowsFrontToBack) {
  auto a = open("Refs.ozk");
  auto b = open("APA.ozs");
  auto c = open("Caps.OZK");
  auto windowOf = [](pf::Document& d) { return d.windowControllers().front()->window(); };
  // Each opened window goes in front of the earlier ones, so the order is the reverse of opening.
  // Raising a then moves it ahead and leaves c before b.
  EXPECT_EQ(dc().orderedDocuments(), (std::vector<pf::Document*>{c.get(), b.get(), a.get()}));
  windowOf(*a)->makeKeyAndOrderFront();
  EXPECT_EQ(dc().orderedDocuments(), (std::vector<pf::Document*>{a.get(), c.get(), b.get()}));
  windowOf(*c)->orderOut();  // no visible window: last
  EXPECT_EQ(dc().orderedDocuments(), (std::vector<pf::Document*>{a.get(), b.get(), c.get()}));
  EXPECT_EQ(dc().currentDocument(), a.get());
}

TEST_F(DocumentControllerTest, ClosingTheLastWindowClosesTheDocument) {
  auto doc = open("Refs.ozk");
  // The weak reference has to be taken before the close, since afterwards the document has no
  // window controllers to reach the window through.
  pf::Weak<pf::Window> window(doc->windowControllers().front()->window());
  window->performClose();
  EXPECT_TRUE(dc().documents().empty());
  EXPECT_TRUE(doc->windowControllers().empty());
  doc.reset();
  EXPECT_FALSE(window);  // nobody keeps it any more
}

TEST_F(DocumentControllerTest, RecentListIsMostRecentFirstWithoutRepeatsAndSurvivesTheProgram) {
  // With room for three, the list is full after the three opens. Noting "Refs.ozk" again moves it
  // to the front; noting "Typed" as a fourth file pushes out the oldest, "APA.ozs".
  dc().setMaximumRecentDocumentCount(3);
  for (const char* f : {"Refs.ozk", "APA.ozs", "Caps.OZK"})
    (void)open(f);
  EXPECT_EQ(recentNames(), (std::vector<std::string>{"Caps.OZK", "APA.ozs", "Refs.ozk"}));
  dc().noteNewRecentDocumentURL(*pf::Url::fromFilePath((dir / "Refs.ozk").string(), false));
  EXPECT_EQ(recentNames(), (std::vector<std::string>{"Refs.ozk", "Caps.OZK", "APA.ozs"}));
  dc().noteNewRecentDocumentURL(*pf::Url::fromFilePath((dir / "Typed").string(), false));
  EXPECT_EQ(recentNames(), (std::vector<std::string>{"Typed", "Refs.ozk", "Caps.OZK"}));

  // The next run of the program reads the same list from its defaults.
  {
    pf::test::TestRuntime next;
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"Typed", "Refs.ozk", "Caps.OZK"}));
  }
  dc().clearRecentDocuments();
  EXPECT_TRUE(recentNames().empty());
}

TEST_F(DocumentControllerTest, SubclassSeesEveryOpenAndDecidesWhatTheBaseOpens) {
  struct Routing : pf::DocumentController {
    std::vector<std::string> seen;
    int added = 0;
    bool createUI = true;
    // Both the panel and the URL route arrive here, so one override sees them all. The name is
    // recorded before the decision, which is why a declined file still appears in seen.
    pf::Ref<pf::Document> openDocumentWithContentsOfFile_display(const pf::String& path,
                                                                 bool display) override {
      seen.push_back(fs::path(path.displayUtf8()).filename().string());
      if (path.displayUtf8().ends_with(".ozs")) return {};  // an editor takes it instead
      return pf::DocumentController::openDocumentWithContentsOfFile_display(path, display);
    }
    void addDocument(const pf::Ref<pf::Document>& d) override {
      ++added;
      pf::DocumentController::addDocument(d);
    }
    bool shouldCreateUI() const override { return createUI; }
  };
  // A runtime and a preferences directory of the test's own are in place before the subclass is
  // installed as the shared controller.
  pf::test::TestRuntime own;
  pf::test::ScopedPreferences ownPrefs(dir / "p2");
  auto routing = pf::make<Routing>();
  ASSERT_TRUE(pf::DocumentController::install(routing));
  // The only type this controller knows, so the open panel is expected to offer "ozk" and nothing
  // else.
  routing->registerDocumentType({"Library", {"ozk"}, {}, [] { return pf::make<LibraryDoc>(); }});
  routing->createUI = false;

  pf::test::ScriptedUserAgent ua;
  ua.expect(Ask::openPanel()).choose(dir / "Refs.ozk");
  routing->openDocument(nullptr);  // through the open panel
  std::string error;
  auto style = routing->openDocumentWithContentsOfURL_display_error(
      *pf::Url::fromFilePath((dir / "APA.ozs").string(), false), true, &error);
  EXPECT_FALSE(style);
  EXPECT_EQ(error, "");  // declined without an error: nothing to show
  EXPECT_EQ(routing->seen, (std::vector<std::string>{"Refs.ozk", "APA.ozs"}));
  // The declined "APA.ozs" never reaches the base class, so one document is added for two files
  // seen.
  EXPECT_EQ(routing->added, 1);
  ASSERT_EQ(routing->documents().size(), 1u);
  EXPECT_TRUE(routing->documents()[0]->windowControllers().empty());  // no UI wanted
  ASSERT_EQ(ua.asked().size(), 1u);
  EXPECT_EQ(ua.asked()[0].allowedTypes, std::vector<std::string>{"ozk"});
}

TEST_F(DocumentControllerTest, OpenFailureFromTheOpenPanelIsShownInAnAlert) {
  pf::test::ScriptedUserAgent ua;
  ua.expect(Ask::openPanel()).choose(dir / "Bad.ozk");
  // The alert must name the file by its full path. Both expectations are queued before
  // openDocument, which asks for the panel first and the alert second.
  ua.expect(Ask::alert().message(u"the document \"" +
                                 pf::String::literal((dir / "Bad.ozk").string()).units() +
                                 u"\" could not be read"));
  dc().openDocument(nullptr);
  // The document whose reading failed must not stay in the controller's list.
  EXPECT_TRUE(dc().documents().empty());
}

}  // namespace
