// The retraction lookup of a library window against a real library: an account's
// service stand-in answers the status and the lookups as the service's own readers
// leave them in the details, and the engine records what was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/library/controllers/CRetractionController.h"
#include "app/library/controllers/LibrarySyncServices.h"
#include "app/library/tests/LibraryControllerTestSupport.h"
#include "foundation/Common/Preferences.h"
#include "pf/Dispatch.h"
#include "pf/TextConversion.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedPreferences.h"

namespace {

using namespace libtest;
using HVServices::Fields;
using Step = CRetractionController::Task::Code;
namespace RW = Transfer::RetractionWatch;

// Answers like the service: the status puts the mark in the details, each lookup takes
// up to `batch` identifiers off the ends of the vectors (DOIs first) and appends the
// notices it knows of. Handlers run later on the main queue.
class RetractionService : public LibrarySyncServices {
 public:
  std::wstring mark = L"7";
  std::size_t batch = 2;
  std::map<std::wstring, std::string> retractedDois;  // DOI → reason
  bool failStatus = false;
  std::vector<std::vector<std::wstring>> lookups;
  std::vector<std::wstring> users;
  int statusCalls = 0, cancels = 0;
  bool holdStatus = false;  // the status call stays in flight until cancelled
  std::function<void(std::int32_t)> held;

  void retraction_status_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                               std::function<void()> onDone,
                               std::function<void(std::int32_t)> onError) override {
    ++statusCalls;
    std::wstring user;
    (void)Transfer::GetString(*details, Transfer::kUser, user);
    users.push_back(user);
    if (holdStatus) {
      held = onError;
      return;
    }
    pf::dispatch::main().async([=, this] {
      if (failStatus) return onError(5);
      (void)details->SetInfo(RW::kHighUSN, mark.c_str());
      onDone();
    });
  }
  void retraction_lookup_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                               std::function<void()> onDone,
                               std::function<void(std::int32_t)>) override {
    void *dois = nullptr, *pmids = nullptr, *out = nullptr;
    (void)details->GetInfo(RW::kDOIs, &dois);
    (void)details->GetInfo(RW::kPMIDs, &pmids);
    (void)details->GetInfo(RW::kRetractions, &out);
    std::vector<std::wstring> sent;
    for (void* from : {dois, pmids}) {
      auto* ids = static_cast<std::vector<std::wstring>*>(from);
      while (ids && !ids->empty() && sent.size() < batch) {
        sent.push_back(ids->back());
        ids->pop_back();
      }
    }
    lookups.push_back(sent);
    auto* notices = static_cast<RW::NoticeList*>(out);
    for (const std::wstring& id : sent) {
      auto found = retractedDois.find(id);
      if (found == retractedDois.end() || !notices) continue;
      notices->push_back({{"id", std::to_string(100 + notices->size())},
                          {"originalPaperDoi", pf::wideToUtf8Replacing(id)},
                          {"reason", found->second + "\r"},
                          {"urls", "https://notices.example.org/" + pf::wideToUtf8Replacing(id)}});
    }
    pf::dispatch::main().async(onDone);
  }
  void cancel_all_calls() override {
    ++cancels;
    if (held) pf::dispatch::main().async([h = std::exchange(held, nullptr)] { h(18); });
  }
};

class RetractionControllerTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibrarySyncServices::Install(&service);
    LibraryFixture::SetUp();
    if (HasFatalFailure()) return;
    retraction = controller->FindSubController<CRetractionController>();
    ASSERT_NE(retraction, nullptr);
    // The automatic group set's side of the bus: the lists posted to it.
    autoGroups =
        std::make_unique<TMacGeneralControllerImp<apptest::StubController<>>>(window.get());
    autoGroups->Listen(Controller::BusMsg::kPostToAutoGroups);
    autoGroups->onMessage = [this](std::int64_t code, ParameterVector* p) -> std::int64_t {
      if (code == Controller::BusMsg::kPostToAutoGroups && p && p->size() >= 3 && (*p)[0] == 2 &&
          (*p)[1] == 62)
        posted.push_back(Controller::Wire::Pointer<HVServices::IRecordList>((*p)[2])->GetCount());
      return 0;
    };
  }
  void TearDown() override {
    autoGroups.reset();
    LibraryFixture::TearDown();
    LibrarySyncServices::Install(nullptr);
    Common::Preferences::strSyncUserName = L"";
    Common::Preferences::strSyncPassword = L"";
  }
  void SignIn() {
    Common::Preferences::strSyncUserName = L"reader@example.org";
    Common::Preferences::strSyncPassword = L"kelp-forest";
  }
  // Idle turns and queued completions until the lookup rests.
  void Settle() {
    for (int i = 0; i < 200 && !(retraction->IsIdle() && retraction->PendingSteps().empty()); ++i) {
      runtime.driver().runDue();
      (void)CIdleTaskManager::Instance().DoIdleTasks();
    }
    EXPECT_TRUE(retraction->IsIdle());
  }
  std::int64_t Retracted() {
    ListPtr list;
    EXPECT_EQ(::GetDatabaseExtension()->GetRetractionRecords(
                  db.get(), Refloom::IDatabaseExtension::kRetractionRetracted, list.Out(), 0),
              0);
    return list ? list->GetCount() : -1;
  }

  // A preference store of its own: tests share one home.
  pf::test::ScopedPreferences prefs{dir.path() / "prefs"};
  pf::test::MemoryKeychain::Installed keychain;
  RetractionService service;
  CRetractionController* retraction = nullptr;
  std::unique_ptr<TMacGeneralControllerImp<apptest::StubController<>>> autoGroups;
  std::vector<std::int64_t> posted;
};

TEST_F(RetractionControllerTest, ACheckLooksUpInBatchesRecordsTheNoticesAndFillsTheGroup) {
  for (const wchar_t* doi : {L"10.1/a", L"10.1/b", L"10.1/c"})
    Add({{Fields::kDoi, doi}});
  Add({{Fields::kAccessionNumber, L"555"}, {Fields::kDatabaseProvider, L"PubMed"}});
  Add({{Fields::kTitle, L"No identifier"}});
  service.retractedDois = {{L"10.1/b", "Falsified data"}};
  SignIn();
  Broadcast(Controller::BusMsg::kLibraryOpened);
  Settle();

  EXPECT_EQ(service.users, (std::vector<std::wstring>{L"reader@example.org"}));
  // Three DOIs and one PubMed id, two per call: DOIs from the end first.
  EXPECT_EQ(service.lookups,
            (std::vector<std::vector<std::wstring>>{{L"10.1/c", L"10.1/b"}, {L"10.1/a", L"555"}}));
  EXPECT_EQ(Retracted(), 1);
  EXPECT_EQ(retraction->HighUsn(), 7);
  // Refreshed when the library opened (empty) and again after the check.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{0, 1}));

  // A later check with the same mark asks only about what was not checked yet.
  service.lookups.clear();
  const std::string added = Add({{Fields::kDoi, L"10.1/d"}});
  Settle();
  EXPECT_EQ(service.lookups, (std::vector<std::vector<std::wstring>>{{L"10.1/d"}}));
  // A title edit asks nothing; an edit of the DOI asks again.
  service.lookups.clear();
  {
    OZRecord r;
    LoadXML(db.get(), added.c_str(), r);
    r.SetField(Fields::kTitle, CStyledString(L"Retitled"));
    StoreXML(db.get(), added.c_str(), r, false);
  }
  Settle();
  EXPECT_TRUE(service.lookups.empty());
  // A new mark from the service looks up every identified reference again.
  service.mark = L"9";
  ParameterVector none;
  Broadcast(Controller::BusMsg::kSyncFinished, &none);
  Settle();
  std::size_t sent = 0;
  for (const auto& call : service.lookups)
    sent += call.size();
  EXPECT_EQ(sent, 5u);
  EXPECT_EQ(retraction->HighUsn(), 9);

  // The mark reaches the library when the window closes.
  Broadcast(Controller::BusMsg::kLibraryClosing);
  std::string stored;
  Ovalith::CBasePtr<HVServices::IString> value;
  ASSERT_EQ(::GetDatabaseExtension()->GetDatabaseProperty(
                db.get(), CRetractionController::kPropRetractionHighUSN, value.Out()),
            0);
  EXPECT_STREQ(value->c_str(), "9");
}

TEST_F(RetractionControllerTest, WithoutAnAccountOnlyTheGroupIsRefreshed) {
  Add({{Fields::kDoi, L"10.1/a"}});
  // Without an account a new reference asks for nothing.
  EXPECT_TRUE(retraction->PendingSteps().empty());
  retraction->Menu(Controller::MenuId::kUnnamed1634, true);
  Settle();
  EXPECT_EQ(service.statusCalls, 0);
  EXPECT_EQ(posted, (std::vector<std::int64_t>{0}));
}

TEST_F(RetractionControllerTest, AFailedCallEndsTheCheckQuietlyAndRequestsDuringOneQueueOneMore) {
  SignIn();
  Add({{Fields::kDoi, L"10.1/a"}});
  Settle();  // the reference's creation asked for a check
  ASSERT_EQ(service.statusCalls, 1);
  service.failStatus = true;
  service.lookups.clear();
  retraction->Menu(Controller::MenuId::kUnnamed1634, true);
  retraction->Menu(Controller::MenuId::kUnnamed1634, true);
  EXPECT_EQ(retraction->PendingSteps(), (std::vector<Step>{Step::kRetractionTaskStart}));
  (void)CIdleTaskManager::Instance().DoIdleTasks();  // Start → Status
  (void)CIdleTaskManager::Instance().DoIdleTasks();  // the status call goes out
  retraction->Menu(Controller::MenuId::kUnnamed1634, true);
  retraction->Menu(Controller::MenuId::kUnnamed1634, true);
  EXPECT_EQ(retraction->PendingSteps(), (std::vector<Step>{Step::kRetractionTaskStart}));
  Settle();
  // The error emptied the queue, the queued Start went with it; nothing was shown.
  EXPECT_EQ(service.statusCalls, 2);
  EXPECT_TRUE(service.lookups.empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(RetractionControllerTest, ClosingCancelsACallInFlightAndWaitsForItsEnd) {
  SignIn();
  service.holdStatus = true;
  Add({{Fields::kDoi, L"10.1/a"}});
  for (int i = 0; i < 5 && service.statusCalls == 0; ++i)
    (void)CIdleTaskManager::Instance().DoIdleTasks();
  ASSERT_EQ(service.statusCalls, 1);
  ASSERT_FALSE(retraction->IsIdle());
  Broadcast(Controller::BusMsg::kLibraryClosing);
  EXPECT_EQ(service.cancels, 1);
  EXPECT_TRUE(retraction->IsIdle());
  EXPECT_EQ(Retracted(), 0);
}

}  // namespace
