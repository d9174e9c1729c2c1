// Online searches against a catalogue target on loopback: the controller's search,
// confirmation and retrieval into the online group, serviced by the manager pass by pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IWideStringImp.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/COnlineSearchMgr.h"
#include "app/search/CRemoteSearchController.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "engine/testsupport/YazTestServer.h"
#include "engine/testsupport/Z3950TestTarget.h"
#include "pf/TextConversion.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using engine_test::Z3950TestTarget;

// The online group's side, answered by the test.
class OnlineGroup : public apptest::QuietWindowSide<CRemoteSearchController> {
 public:
  std::int64_t groupCount = 0;
  std::int64_t added = 0;
  int finished = 0;
  int cleared = 0;
  std::vector<std::int64_t> confirmAsked;   // first, last, found, clear
  std::vector<std::int64_t> loginAsked;     // user id, password, group needed
  std::vector<std::wstring> authorization;  // kind, address, realm of the log-in dialog
  std::int64_t confirmLast = 0;             // 0: as offered
  std::wstring password = L"s3cret";
  std::vector<std::wstring> said;

  // Each case reads its inputs from fixed positions of the parameter vector and writes answers
  // back into the same vector or through pointers it carries. 1 tells the controller that the
  // message was answered, 0 that nobody took it.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* v, bool) override {
    switch (code) {
      case Controller::WindowMsg::kConfirmRemote:
        confirmAsked = {(*v)[1], (*v)[2], (*v)[3], (*v)[4]};
        // The narrowed range goes back in the slot the offer came in: with 60 found and
        // confirmLast at 55, the controller retrieves records 1 to 55.
        if (confirmLast) (*v)[2] = confirmLast;
        return 1;
      case Controller::BusMsg::kOnlineGroupCount:
        v->push_back(0);  // the sender, as the bus appends it
        if (groupCount != 0) v->push_back(groupCount);
        return groupCount != 0 ? 1 : 0;
      // The list and the set id travel as addresses inside integer slots. Both are only borrowed
      // during the call: the list is counted, not kept, so no reference is taken.
      case Controller::BusMsg::kPostGroup: {
        auto* list = reinterpret_cast<HVServices::IRecordList*>((*v)[3]);
        added += list->GetCount();
        groupCount += list->GetCount();
        EXPECT_EQ(*reinterpret_cast<const std::string*>((*v)[5]), kOnlineSetId);
        EXPECT_EQ((*v)[0], 6);
        return 1;
      }
      case Controller::BusMsg::kClearOnlineGroup:
        ++cleared;
        groupCount = 0;
        return 1;
      case Controller::BusMsg::kOnlineSearchFinished:
        ++finished;
        return 1;
      case Controller::WindowMsg::kRemotePassword:
        // Slots 1 to 3 say which fields the dialog needs. Slot 5 holds the address of the caller's
        // string, so the password returns through it and the result only says that the request was
        // answered.
        loginAsked = {(*v)[1], (*v)[2], (*v)[3]};
        *reinterpret_cast<std::wstring*>((*v)[5]) = password;
        EXPECT_EQ(*reinterpret_cast<const std::wstring*>((*v)[0]), ConnectionName());
        return 1;
      case Controller::WindowMsg::kShowDialog: {
        // Read as the library window reads its log-in dialog's request.
        auto login = Controller::LoginMsg::Unpack(v);
        if (!login) return 0;
        authorization = {std::to_wstring(login->kind), login->address, login->realm};
        for (HVServices::IWideString** slot : {login->user, login->password}) {
          HVServices::IWideString* made = HVServices::IWideStringImp::CreateInstance(
              slot == login->user ? L"ada.quill" : password.c_str());
          // One reference is taken for the slot, and whoever asked must release it. A string
          // already in the slot is released before it is overwritten, or its reference would be
          // lost.
          made->AddRef();
          if (*slot) (*slot)->Release();
          *slot = made;
        }
        return 1;
      }
      default:
        return 0;
    }
  }
  bool DisplayError(const std::wstring& text, std::int32_t&, std::int32_t) override {
    said.push_back(L"error: " + text);
    return true;
  }
  bool DisplayMessage(const std::wstring& text, std::int32_t&, std::int32_t) override {
    said.push_back(text);
    return true;
  }
  // The text carries the resource id, so a test can check which string was shown without the real
  // resources: id 133 becomes "string 133".
  bool LoadString(std::int64_t id, std::wstring& text) override {
    text = L"string " + std::to_wstring(id);
    return true;
  }
};

// Titles are numbered from 1, "Drift 1" to "Drift 60" for a count of 60, so a test can tell from a
// title how far a retrieval got. The object identifier is the Z39.50 one for USMARC records,
// matching the USMARC setting that group() writes.
std::vector<Z3950TestTarget::Record> catalogue(int count) {
  std::vector<Z3950TestTarget::Record> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({"1.2.840.10003.5.10",
                   Z3950TestTarget::marc("     nam a22     Ka 4500",
                                         {{"245", "10", {{'a', "Drift " + std::to_string(i)}}, ""},
                                          {"100", "1 ", {{'a', "Vale, Oona"}}, ""}})});
  return out;
}

class OnlineSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_EQ(GetConnectionService()->SetFolder(dir.path().wstring().c_str()), 0);
  }
  void TearDown() override {
    // A library that could not be created may leave a null entry in the map, hence the check. The
    // databases are closed here, while the temporary folder with their files still exists.
    for (auto& [name, db] : libraries)
      if (db) (void)db->Close();
  }
  // A connection file for the target, and its online group's controller.
  std::unique_ptr<OnlineGroup> group(const std::wstring& name, const Z3950TestTarget& target,
                                     bool passwordNeeded = false) {
    return group(name, target.port(), passwordNeeded);
  }
  // Takes a bare port so that a server in another process can be used too. The name must be new
  // within a test: it names the connection file, the library file and the map entry.
  std::unique_ptr<OnlineGroup> group(const std::wstring& name, std::uint16_t port,
                                     bool passwordNeeded = false) {
    Ovalith::CBasePtr<Refloom::IFilter> connection;
    EXPECT_EQ(GetConnectionService()->CreateNew(name.c_str(), connection.Out()), 0);
    (void)connection->SetParam(56, 0, L"127.0.0.1");
    (void)connection->SetParam(58, 0, std::to_wstring(port).c_str());
    (void)connection->SetParam(63, 0, L"USMARC");
    if (passwordNeeded) (void)connection->SetParam(70, 0, L"1");
    const std::wstring path = (dir / (name + L".ozz")).wstring();
    // The connection is written to disk before the controller is initialized, because Initialize
    // receives only its name and not the connection object.
    EXPECT_EQ(GetConnectionService()->SaveFile(connection.get(), path.c_str(), true), 0);
    // The map entry owns the library, and the controller gets a bare pointer to it. The reference
    // `db` stays good when further groups are added, since std::map does not move its elements.
    auto& db = libraries[name];
    EXPECT_TRUE(apptest::CreateLibrary(dir / (name + L".ozk"), db, 1));
    auto controller = std::make_unique<OnlineGroup>();
    controller->Initialize(name, "online-" + std::to_string(libraries.size()), db.get());
    return controller;
  }
  Common::SearchSpec titleSearch(const std::wstring& value) {
    Common::SearchSpec spec;
    spec.terms.resize(1);
    spec.terms[0].fieldName = L"Title";
    spec.terms[0].value = value;
    spec.bSearchRemote = true;
    return spec;
  }
  // Passes of the manager until it has nothing left; the number of passes.
  int serviceUntilIdle() {
    // The limit of 200 passes keeps a connection that never finishes from hanging the test run.
    // The manager is shared by the controllers, so this serves every open connection and not just
    // one group's.
    int passes = 0;
    while (COnlineSearchMgr::GetInstance().ConnectionCount() > 0 && passes < 200) {
      COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
      ++passes;
    }
    return passes;
  }

  // Destruction runs in reverse order: the library pointers go first, then the folder with their
  // files, and the runtime last.
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir;
  std::map<std::wstring, Ovalith::CBasePtr<HVServices::IDatabase>> libraries;
};

TEST_F(OnlineSearchTest, ATitleSearchFillsTheOnlineGroupInBatchesAndEndsOnce) {
  Z3950TestTarget target;
  target.setRecords(catalogue(60));
  auto online = group(L"Loopback", target);
  ASSERT_TRUE(online->HasConnectionData());
  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  online->GetFieldLists(ids, names);
  EXPECT_NE(std::find(names.begin(), names.end(), L"Title"), names.end());

  // The offer of 60 is cut to 55, which is not a multiple of the 25 that the first pass brings, so
  // the retrieval must also respect an end that falls inside a batch.
  online->confirmLast = 55;
  ASSERT_TRUE(online->Search(titleSearch(L"drift"), nullptr, nullptr));
  EXPECT_EQ(online->confirmAsked, (std::vector<std::int64_t>{1, 60, 60, 1}));
  EXPECT_EQ(online->cleared, 1);
  EXPECT_TRUE(online->IsRunning());
  EXPECT_TRUE(RemoteConnectionsFactory::shared().IsRunning());
  EXPECT_TRUE(online->ValidateOperation(10));  // pause while running

  COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  EXPECT_EQ(online->added, 25);  // the first batch is in the group before the rest arrive
  EXPECT_GT(serviceUntilIdle(), 0);
  EXPECT_EQ(online->added, 55);
  EXPECT_EQ(online->finished, 1);
  EXPECT_FALSE(online->IsRunning());
  EXPECT_FALSE(RemoteConnectionsFactory::shared().IsRunning());
  EXPECT_NE(COnlineSearchMgr::GetInstance()
                .GetStatus(COnlineSearchMgr::kRawRecords)
                .find(L"245 10 $a Drift 55"),
            std::wstring::npos);

  // Nothing found: said once, and the search ends.
  ASSERT_FALSE(online->Search(titleSearch(L"nothing"), nullptr, nullptr));
  EXPECT_EQ(online->said.back(), L"string 133");
  // The count runs on from the first search: a search with an empty result also sends the finished
  // message, although it returns false.
  EXPECT_EQ(online->finished, 2);
}

TEST_F(OnlineSearchTest, ACancelStopsAtOnceAndRecordsArrivingLaterAreIgnored) {
  Z3950TestTarget target;
  target.setRecords(catalogue(100));
  auto online = group(L"Cancelled", target);
  ASSERT_TRUE(online->Search(titleSearch(L"drift"), nullptr, nullptr));
  COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  EXPECT_EQ(online->added, 25);
  online->Cancel();
  serviceUntilIdle();
  EXPECT_EQ(online->added, 25);
  // A single present request reached the target, so the cancel stopped the asking itself and did
  // not merely throw away later records.
  EXPECT_EQ(target.presents(), 1);
  EXPECT_EQ(online->finished, 1);
  // A record text that comes after the cancel is not imported.
  online->OnImportRecords("Title: Late");
  online->OnAddRecords(nullptr, nullptr);
  EXPECT_EQ(online->added, 25);
}

TEST_F(OnlineSearchTest, AConnectionThatFailsIsDroppedAndTheOthersContinue) {
  Z3950TestTarget good, bad;
  good.setRecords(catalogue(60));
  bad.setRecords(catalogue(60));
  auto first = group(L"Good", good);
  auto second = group(L"Bad", bad);
  ASSERT_TRUE(first->Search(titleSearch(L"drift"), nullptr, nullptr));
  ASSERT_TRUE(second->Search(titleSearch(L"drift"), nullptr, nullptr));
  // Changed only after both searches have succeeded, so the failure strikes during retrieval and
  // not in Search.
  bad.setBehaviour(Z3950TestTarget::Behaviour::kOversizedRecord);
  COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  // The exact count relies on earlier tests having left no connection in the shared manager. Here
  // the one pass drops the bad connection and keeps the good one.
  EXPECT_EQ(COnlineSearchMgr::GetInstance().ConnectionCount(), 1u);
  EXPECT_TRUE(RemoteConnectionsFactory::shared().IsRunning());
  serviceUntilIdle();
  EXPECT_EQ(first->added, 60);
  EXPECT_EQ(first->finished, 1);
  EXPECT_EQ(second->added, 0);
  EXPECT_EQ(second->finished, 1);
  EXPECT_NE(
      COnlineSearchMgr::GetInstance().GetStatus(COnlineSearchMgr::kStatusLog).find(L"larger than"),
      std::wstring::npos);
}

// A target that answers what was not asked (its Init 20,000 times over), or floods a
// retrieval with 300 MB, is dropped with its reason while another search goes on: no answer
// ends the program.
TEST_F(OnlineSearchTest, ATargetThatAnswersOutOfTurnOrFloodsIsDroppedAndTheOthersGoOn) {
  const struct {
    Z3950TestTarget::Behaviour behaviour;
    const wchar_t* words;
  } rows[] = {
      {Z3950TestTarget::Behaviour::kInitManyTimes, L"not asked for"},
      {Z3950TestTarget::Behaviour::kHugeAnswer, L"larger than"},
      {Z3950TestTarget::Behaviour::kEndlessAnswer, L"larger than"},
  };
  // Each round gets names of its own, "Steady0" and then "Steady1", because the groups of all
  // rounds share one folder and one map.
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.behaviour));
    Z3950TestTarget good, bad;
    good.setRecords(catalogue(60));
    bad.setRecords(catalogue(60));
    bad.setBehaviour(row.behaviour);
    const std::wstring suffix = std::to_wstring(n++);
    auto steady = group(L"Steady" + suffix, good);
    auto hostile = group(L"Hostile" + suffix, bad);
    ASSERT_TRUE(steady->Search(titleSearch(L"drift"), nullptr, nullptr));
    // A target whose session fails from its start fails its search at once.
    (void)hostile->Search(titleSearch(L"drift"), nullptr, nullptr);
    serviceUntilIdle();
    EXPECT_EQ(steady->added, 60);
    EXPECT_EQ(steady->finished, 1);
    EXPECT_EQ(hostile->added, 0);
    // The reason can be in the manager's log or in a message to the user, depending on whether the
    // target failed in Search or in a later pass, so both are joined and searched.
    std::wstring told = COnlineSearchMgr::GetInstance().GetStatus(COnlineSearchMgr::kStatusLog);
    for (const std::wstring& said : hostile->said)
      told += said;
    EXPECT_NE(told.find(row.words), std::wstring::npos) << pf::wideToUtf8Replacing(told);
  }
}

// Against YAZ's own test target in a second process (a number as the term finds that many
// records): the group fills in batches with progress, a cancel stops at once, and a
// connection whose target dies during retrieval is dropped while the other goes on.
TEST_F(OnlineSearchTest, AgainstYazsTargetBatchesArriveACancelStopsAndADeadTargetIsDropped) {
  engine_test::YazTestServer ztest, doomed;
  ASSERT_TRUE(ztest.running() && doomed.running()) << "yaz-ztest (package yaz) is needed";
  auto online = group(L"Ztest", ztest.port());
  ASSERT_TRUE(online->Search(titleSearch(L"60"), nullptr, nullptr));
  EXPECT_EQ(online->confirmAsked, (std::vector<std::int64_t>{1, 60, 60, 1}));
  auto& manager = COnlineSearchMgr::GetInstance();
  manager.ServiceRemoteConnections();
  EXPECT_EQ(online->added, 25);
  EXPECT_NE(manager.GetStatus(COnlineSearchMgr::kStatusLog).find(L"Retrieved 25 records"),
            std::wstring::npos);
  serviceUntilIdle();
  EXPECT_EQ(online->added, 60);
  EXPECT_EQ(online->finished, 1);
  EXPECT_NE(
      manager.GetStatus(COnlineSearchMgr::kRawRecords).find(L"245 10 $a How to program a computer"),
      std::wstring::npos);

  // The same controller searches again, so `added` goes on from 60: one batch makes 85, and the
  // cancel keeps it there.
  ASSERT_TRUE(online->Search(titleSearch(L"100"), nullptr, nullptr));
  manager.ServiceRemoteConnections();
  EXPECT_EQ(online->added, 85);
  online->Cancel();
  serviceUntilIdle();
  EXPECT_EQ(online->added, 85);

  auto steady = group(L"Steady", ztest.port());
  auto dying = group(L"Dying", doomed.port());
  ASSERT_TRUE(steady->Search(titleSearch(L"60"), nullptr, nullptr));
  ASSERT_TRUE(dying->Search(titleSearch(L"60"), nullptr, nullptr));
  // Stopped after both searches were answered but before any pass, so the loss is met while
  // records are being retrieved.
  doomed.stop();
  manager.ServiceRemoteConnections();
  EXPECT_EQ(manager.ConnectionCount(), 1u);
  serviceUntilIdle();
  EXPECT_EQ(steady->added, 60);
  EXPECT_EQ(steady->finished, 1);
  EXPECT_EQ(dying->added, 0);
  EXPECT_EQ(dying->finished, 1);
}

TEST_F(OnlineSearchTest, APasswordOnlyConnectionAsksForThePasswordAlone) {
  Z3950TestTarget target;
  target.setRecords(catalogue(1));
  auto online = group(L"Guarded", target, true);
  ASSERT_TRUE(online->Search(titleSearch(L"drift"), nullptr, nullptr));
  // Of user id, password and group only the password is requested. The target then receives a
  // log-in of one value, with no empty user id or group beside it.
  EXPECT_EQ(online->loginAsked, (std::vector<std::int64_t>{0, 1, 0}));
  EXPECT_EQ(target.lastLogin(), (std::vector<std::string>{"s3cret"}));
  serviceUntilIdle();
  EXPECT_EQ(online->added, 1);
}

// A target that asks for authorization gets the library window's log-in dialog, which
// fills the engine's slots; without slots to fill nothing is asked.
TEST_F(OnlineSearchTest, AnAuthorizationRequestShowsTheLogInDialogThatFillsTheSlots) {
  Z3950TestTarget target;
  auto online = group(L"Proxied", target);
  HVServices::IWideString* user = nullptr;
  HVServices::IWideString* secret = nullptr;
  // The callback is called directly, without a search and with both slots null. It returns with
  // each slot holding a string whose reference the test must release below.
  EXPECT_TRUE(
      online->OnAuthorizationRequired(2, L"proxy.lumenfold.test:3128", L"Stacks", &user, &secret));
  EXPECT_EQ(online->authorization,
            (std::vector<std::wstring>{L"2", L"proxy.lumenfold.test:3128", L"Stacks"}));
  ASSERT_TRUE(user && secret);
  EXPECT_STREQ(user->c_str(), L"ada.quill");
  EXPECT_STREQ(secret->c_str(), L"s3cret");
  user->Release();
  secret->Release();

  online->authorization.clear();
  EXPECT_FALSE(
      online->OnAuthorizationRequired(1, L"catalogue.lumenfold.test", nullptr, nullptr, nullptr));
  EXPECT_TRUE(online->authorization.empty());
}

TEST(COnlineSearchMgr, TheRawLogIsCutAtTheFirstCarriageReturnPastTheLimit) {
  // The text is 10 characters over the 30000 that are kept. With a return at index 50 the cut goes
  // just past it, dropping 51 characters and leaving 29959; with no return at all exactly 30000
  // remain.
  std::wstring log(30010, L'x');
  log[50] = L'\r';
  std::wstring cut = log;
  COnlineSearchMgr::ShortenRawLog(cut);
  EXPECT_EQ(cut, log.substr(51));
  std::wstring noReturn(30010, L'y');
  COnlineSearchMgr::ShortenRawLog(noReturn);
  EXPECT_EQ(noReturn.size(), 30000u);
}

}  // namespace
