// The engine's calls of the application's UI services: from the real OZCore where the
// engine makes them, else made as the engine makes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IStringImp.h"
#include "HVServices/IStringList.h"
#include "HVServices/IUIServiceNotifyCallback.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IUIServicesExtension.h"
#include "app/core/Application/CPluginItem.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Controllers/ILibraryWindowCallbackImp.h"
#include "app/core/Controllers/OZProxy.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "app/core/Penwise/PenwiseLink.h"
#include "app/core/Window/Services/UILockProgressWindow.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/Window/Document/UIServicesRegistration.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/FourCC.h"
#include "pf/RunLoop.h"
#include "pf/UserDefaults.h"
#include "pf/ae/Manager.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using pf::test::Ask;
using Refloom::IUIServicesCallback;

// Counts how often it is called back. The tests hold it in a CBasePtr and hand the raw pointer to
// the services, so its reference count also shows whether a menu item has kept it.
class CountingNotify : public Ovalith::CBaseObject<HVServices::IUIServiceNotifyCallback> {
 public:
  HVServices::HVResult Notify() noexcept override {
    ++calls;
    return 0;
  }
  int calls = 0;
};

class UIServices : public DocumentControllerTest {
 protected:
  // The base set-up runs first, then each test gets its own services object. The parts registered
  // last live in a shared object, so they are common to the whole process, unlike `callback`.
  void SetUp() override {
    DocumentControllerTest::SetUp();
    callback = Refloom::IUIServicesCallbackImp::CreateInstance(0);
    ASSERT_TRUE(callback);
    Refloom::LibraryWindow::RegisterUIServicesParts(Refloom::UIServicesParts::shared());
  }
  // Holds a counted reference for the length of a test. Tests that hand the engine another
  // services object put this one back before they end.
  CBasePtr<Refloom::IUIServicesCallbackImp> callback;
};

TEST_F(UIServices, ToolsItemsAreKeptInOrderWithTheirCallbacks) {
  // The item list is global and may already hold entries, so the test works from its present size
  // rather than from index 0.
  const std::size_t before = Refloom::gPluginItems.size();
  CBasePtr<CountingNotify> first(new CountingNotify), second(new CountingNotify);
  EXPECT_EQ(callback->AddToolsMenuItem("Find Duplicates\xE2\x80\xA6", first.get()), 0);
  EXPECT_EQ(callback->AddToolsMenuItem("Check Links", second.get()), 0);
  ASSERT_EQ(Refloom::gPluginItems.size(), before + 2);
  EXPECT_EQ(Refloom::gPluginItems[before].title, "Find Duplicates\xE2\x80\xA6");
  EXPECT_EQ(first->RefCount(), 2);  // ours and the item's
  // Goes through the stored item, not through `second`, so the count on the next line shows that
  // the item holds that very object. `first` staying at 0 shows that the callbacks were not
  // swapped.
  EXPECT_EQ(Refloom::gPluginItems[before + 1].callback->Notify(), 0);
  EXPECT_EQ(second->calls, 1);
  EXPECT_EQ(first->calls, 0);
  // Drops the two added items so that the global list is as the test found it. The count on
  // `first` falling from 2 to 1 shows that an item releases its callback when it is destroyed.
  Refloom::gPluginItems.resize(before);
  EXPECT_EQ(first->RefCount(), 1);
}

TEST_F(UIServices, TheLockShowsItsProgressWindowAndRefusesASecondLock) {
  // The expectation has to be in place before LockUI, since the lock window is announced to the
  // agent as a modal session during that call.
  agent.expect(Ask::session(Refloom::UILockProgressWindow::kNibName));
  EXPECT_TRUE(callback->LockUI("Indexing PDF files"));
  auto lock = Refloom::UILockProgressWindow::current();
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->prompt().displayUtf8(), "Indexing PDF files");
  EXPECT_TRUE(lock->window()->isVisible());
  EXPECT_EQ(pf::Application::shared().modalWindow(), lock->window());
  // Nothing else is served while it holds.
  EXPECT_FALSE(callback->CanService());
  EXPECT_FALSE(open(makeLibrary("Waiting.ozk")));
  // A second lock returns false and leaves the first window current. Locks do not nest, so one
  // UnlockUI is enough to end the lock.
  EXPECT_FALSE(callback->LockUI("again"));
  EXPECT_EQ(Refloom::UILockProgressWindow::current(), lock);
  callback->AnimateLock();
  EXPECT_TRUE(lock->isShown());

  EXPECT_EQ(callback->UnlockUI(), 0);
  // With no lock left, unlocking reports kErrGeneric rather than success, so a caller can tell an
  // unmatched unlock from a real one.
  EXPECT_EQ(callback->UnlockUI(), HVServices::kErrGeneric);
  EXPECT_FALSE(lock->window()->isVisible());
  EXPECT_EQ(pf::Application::shared().modalWindow(), nullptr);
  // Service resumes as soon as the lock ends. The open on the next line succeeds where the one
  // made during the lock was refused.
  EXPECT_TRUE(callback->CanService());
  EXPECT_TRUE(open(makeLibrary("Served.ozk")));
  // The external form of unlock follows the same rule as UnlockUI: without a lock it returns
  // kErrGeneric.
  EXPECT_EQ(callback->UnlockUIFromExternalApp(), HVServices::kErrGeneric);
}

TEST_F(UIServices, AnExternalLockHoldsUntilAnEventInsideItsLoopUnlocks) {
  agent.expect(Ask::session(Refloom::UILockProgressWindow::kNibName));
  bool unlockedInside = false;
  // The add-in's unlock arrives while the lock's loop runs.
  pf::Runtime::current().mainRunLoop().perform(
      [&] {
        // Records that the lock window existed when the block ran. Had the block run before the
        // lock or after it, this would stay false and the check after the call would fail.
        unlockedInside = Refloom::UILockProgressWindow::current() != nullptr;
        EXPECT_EQ(callback->UnlockUIFromExternalApp(), 0);
      },
      0, {pf::RunLoop::ModalPanel});
  // Unlike LockUI, this does not return until the lock ends. The unlocking block must therefore be
  // queued beforehand, and in the ModalPanel mode, or the loop would have nothing to end it.
  EXPECT_TRUE(callback->LockUIFromExternalApp("Formatting bibliography"));
  EXPECT_TRUE(unlockedInside);
  EXPECT_FALSE(Refloom::UILockProgressWindow::current());
  EXPECT_EQ(pf::Application::shared().modalWindow(), nullptr);
  EXPECT_TRUE(callback->CanService());
}

TEST_F(UIServices, AlertsGoThroughTheUserAgent) {
  // The basic alert puts the product name in the title and the text in the message. The localized
  // alert below puts the name in the message and the text in the informative part.
  agent.expect(Ask::alert().title("Refloom").message("The disk is full.")).reply(1);
  callback->DisplayBasicAlert(L"The disk is full.");

  const std::string text =
      "The library could not be converted. The original library has not been changed.";
  agent.expect(Ask::alert().message("Refloom").informative(text)).click("Cancel");
  // The key is looked up and its text shown. Passing true adds a second button, and choosing
  // Cancel makes the call return false.
  EXPECT_FALSE(callback->DisplayBasicLocalizedAlert(L"IDS_FAIL_ON_OPEN_CONVERT", true));
  agent.expect(Ask::alert().message("Refloom").informative("No such key")).click("OK");
  // A key with no entry is shown as it stands, so the user still sees something. With false there
  // is a single button, and OK returns true.
  EXPECT_TRUE(callback->DisplayBasicLocalizedAlert(L"No such key", false));
  ASSERT_EQ(agent.asked().size(), 3u);
  // Index 0 is the basic alert, so 1 and 2 are the localized ones: two buttons with the flag set,
  // one without.
  EXPECT_EQ(agent.asked()[1].buttons.size(), 2u);
  EXPECT_EQ(agent.asked()[2].buttons.size(), 1u);
}

TEST_F(UIServices, LibrariesOpenAndAreMadeAtTheEnginesRequest) {
  // A path with characters outside Windows Latin 1 comes back whole.
  const fs::path path =
      makeLibrary("Biblioth\xC3\xA8que \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC.ozk");
  // Starts with a value so that the test can tell a result written by the call from one left over.
  CBasePtr<HVServices::IString> opened(HVServices::IStringImp::CreateInstance("stale"));
  EXPECT_EQ(callback->OpenDatabase(path.c_str(), opened.Out()), 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->c_str()), path.string());
  // A failed open clears the result as well as returning an error, so the path from the previous
  // call does not linger in `opened`.
  EXPECT_EQ(callback->OpenDatabase((home.path() / "none.ozk").c_str(), opened.Out()),
            HVServices::kErrGeneric);
  EXPECT_FALSE(opened);

  HVServices::IDatabase* made =
      callback->CreateLibrary((home.path() / "Made.ozk").wstring().c_str());
  ASSERT_TRUE(made);
  auto* doc = dc->documentForFileName(S(home.path() / "Made.ozk"));
  ASSERT_TRUE(doc);
  // The pointer handed to the engine is the document's own database, not a second one opened on
  // the same file.
  EXPECT_EQ(dynamic_cast<LibraryDocument*>(doc)->getDatabase().get(), made);
  // Making a library sets the same mark as opening one for the engine. The mark lasts until the
  // next change notice, as the change test below shows.
  EXPECT_TRUE(callback->openedOnRequest());
  const std::size_t documents = dc->documents().size();
  const fs::path taken = home.write("taken.ozk", "not a library");
  // An existing file is not overwritten: the call returns null, no document is added and the file
  // keeps its contents.
  EXPECT_EQ(callback->CreateLibrary(taken.wstring().c_str()), nullptr);
  EXPECT_EQ(dc->documents().size(), documents);
  EXPECT_EQ(pf::test::readFile(taken), "not a library");

  CBasePtr<HVServices::IDatabaseList> list;
  ASSERT_EQ(callback->GetOpenDatabases(list.Out()), 0);
  // The two are the library opened by path and the one just made. The failed open and the refused
  // creation added nothing.
  ASSERT_EQ(list->GetCount(), 2);
  CBasePtr<HVServices::IDatabase> front;
  ASSERT_EQ(list->GetDatabaseAt(0, front.Out()), 0);
  EXPECT_EQ(front.get(), made);  // front to back
  ASSERT_EQ(callback->GetUserDatabases(list.Out()), 0);
  EXPECT_EQ(list->GetCount(), 2);
}

// The UI services, counting the engine's change notices as they arrive.
class CountingServices : public Refloom::IUIServicesCallbackImp {
 public:
  // Counts first and then passes the notice on, because the base class decides whether the add-in
  // hears of it and clears the openedOnRequest mark.
  void NotifyLibraryChanged() noexcept override {
    ++calls;
    IUIServicesCallbackImp::NotifyLibraryChanged();
  }
  int calls = 0;
};

TEST_F(UIServices, TheFirstChangeAfterAnOpenAtTheEnginesRequestIsNotPassedToTheAddIn) {
  // This process stands in for the word processor and counts the add-in's notices.
  int notices = 0;
  pf::ae::Manager& events = pf::ae::Manager::shared();
  // Registers this process under the word processor's bundle identifier, so that the notices
  // addressed to that program arrive at the handler installed next.
  ASSERT_EQ(events.registerApplication(kWordBundleIdentifier, 0), 0);
  events.installHandler(kPNWSEventClass, kPNWSLibraryChanged,
                        [&](const pf::ae::Event&, pf::ae::Event&) {
                          ++notices;
                          return pf::ae::Status(0);
                        });
  // The engine calls the services after every change it commits.
  CBasePtr<CountingServices> services(new CountingServices);
  // The engine must be given the counting object before the library is opened and changed, or its
  // notices would go elsewhere and `calls` would stay 0.
  ASSERT_EQ(GetUIServiceExtension()->SetUIServicesCallback(services.get()), 0);

  const fs::path path = makeLibrary("Changed.ozk");
  HVServices::IDatabase* db = services->OpenLibrary(path.wstring().c_str());
  ASSERT_TRUE(db);
  EXPECT_TRUE(services->openedOnRequest());
  // Saves one new record with text in field 3, which commits a change. A failed ASSERT here leaves
  // only the lambda, so the count check after the two calls also guards against a save that did
  // not happen.
  auto addRecord = [&] {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db, record.Out()), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain;
    ASSERT_EQ(record->BeginField(3), 0);
    ASSERT_EQ(record->AddFieldText(3, L"Changed", plain), 0);
    ASSERT_EQ(record->EndField(3), 0);
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
  };
  addRecord();
  addRecord();
  // At least two, not exactly two, since a save may give more than one notice. The expected number
  // is worked out from the real count: 2 calls give 1 notice to the add-in, 3 give 2.
  ASSERT_GE(services->calls, 2);
  // The first notice used up the mark set by OpenLibrary, which is why later changes are passed
  // on.
  EXPECT_FALSE(services->openedOnRequest());
  // Every notice but the first reaches the add-in.
  const int expected = services->calls - 1;
  EXPECT_TRUE(runtime.driver().runUntil([&] { return notices >= expected; }, 10));
  // Reaching the expected number does not show that no more are coming. Running a little longer
  // lets a surplus notice arrive before the exact comparison.
  runtime.driver().runFor(0.5);
  EXPECT_EQ(notices, expected);
  // Puts the fixture's services back before the local counting object goes out of scope.
  ASSERT_EQ(GetUIServiceExtension()->SetUIServicesCallback(callback.get()), 0);
  events.unregisterApplication();
}

TEST_F(UIServices, RecordsAreShownAndEditedInTheirLibrarysWindow) {
  const fs::path path = makeLibrary("Shown.ozk");
  ASSERT_EQ(AddRecord(path, L"One"), 1);
  ASSERT_EQ(AddRecord(path, L"Two"), 2);
  pf::Ref<pf::Document> doc = open(path);
  auto* library = dynamic_cast<RecordingLibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  CBasePtr<HVServices::IString> key;
  // Takes the key from the second record, so that a service which simply used the first record
  // would fail the checks below.
  ASSERT_EQ(library->getDatabase()->GetRecordKey(2, key.Out()), 0);

  callback->OpenRecord(key->c_str());
  EXPECT_EQ(library->penwiseEdited, std::vector<std::string>{key->c_str()});
  library->penwiseEdited.clear();
  // An unknown key and a null key are both ignored without an edit. The check at the end that the
  // agent was asked nothing shows that they raise no alert either.
  callback->OpenRecord("999:1");
  callback->OpenRecord(nullptr);
  EXPECT_TRUE(library->penwiseEdited.empty());

  CBasePtr<HVServices::IRecordList> all, some;
  ASSERT_EQ(library->getDatabase()->GetAllRecords(all.Out()), 0);
  ASSERT_EQ(GetDatabaseService()->CreateRecordList(some.Out()), 0);
  ASSERT_EQ(some->AddRecordKey(key->c_str()), 0);
  // The first list is what the window shows and the second is what it selects: both records
  // appear, and only the second one is selected.
  callback->DisplayRecordList(path.wstring().c_str(), all.get(), some.get());
  EXPECT_EQ(library->displayed.size(), 2u);
  EXPECT_EQ(library->displayedSelection, std::vector<std::string>{key->c_str()});

  library->selection = some;
  CBasePtr<HVServices::IRecordList> selected;
  callback->GetSelectedRecords(selected.Out());
  EXPECT_EQ(selected.get(), some.get());
  // The document is closed and its reference released so that no library window is left.
  // `selected` still holds the earlier list, which makes the clearing below visible.
  doc->close();
  doc.reset();
  // With no library window only a cleared list comes back.
  callback->GetSelectedRecords(selected.Out());
  EXPECT_FALSE(selected);
  EXPECT_TRUE(agent.asked().empty());
}

// A library window's reference list as the UI services find it for the engine.
class ProxyView : public pf::Object,
                  public Refloom::OZProxyProtocol,
                  public Refloom::OZProxyDelegate {
 public:
  // The proxy is built by its member initializer before this body runs, so there is already one to
  // register.
  ProxyView(std::int32_t type, std::string id) : type_(type), id_(std::move(id)) {
    Refloom::OZProxyRegistry::registerProxy(*proxy);
  }
  std::int32_t getType() override { return type_; }
  // Matches on the id alone and ignores the path.
  bool matchID_andPath(const std::string& id, const std::optional<std::string>&) override {
    return id == id_;
  }
  // Hands the request to the proxy. The callback that results carries the proxy's key, which is
  // how the test tells which view answered.
  bool getCallback(Refloom::IWindowCallback** out) override { return proxy->getCallback(out); }
  Refloom::IWindowCallback* createCallback(const std::string& key) override {
    return Refloom::ILibraryWindowCallbackImp::CreateInstance(key.c_str());
  }
  pf::Ref<Refloom::OZProxy> proxy = pf::make<Refloom::OZProxy>(this);

 private:
  std::int32_t type_;
  std::string id_;
};

class ProxyDocument : public RecordingLibraryDocument {
 public:
  // The views are null until the test assigns them after opening. The references below own them,
  // and the caller gets plain pointers.
  std::vector<pf::Object*> getOZViews() override { return {list.get(), groups.get()}; }
  pf::Ref<ProxyView> list, groups;
};

TEST_F(UIServices, WindowCallbacksComeFromTheMatchingViewOfTheMatchingWindow) {
  // Registers the library type with a factory for ProxyDocument. This has to come before the
  // opens, because the document class is chosen when a file is opened.
  dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                              return pf::Ref<pf::Document>(pf::make<ProxyDocument>());
                            }});
  pf::Ref<pf::Document> back = open(makeLibrary("Back.ozk"));
  pf::Ref<pf::Document> front = open(makeLibrary("Front.ozk"));
  auto* b = dynamic_cast<ProxyDocument*>(back.get());
  auto* f = dynamic_cast<ProxyDocument*>(front.get());
  ASSERT_TRUE(b && f);
  // Both windows have a view of type 1 and one of type 4. Only the id tells the windows apart, and
  // only the type tells the views within a window apart.
  b->list = pf::make<ProxyView>(1, "back-id");
  b->groups = pf::make<ProxyView>(4, "back-id");
  f->list = pf::make<ProxyView>(1, "front-id");
  f->groups = pf::make<ProxyView>(4, "front-id");
  // Makes sure that this window is in front, since the searches without an id depend on window
  // order.
  front->showWindows();

  auto keyOf = [](Refloom::IWindowCallback* c) {
    // The cast gives null for a null callback as well as for one of another class, so both read as
    // "none" instead of crashing.
    auto* imp = dynamic_cast<Refloom::ILibraryWindowCallbackImp*>(c);
    return imp ? imp->proxyKey() : std::string("none");
  };
  CBasePtr<Refloom::IWindowCallback> found;
  // With 4 the search goes past the front window: "back-id" belongs to the window behind, and type
  // 4 picks its `groups` view.
  EXPECT_TRUE(callback->GetWindowCallback(4, 4, found.Out(), "back-id", nullptr));
  EXPECT_EQ(keyOf(found.get()), b->groups->proxy->key());
  // With 2 and no id the front window answers, and type 1 picks its `list` view.
  EXPECT_TRUE(callback->GetWindowCallback(1, 2, found.Out(), nullptr, nullptr));
  EXPECT_EQ(keyOf(found.get()), f->list->proxy->key());
  EXPECT_EQ(found->GetType(), 1);
  // Only the front-most window with 3; nothing below 2 or without a match.
  EXPECT_FALSE(callback->GetWindowCallback(4, 3, found.Out(), "back-id", nullptr) &&
               keyOf(found.get()) == b->groups->proxy->key());
  CBasePtr<Refloom::IWindowCallback> none;
  // Refused although views of type 1 exist, because the second argument is below 2. The next two
  // calls fail for want of a matching id and of a matching type.
  EXPECT_FALSE(callback->GetWindowCallback(1, 1, none.Out(), nullptr, nullptr));
  EXPECT_FALSE(callback->GetWindowCallback(4, 4, none.Out(), "other-id", nullptr));
  EXPECT_FALSE(callback->GetWindowCallback(7, 2, none.Out(), nullptr, nullptr));
  EXPECT_FALSE(none);
}

TEST_F(UIServices, WordCommandKeysFollowTheAddInsBindings) {
  auto main = pf::make<pf::Menu>(pf::String(u"Main"));
  auto tools = main->addItemWithTitle(pf::String(u"Tools"));
  tools->setSubmenu(pf::make<pf::Menu>(pf::String(u"Tools")));
  auto penwise = tools->submenu()->addItemWithTitle(pf::String(u"Penwise"));
  penwise->setSubmenu(pf::make<pf::Menu>(pf::String(u"Penwise")));
  // One item for each of the five bindings, each starting with the key "x", so that a binding
  // which is replaced or cleared can be told from one left alone.
  for (int i = 0; i < 5; ++i) {
    auto item = penwise->submenu()->addItemWithTitle(pf::String(u"Command"));
    item->setKeyEquivalent(u"x");
  }
  // The bindings call takes no menu, so the tree must be installed as the main menu before it is
  // made.
  pf::Application::shared().setMainMenu(main);
  using KB = IUIServicesCallback::KeyboardBinding;
  // Bindings go to the items in order, and their modifier bits are translated: 0x100 | 0x200
  // becomes 0x100000 | 0x20000, and 0x800 | 0x1000 becomes 0x80000 | 0x40000. In the fourth,
  // 0x20000 becomes 0x800000 and the 0x4 bit adds nothing.
  callback->UpdatePenwiseKeyboardBindings(KB{'g', 0x100 | 0x200}, KB{0, 0x100},
                                          KB{'F', 0x800 | 0x1000}, KB{'1', 0x20000 | 0x4},
                                          KB{'z', 0});
  pf::Menu* commands = penwise->submenu();
  EXPECT_EQ(commands->itemAtIndex(0)->keyEquivalent(), u"g");
  EXPECT_EQ(commands->itemAtIndex(0)->keyEquivalentModifierMask(), 0x100000u | 0x20000u);
  // A key of 0 means no shortcut: the "x" is removed, even though the binding still carries a
  // modifier.
  EXPECT_EQ(commands->itemAtIndex(1)->keyEquivalent(), u"");
  EXPECT_EQ(commands->itemAtIndex(2)->keyEquivalentModifierMask(), 0x80000u | 0x40000u);
  EXPECT_EQ(commands->itemAtIndex(3)->keyEquivalentModifierMask(), 0x800000u);
  EXPECT_EQ(commands->itemAtIndex(4)->keyEquivalentModifierMask(), 0u);
}

TEST_F(UIServices, StylesChecksumsPreferencesAndHelp) {
  Refloom::UIServicesParts& parts = Refloom::UIServicesParts::shared();
  // Supplies the styles through the shared parts, which the services read for GetStyleList. Each
  // pair is a name and its text.
  parts.styleList = [] {
    return std::vector<std::pair<std::wstring, std::wstring>>{{L"APA 7th", L"Author-date"},
                                                              {L"Vancouver", L"Numbered"}};
  };
  CBasePtr<HVServices::IString> folder;
  CBasePtr<HVServices::IStringList> names, texts;
  ASSERT_TRUE(callback->GetStyleList(folder.Out(), names.Out(), texts.Out()));
  // Names and texts come back as parallel lists, so index 0 is APA 7th with "Author-date" and
  // index 1 is Vancouver with "Numbered".
  ASSERT_EQ(names->size(), 2u);
  EXPECT_EQ(std::string(names->item(1)), "Vancouver");
  EXPECT_EQ(std::string(texts->item(0)), "Author-date");
  EXPECT_NE(std::string(folder->c_str()).find("Styles"), std::string::npos);
  EXPECT_FALSE(callback->ValidateStyle("APA 7th"));  // no style files yet
  CBasePtr<HVServices::IString> current;
  EXPECT_FALSE(callback->GetCurrentStyle(current.Out()));

  std::vector<std::string> posted;
  auto observer = pf::make<pf::Object>();
  for (const char* n : {"StyleFavoritesChanged", "StyleSelectionChanged"})
    pf::NotificationCenter::defaultCenter().addObserver(
        observer.get(), n, pf::Value(), [&](const pf::Notification& note) {
          posted.push_back(note.name() + " " + note.object().stringValue());
        });
  // Choosing a style also makes it a favourite, and the favourites notice comes before the
  // selection notice. Adding a favourite posts one notice, and a null style posts none, which
  // gives the three entries checked below.
  callback->SetCurrentStyle("Chicago 17th");
  callback->AddStyleToFavorites("Tidewater Letters");
  callback->SetCurrentStyle(nullptr);
  // The handler writes to the local `posted` by reference, so it is removed before later calls can
  // post to it.
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
  EXPECT_EQ(posted, (std::vector<std::string>{"StyleFavoritesChanged Chicago 17th",
                                              "StyleSelectionChanged Chicago 17th",
                                              "StyleFavoritesChanged Tidewater Letters"}));
  CBasePtr<HVServices::IStringList> favourites;
  ASSERT_TRUE(callback->GetStyleFavoritesList(favourites.Out()));
  std::vector<std::string> favouriteNames;
  for (std::uint32_t i = 0; i < favourites->size(); ++i)
    favouriteNames.push_back(favourites->item(static_cast<std::int32_t>(i)));
  // Searches for the names instead of comparing the whole list, which may hold other favourites.
  EXPECT_NE(std::find(favouriteNames.begin(), favouriteNames.end(), "Chicago 17th"),
            favouriteNames.end());
  EXPECT_NE(std::find(favouriteNames.begin(), favouriteNames.end(), "Tidewater Letters"),
            favouriteNames.end());

  std::uint64_t crc = 0;
  EXPECT_EQ(callback->ComputeChecksum(home.write("digits.txt", "123456789").c_str(), &crc), 0);
  // This is the standard CRC-32 check value for the nine digits "123456789". It fits in the low 32
  // bits of the 64-bit result.
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(callback->ComputeChecksum((home.path() / "none").c_str(), &crc),
            HVServices::kErrGeneric);
  EXPECT_EQ(callback->RegisterGroupSetCallback("set-1", nullptr), HVServices::kErrNullParameter);

  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  // Reads false before the test stores anything. The two preferences are then stored as the
  // strings "1" and "0" and read back as true and false, each under its own key.
  EXPECT_FALSE(callback->GetPrefUpdateTermsDuringImport());
  ASSERT_TRUE(static_cast<bool>(defaults.setObject("termsUpdateDuringImportRefs", pf::Value("1"))));
  ASSERT_TRUE(static_cast<bool>(defaults.setObject("termsUpdateDuringDataEntry", pf::Value("0"))));
  EXPECT_TRUE(callback->GetPrefUpdateTermsDuringImport());
  EXPECT_FALSE(callback->GetPrefUpdateTermsDuringDataEntry());

  // A topic the context map lacks opens the help's contents.
  pf::test::RecordingWorkspace workspace;
  callback->Help(987654);
  // The contents may open as a URL or as a file, so the two counts are added and exactly one
  // opening is required.
  EXPECT_EQ(workspace.openedURLs.size() + workspace.openedFiles.size(), 1u);
}

TEST_F(UIServices, NothingIsServedWhileAModalWindowOrTheOldSetUpWindowIsUp) {
  EXPECT_TRUE(callback->CanService());
  auto modal = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100), pf::WindowStyleTitled);
  {
    // The window counts as modal for the life of this object, so the refusals are checked inside
    // the block and service returns when it closes.
    pf::Application::ModalQuestion up(*modal);
    EXPECT_FALSE(callback->CanService());
    EXPECT_FALSE(open(makeLibrary("Busy.ozk")));
  }
  auto old = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100),
                                  pf::WindowStyleTitled | pf::WindowStyleClosable);
  // The title alone does not block service. This window does so while titled and closable, and
  // stops once it is made resizable, though its title is unchanged and it is still on screen.
  old->setTitle(pf::String(u"Refloom 9"));
  old->orderFront();
  EXPECT_FALSE(callback->CanService());
  old->setStyleMask(pf::WindowStyleTitled | pf::WindowStyleClosable | pf::WindowStyleResizable);
  EXPECT_TRUE(callback->CanService());
  old->orderOut();
  // Opens the same file that was refused during the modal window, so the refusal came from the
  // state of the application and not from the library.
  EXPECT_TRUE(open(home.path() / "Busy.ozk"));
}

}  // namespace
