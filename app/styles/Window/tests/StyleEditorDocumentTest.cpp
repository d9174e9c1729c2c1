// The style editor's document: reading, reverting and the decision of how a save proceeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"

namespace fs = std::filesystem;
using Ovalith::BibStyleRec;
using Ovalith::StylePaths::ToWide;
using pf::test::Ask;

namespace {

class StyleEditorDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(builtIn());
    fs::create_directories(user());
    fs::create_directories(other());
    Ovalith::StylePaths::SetBuiltInFolder(ToWide(builtIn()));
    Common::Preferences::strStylesFolder = ToWide(user());
    (void)Refloom::ApplicationUserDefaults();
    for (const char* name : {"didSave", "ContentManagerDocumentDidSave", "AddFavCopy"})
      pf::NotificationCenter::defaultCenter().addObserver(
          observer.get(), name, pf::Value(),
          [this](const pf::Notification& n) { posted.push_back(n.name()); });
  }
  void TearDown() override {
    pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
  }

  fs::path builtIn() const { return home.path() / "app" / "Styles"; }
  fs::path user() const { return home.path() / "Documents" / "Refloom" / "Styles"; }
  fs::path other() const { return home.path() / "Elsewhere"; }

  static BibStyleRec Named(const std::wstring& fullName) {
    BibStyleRec s;
    s.info.fullName = fullName;
    s.bibliography.templates[0].refType = 0;
    s.bibliography.templates[0].groups.resize(2);
    return s;
  }
  static std::wstring FullNameIn(const fs::path& file) {
    BibStyleRec s;
    return Ovalith::StyleFile::ReadStyle(file, s, Ovalith::StyleFile::Codes::kAny)
               ? s.info.fullName
               : L"(unreadable)";
  }
  pf::Ref<StyleEditorDocument> Open(const fs::path& file) {
    EXPECT_TRUE(Ovalith::StyleFile::SaveStyle(file, Named(L"as shipped")));
    auto doc = StyleEditorDocument::initWithContentsOfFile_ofType(
        pf::String::fromUtf8(file.string()).value(), StyleEditorDocument::kFileType);
    // An edit on a page.
    doc->style()->info.fullName = L"edited";
    doc->setDocumentEdited(true);
    return doc;
  }
  static std::size_t FilesIn(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
      n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::Ref<pf::Object> observer = pf::make<pf::Object>();
  std::vector<std::string> posted;
};

// How each kind of style is saved: where the bytes go, what is asked, and the edited mark.
TEST_F(StyleEditorDocumentTest, TheSaveDecisionTable) {
  enum class Place { kBuiltIn, kUser, kOther };
  struct Case {
    const char* what;
    Place place;
    std::function<void(pf::test::ScriptedUserAgent&, const fs::path& copy)> script;
    const wchar_t* original;  // the opened file's full name afterwards
    bool copyWritten;         // whether a Save As copy was written
    bool editedAfter;
  };
  const Case cases[] = {
      {"a user style is written in place without a question", Place::kUser,
       [](auto&, const fs::path&) {}, L"edited", false, false},
      {"a built-in style goes to Save As", Place::kBuiltIn,
       [](auto& agent, const fs::path& copy) { agent.expect(Ask::savePanel()).choose(copy); },
       L"as shipped", true, false},
      {"a cancelled Save As of a built-in style writes nothing", Place::kBuiltIn,
       [](auto& agent, const fs::path&) { agent.expect(Ask::savePanel()).cancel(); }, L"as shipped",
       false, true},
      {"a style elsewhere is written once the user agrees", Place::kOther,
       [](auto& agent, const fs::path&) { agent.expect(Ask::alert()).click("OK"); }, L"edited",
       false, false},
      {"a style elsewhere is not written when the user cancels", Place::kOther,
       [](auto& agent, const fs::path&) { agent.expect(Ask::alert()).click("Cancel"); },
       L"as shipped", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = c.place == Place::kBuiltIn ? builtIn()
                            : c.place == Place::kUser  ? user()
                                                       : other();
    const fs::path file = folder / ("Style " + std::to_string(++n) + ".ozs");
    const fs::path copy = user() / ("Copy " + std::to_string(n) + ".ozs");
    auto doc = Open(file);
    EXPECT_EQ(doc->IsBuiltInStyle(), c.place == Place::kBuiltIn);
    EXPECT_EQ(doc->IsCustomStyle(), c.place == Place::kUser);
    {
      pf::test::ScriptedUserAgent agent;
      c.script(agent, copy);
      doc->saveDocument();
    }
    EXPECT_EQ(FullNameIn(file), c.original);
    EXPECT_EQ(fs::exists(copy), c.copyWritten);
    if (c.copyWritten) {
      EXPECT_EQ(FullNameIn(copy), L"edited");
      EXPECT_EQ(doc->fileName().utf8(), copy.string());  // the window now edits the copy
    }
    EXPECT_EQ(doc->isDocumentEdited(), c.editedAfter);
  }
  // Writes go through a temporary file renamed over the style: none is left behind.
  EXPECT_EQ(FilesIn(user()), 2u);
}

TEST_F(StyleEditorDocumentTest, AnUntitledStyleIsSavedThroughSaveAsAndAFavouriteCopyIsAnnounced) {
  auto doc = pf::make<StyleEditorDocument>();
  EXPECT_FALSE(doc->fileURL());
  EXPECT_EQ(doc->displayName(), Common::localized("IDS_STYLES_EDITORDOC_TITLE"));
  doc->style()->info.fullName = L"brand new";
  doc->setDocumentEdited(true);
  {
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::savePanel()).choose(user() / "Fresh.ozs");
    doc->saveDocument();
  }
  EXPECT_EQ(FullNameIn(user() / "Fresh.ozs"), L"brand new");
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_EQ(posted, std::vector<std::string>{"ContentManagerDocumentDidSave"});

  // Save As from the menu of a favourite: the copy is announced as one, the mark stays.
  StyleMgrFactory::shared().addToFavorites(pf::String(u"Fav"));
  auto fav = Open(user() / "Fav.ozs");
  EXPECT_TRUE(fav->basedOnFavorite());
  posted.clear();
  {
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::savePanel()).choose(user() / "Fav Copy.ozs");
    fav->saveDocumentAs();
  }
  EXPECT_EQ(FullNameIn(user() / "Fav Copy.ozs"), L"edited");
  EXPECT_EQ(FullNameIn(user() / "Fav.ozs"), L"as shipped");
  EXPECT_TRUE(fav->isDocumentEdited());
  EXPECT_EQ(posted, (std::vector<std::string>{"ContentManagerDocumentDidSave", "AddFavCopy"}));

  // Save As into the built-in styles folder is refused.
  auto mine = Open(user() / "Mine.ozs");
  {
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::savePanel()).choose(builtIn() / "Mine.ozs");
    agent.expect(Ask::alert());
    mine->saveDocumentAs();
  }
  EXPECT_FALSE(fs::exists(builtIn() / "Mine.ozs"));
  EXPECT_EQ(mine->fileName().utf8(), (user() / "Mine.ozs").string());
}

TEST_F(StyleEditorDocumentTest, SaveToWritesACopyAndKeepsTheDocumentAsItWas) {
  auto doc = Open(user() / "Kept.ozs");
  {
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::savePanel()).choose(other() / "Exported.ozs");
    doc->saveDocumentTo();
  }
  EXPECT_EQ(FullNameIn(other() / "Exported.ozs"), L"edited");
  EXPECT_EQ(FullNameIn(user() / "Kept.ozs"), L"as shipped");
  EXPECT_EQ(doc->fileName().utf8(), (user() / "Kept.ozs").string());
  EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(StyleEditorDocumentTest, MenuItemsRevertAndOpening) {
  auto builtInDoc = Open(builtIn() / "Shipped.ozs");
  auto userDoc = Open(user() / "Mine.ozs");
  pf::MenuItem save(pf::String(u"Save"), StyleEditorDocument::kSave);
  pf::MenuItem revert(pf::String(u"Revert"), StyleEditorDocument::kRevertDocumentToSaved);
  EXPECT_FALSE(builtInDoc->validateMenuItem(save));
  EXPECT_TRUE(builtInDoc->validateMenuItem(revert));
  EXPECT_TRUE(userDoc->validateMenuItem(save));
  userDoc->setDocumentEdited(false);
  EXPECT_FALSE(userDoc->validateMenuItem(save));
  EXPECT_FALSE(userDoc->validateMenuItem(revert));

  // Reverting reads the file again into the same record, without doubling its templates.
  userDoc->setDocumentEdited(true);
  Ovalith::BibStyleRec* record = userDoc->style();
  int refreshed = 0;
  userDoc->setWindowRefresher([&] { ++refreshed; });
  userDoc->revertDocumentToSaved();
  EXPECT_EQ(userDoc->style(), record);
  EXPECT_EQ(record->info.fullName, L"as shipped");
  EXPECT_EQ(record->bibliography.templates[0].groups.size(), 2u);
  EXPECT_EQ(refreshed, 1);
  EXPECT_FALSE(userDoc->isDocumentEdited());

  // A path that names nothing opens untitled with the record's initial values.
  home.write(".local/share/Refloom/OZDefaultStyle.ozs", "");
  ASSERT_TRUE(Ovalith::StyleFile::SaveStyle(home.appSupport() / "Refloom" / "OZDefaultStyle.ozs",
                                            Named(L"the user's default")));
  auto missing = StyleEditorDocument::initWithContentsOfFile_ofType(
      pf::String::fromUtf8((user() / "Nothing.ozs").string()).value(),
      StyleEditorDocument::kFileType);
  EXPECT_FALSE(missing->fileURL());
  EXPECT_EQ(*missing->style(), BibStyleRec{});
  // A new style starts from the user's default style.
  auto fresh = pf::make<StyleEditorDocument>();
  EXPECT_EQ(fresh->style()->info.fullName, L"the user's default");
  // The page on screen reaches the record before a write.
  fresh->setPageStorer([&] { fresh->style()->info.publisher = L"from the page"; });
  {
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::savePanel()).choose(user() / "Paged.ozs");
    fresh->saveDocument();
  }
  BibStyleRec written;
  ASSERT_TRUE(Ovalith::StyleFile::ReadStyle(user() / "Paged.ozs", written,
                                            Ovalith::StyleFile::Codes::kStyleOnly));
  EXPECT_EQ(written.info.publisher, L"from the page");
}

}  // namespace
