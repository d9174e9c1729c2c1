// The engine's handle on a library window, and the settings of a window part.
#include <gtest/gtest.h>

#include "app/core/Controllers/MessageCodes.h"

#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ILibrarySettingsImp.h"
#include "app/core/Controllers/ILibraryWindowCallbackImp.h"
#include "app/core/Controllers/ILibraryWindowProtocol.h"
#include "app/core/Controllers/OZProxy.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TestRuntime.h"

namespace {

constexpr std::int64_t kPostGroup = Controller::BusMsg::kPostGroup;

using HVServices::IRecordList;

// A library window's reference list as the engine sees it: it records what it is asked
// and, while a call runs, how many references hold the lists.
class FakeLibraryView : public pf::Object,
                        public Refloom::ILibraryWindowProtocol,
                        public Refloom::OZProxyProtocol,
                        public Refloom::OZProxyDelegate {
 public:
  // The proxy is registered as soon as the view exists, because a window callback carries only the
  // proxy's key and has to find the window through the registry.
  FakeLibraryView() : proxy(pf::make<Refloom::OZProxy>(this)) {
    Refloom::OZProxyRegistry::registerProxy(*proxy);
  }
  // Taking the proxy out of the registry is what makes the window "closed" for the engine: a
  // callback that outlives the view then looks up a key that no longer leads anywhere. The proxy
  // member is still alive here, since members are destroyed after this body.
  ~FakeLibraryView() override { Refloom::OZProxyRegistry::unregisterProxy(*proxy); }

  // OZProxyProtocol
  std::int32_t getType() override { return 1; }
  // These tests reach the window by proxy key alone, so a search by library ID or path never
  // matches.
  bool matchID_andPath(const std::string&, const std::optional<std::string>&) override {
    return false;
  }
  bool getCallback(Refloom::IWindowCallback** callback) override {
    return proxy->getCallback(callback);
  }
  // OZProxyDelegate
  Refloom::IWindowCallback* createCallback(const std::string& key) override {
    // The new callback gets the key as text and no pointer to this view, so it can outlive the
    // window without dangling.
    return Refloom::ILibraryWindowCallbackImp::CreateInstance(key.c_str());
  }
  // ILibraryWindowProtocol
  HVResult display_selecting(IRecordList* records, IRecordList* selection) override {
    calls.push_back("display");
    // The counts are taken inside the call, so they include any reference the callback holds while
    // it forwards. A null list is noted as -1, which no real count can be.
    refsDuringDisplay = {records ? count(records) : -1, selection ? count(selection) : -1};
    return 0;
  }
  HVResult getRecords_ofType(IRecordList**, HVServices::IUIDatabase::RecordType type) override {
    calls.push_back("records " + std::to_string(type));
    return 0;
  }
  // A distinctive failure code, so that the test can tell the window's own answer from one the
  // callback makes up.
  HVResult getDatabase(HVServices::IDatabase**) override { return 23018; }
  HVResult display_asGroup_ofType(IRecordList*, const pf::String& name,
                                  std::int64_t type) override {
    calls.push_back("as group " + name.utf8().value_or("?") + " " + std::to_string(type));
    return 0;
  }
  HVResult refresh_with(std::int32_t kind, IRecordList*) override {
    calls.push_back("refresh " + std::to_string(kind));
    return 0;
  }
  // The flags show up as words only when they are set, and the set ID comes last. Group 104 with
  // rename on, sort off and "set-1" is logged as "post group 104 <name> rename set-1".
  HVResult postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(std::int64_t group,
                                                                   const pf::String& name,
                                                                   bool rename, IRecordList*,
                                                                   bool sort,
                                                                   const char* setId) override {
    calls.push_back("post group " + std::to_string(group) + " " + name.utf8().value_or("?") +
                    (rename ? " rename" : "") + (sort ? " sort" : "") + " " + setId);
    return 0;
  }
  // Only the name and the search XML are logged; the rename flag, the list and the set ID are left
  // unnamed and have no effect on the entry.
  HVResult postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(const pf::String& name,
                                                                        const char* xml, bool,
                                                                        IRecordList*,
                                                                        const char*) override {
    calls.push_back("smart " + name.utf8().value_or("?") + " " + xml);
    return 0;
  }
  HVResult postAutoGroup_pRecords_icon_iconLarge(const pf::String& name, IRecordList*,
                                                 std::int64_t icon, std::int64_t large) override {
    calls.push_back("auto " + name.utf8().value_or("?") + " " + std::to_string(icon) + " " +
                    std::to_string(large));
    return 0;
  }
  HVResult closeDatabase() override {
    calls.push_back("close");
    return 0;
  }
  HVResult deleteAutoGroup(const char* name) override {
    calls.push_back(std::string("delete auto ") + name);
    return 0;
  }
  std::int64_t getGroupPanelSortOrder() override { return 7; }
  HVResult postAutoGroupWithIconRule_pRecords_szExt(const char* name, IRecordList*,
                                                    const char* ext) override {
    calls.push_back(std::string("auto rule ") + name + " " + ext);
    return 0;
  }
  HVResult startFindFullText(IRecordList*) override {
    calls.push_back("fft");
    return 0;
  }
  // The log keeps the resolver, the two service numbers and the test mode. The authentication URL
  // and web server arguments are not part of the entry.
  HVResult
  startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
      IRecordList*, const char* resolver, const char*, const char*, std::uint64_t services,
      std::uint64_t mask, HVServices::IFindFullTextCallback*, std::uint64_t test) override {
    calls.push_back(std::string("fft session ") + resolver + " " + std::to_string(services) + " " +
                    std::to_string(mask) + " " + std::to_string(test));
    return 0;
  }
  // The log shows how many parameters arrived, not their values, and a null vector counts as 0.
  // The 42 is there to be recognised when it comes back through the callback.
  std::int64_t sendControllerNotification_pParams_bDefer(std::int64_t code,
                                                         HVServices::ParameterVector* params,
                                                         bool defer) override {
    calls.push_back("notify " + std::to_string(code) + (defer ? " deferred" : "") + " " +
                    std::to_string(params ? params->size() : 0));
    return 42;
  }

  // Reads a reference count without changing it: AddRef is undone at once by Release, whose return
  // value is the count that remains. The list must not be null.
  static long count(IRecordList* list) {
    list->AddRef();
    return static_cast<long>(list->Release());
  }

  pf::Ref<Refloom::OZProxy> proxy;
  std::vector<std::string> calls;
  std::pair<long, long> refsDuringDisplay{0, 0};
};

class LibraryWindowCallbackTest : public ::testing::Test {
 protected:
  // The lists come from the engine's database service, which is null until the engine is loaded. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(apptest::LoadEngineBundle()); }
  Ovalith::CBasePtr<IRecordList> newList() {
    Ovalith::CBasePtr<IRecordList> list;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. If creation fails, the caller gets whatever the pointer then
    // holds.
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    return list;
  }
  pf::test::TestRuntime rt;
};

// Runs in two halves around view.reset(): first each forwarded call must reach the view with its
// arguments intact, then the same callback object must fail without the view.
TEST_F(LibraryWindowCallbackTest, ReachesItsWindowByProxyKeyAndAnswersGoneOnceTheWindowClosed) {
  auto view = pf::make<FakeLibraryView>();
  ASSERT_FALSE(view->proxy->key().empty());

  // The engine gets the callback the way the UI services hand it out.
  Ovalith::CBasePtr<Refloom::IWindowCallback> base;
  ASSERT_TRUE(view->getCallback(base.Out()));
  // The window hands out the general callback interface; the library calls below need the derived
  // one. The raw pointer stays valid because base keeps its reference until the test ends.
  auto* callback = dynamic_cast<Refloom::ILibraryWindowCallback*>(base.get());
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(callback->GetType(), 1);

  auto records = newList();
  auto selection = newList();
  // Measured rather than assumed to be 1, so the checks hold whatever references the engine keeps
  // of its own.
  const long before = FakeLibraryView::count(records.get());
  EXPECT_EQ(callback->Display(records.get(), selection.get()), 0);
  // Both lists are held for the call.
  EXPECT_EQ(view->refsDuringDisplay.first, before + 1);
  // Back at the starting count, so the reference taken for the call was released afterwards.
  EXPECT_EQ(FakeLibraryView::count(records.get()), before);

  // Two entries, which the log of the notification further down shows as the final "2".
  HVServices::ParameterVector params{1, 2};
  // The name goes in as UTF-8 bytes and reaches the view as a pf::String. Reading it back as the
  // same bytes shows that the accented letter survived both conversions.
  EXPECT_EQ(callback->PostGroup(104, "Caf\xC3\xA9 reading", true, records.get(), false, "set-1"),
            0);
  EXPECT_EQ(callback->PostSmartGroup("Recent", "<q/>", false, nullptr, ""), 0);
  EXPECT_EQ(callback->PostAutoGroup("Found", records.get(), 3, 4), 0);
  // The callback takes the type before the name, while the view takes the name first, so the
  // expected entry reads "as group Duplicates 2".
  EXPECT_EQ(callback->DisplayAsGroup(2, "Duplicates", records.get()), 0);
  EXPECT_EQ(callback->PostAutoGroupWithIconRule("PDFs", records.get(), "pdf"), 0);
  EXPECT_EQ(callback->DeleteAutoGroup("Found"), 0);
  EXPECT_EQ(callback->Refresh(3, nullptr), 0);
  EXPECT_EQ(callback->GetRecords(HVServices::IUIDatabase::kSelectedRecords, nullptr), 0);
  EXPECT_EQ(callback->StartFindFullText(records.get()), 0);
  // 5, 6 and 1 all differ, so services, mask and test mode cannot be swapped without changing the
  // log entry.
  EXPECT_EQ(callback->StartFindFullTextSession(records.get(), "https://resolver", "", "", 5, 6,
                                               nullptr, 1),
            0);
  EXPECT_EQ(callback->CloseDatabase(), 0);
  // The window's own answers come back unchanged.
  EXPECT_EQ(callback->GetDatabase(nullptr), 23018);
  EXPECT_EQ(callback->GetGroupPanelSortOrder(), 7);
  EXPECT_EQ(callback->SendControllerNotification(kPostGroup, &params, true), 42);
  // Comparing the whole vector checks order and number as well as content: a call forwarded twice
  // or not at all fails here. GetDatabase and GetGroupPanelSortOrder add no entry, as the view
  // answers them without logging.
  EXPECT_EQ(view->calls, (std::vector<std::string>{
                             "display", "post group 104 Caf\xC3\xA9 reading rename set-1",
                             "smart Recent <q/>", "auto Found 3 4", "as group Duplicates 2",
                             "auto rule PDFs pdf", "delete auto Found", "refresh 3", "records 1",
                             "fft", "fft session https://resolver 5 6 1", "close",
                             "notify " + std::to_string(kPostGroup) + " deferred 2"}));

  // The window closes; the engine still holds its callback.
  view.reset();
  // A fresh baseline after the close, so that the next check shows a failed Display leaves no
  // extra reference on the list.
  const long held = FakeLibraryView::count(records.get());
  EXPECT_EQ(callback->Display(records.get(), selection.get()), HVServices::kErrNoProperty);
  EXPECT_EQ(FakeLibraryView::count(records.get()), held);
  EXPECT_EQ(callback->PostGroup(104, "x", false, nullptr, false, ""), HVServices::kErrNoProperty);
  EXPECT_EQ(callback->CloseDatabase(), HVServices::kErrNoProperty);
  // Calls that return a plain number have no error code to give, so they answer 0. The open window
  // gave 1, 7 and 42, which shows these zeros do not come from it.
  EXPECT_EQ(callback->GetType(), 0);
  EXPECT_EQ(callback->GetGroupPanelSortOrder(), 0);
  EXPECT_EQ(callback->SendControllerNotification(kPostGroup, &params, false), 0);
}

TEST_F(LibraryWindowCallbackTest, AnUnknownOrEmptyKeyFindsNoWindow) {
  for (const char* key : {"", "no-such-key"}) {
    Ovalith::CBasePtr<Refloom::ILibraryWindowCallbackImp> callback(
        Refloom::ILibraryWindowCallbackImp::CreateInstance(key));
    // A callback can be created for any of these keys; the missing window shows only when a method
    // is called.
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->Refresh(3, nullptr), HVServices::kErrNoProperty) << key;
    EXPECT_EQ(callback->GetType(), 0) << key;
  }
  EXPECT_EQ(Refloom::OZProxyRegistry::proxyForKey(pf::String(u"")), nullptr);
}

TEST(LibrarySettings, KeepsItsPartCodesAndTheFirstTextOfEachDisplayString) {
  using Controller::PrivateToControllerImplementations::ILibrarySettingsImp;
  // The part code comes first and the sub code second. The negative value checks that the sign is
  // kept.
  Ovalith::CBasePtr<ILibrarySettingsImp> settings(ILibrarySettingsImp::CreateInstance({5, -4}));
  ASSERT_TRUE(settings);
  std::int64_t part = 0, sub = 0;
  EXPECT_TRUE(settings->GetPartCodes(part, sub));
  EXPECT_EQ(part, 5);
  EXPECT_EQ(sub, -4);

  // The first text stored for an ID wins: the second call for 12 returns false and leaves "first"
  // in place, as the read below shows.
  EXPECT_TRUE(settings->SetDisplayString(12, L"first"));
  EXPECT_FALSE(settings->SetDisplayString(12, L"second"));
  // Filled beforehand to show that a failed lookup leaves the caller's string alone.
  std::wstring text = L"untouched";
  EXPECT_FALSE(settings->GetDisplayString(13, text));
  EXPECT_EQ(text, L"untouched");
  EXPECT_TRUE(settings->GetDisplayString(12, text));
  EXPECT_EQ(text, L"first");

  // Label, dimensions and resource ID were never supplied to these settings. The first two report
  // false, with the width still at its initial 9, and the resource ID is -1.
  std::wstring label = L"x";
  std::int64_t w = 9, h = 9;
  EXPECT_FALSE(settings->GetLabel(label));
  EXPECT_FALSE(settings->GetDimensions(w, h));
  EXPECT_EQ(w, 9);
  EXPECT_EQ(settings->GetResourceID(1, 2), -1);
}

}  // namespace
