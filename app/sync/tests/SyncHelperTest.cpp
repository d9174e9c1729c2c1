// The blocking account calls against the test service: each call waits for its reply,
// failures and cancels come back as codes, and the sign-in and sign-up dialogs are asked
// for through the bag's controller, whose answers the tests script.
#include "app/sync/Sync/SyncHelper.h"

#include <functional>
#include <string>
#include <vector>

#include "HVServices/IProgress.h"
#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/sync/COZWParams.h"
#include "app/sync/tests/SyncClientFixture.h"
#include "app/testsupport/core/StubController.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/MemoryKeychain.h"

namespace {

using Kind = SyncTestService::ScriptedFault::Kind;
namespace SyncHelper = Refloom::SyncHelper;

// Flattens the journal into one list of function names, in journal order and then in the order
// within an entry. An entry that carries several functions adds several names, so a test can
// compare the whole traffic with one vector.
std::vector<std::string> helperCallsOf(const std::vector<SyncTestService::JournalEntry>& journal) {
  std::vector<std::string> names;
  for (const auto& entry : journal)
    for (const std::string& name : entry.functions)
      names.push_back(name);
  return names;
}

// The controller of the bag: it answers the account dialogs as the test scripts them and
// keeps the errors it was asked to show.
class AccountWindow : public apptest::StubController<> {
 public:
  // The dialog's parameters as they stood when it was asked for, copied before the script changes
  // them. In a second round they show what the first one left behind.
  struct Shown {
    std::int64_t dialog = 0;
    std::wstring userName;
    std::wstring password;
  };
  // Fills the parameters as the user would and answers; called with the dialog id.
  std::function<std::int64_t(std::int64_t, COZWParams&)> answer;
  // These three lists grow over the whole test. A test that runs several cases in one body has to
  // clear those it compares.
  std::vector<Shown> dialogs;
  std::vector<std::int64_t> errors;
  std::vector<std::wstring> errorTexts;

  // The code is compared before the parameters are unpacked, so a list is only read as the message
  // it belongs to. An error is noted and answered with 1, a dialog gets the scripted answer, and
  // any other message gets 0.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool) override {
    if (auto error = code == Controller::DisplaySyncErrorMsg::kCode
                         ? Controller::DisplaySyncErrorMsg::Unpack(params)
                         : std::nullopt) {
      errors.push_back(error->code);
      std::wstring text;
      // Details are optional. Without them the text stays empty but is still pushed, so errors[i]
      // and errorTexts[i] belong to the same message.
      if (error->details) (void)Transfer::GetString(*error->details, Transfer::kMessage, text);
      errorTexts.push_back(text);
      return 1;
    }
    auto dialog = code == Controller::AccountDialogMsg::kCode
                      ? Controller::AccountDialogMsg::Unpack(params)
                      : std::nullopt;
    if (!dialog) return 0;
    // This copy has to come before the answer, because the script writes into the same parameters
    // object.
    dialogs.push_back({dialog->dialog, dialog->params->m_userName, dialog->params->m_password});
    // With no script the dialog gives 0, the same answer the tests use for a user who cancels.
    return answer ? answer(dialog->dialog, *dialog->params) : 0;
  }
};

// An engine progress whose user stops the wait when told to.
class StoppableProgress : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  void BeginProgress(std::int32_t, std::int32_t, const wchar_t* prompt) noexcept override {
    // A null prompt is kept as an empty string, since a wide string can't be built from a null
    // pointer. The entry still counts, which keeps the indexes in prompts equal to the order of
    // the begun progresses.
    prompts.push_back(prompt ? prompt : L"");
  }
  // Not recorded, so prompts lists only the waits that began through BeginProgress.
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  bool EndProgress() noexcept override { return true; }
  // The one method here that can report a stop. The function is asked again on every increment,
  // and false means the user wants out; with no function set the wait goes on until the reply
  // comes.
  bool IncrementProgress() noexcept override { return !stop || !stop(); }
  bool UpdateProgress(std::int32_t) noexcept override { return true; }
  bool CheckProgress() noexcept override { return true; }

  std::function<bool()> stop;
  std::vector<std::wstring> prompts;
};

class SyncHelperTest : public synctest::SyncClientTest {
 protected:
  void SetUp() override {
    // The bag keeps a void pointer, which carries no type. The window is therefore turned into its
    // base controller before the cast, so that whoever reads the value back as that base gets the
    // right address.
    bag->SetInfo(Transfer::kProxy, static_cast<void*>(window.AsBaseController()));
    Store(L"", L"");
  }
  // The stored account lives in static preferences that outlast the fixture. Emptying it here and
  // in SetUp keeps one test's account from signing in the next test.
  void TearDown() override { Store(L"", L""); }

  static void Store(const wchar_t* userName, const wchar_t* password) {
    Common::Preferences::strSyncUserName = userName;
    Common::Preferences::strSyncPassword = password;
  }
  static std::wstring StoredUser() {
    return static_cast<const wchar_t*>(Common::Preferences::strSyncUserName);
  }
  static std::wstring StoredPassword() {
    return static_cast<const wchar_t*>(Common::Preferences::strSyncPassword);
  }
  // Turns a thrown Transfer::error into a return value that can be compared, with errNone for a
  // call that returns normally. An exception of another type is not caught here and fails the
  // test.
  Transfer::error Thrown(const std::function<void()>& call) {
    try {
      call();
    } catch (Transfer::error code) {
      return code;
    }
    return Transfer::errNone;
  }

  // Declared before the window and the progress, so it is installed before they are built and
  // removed after they are gone. It is also still in place when TearDown empties the stored
  // account.
  pf::test::MemoryKeychain::Installed keychain;
  AccountWindow window;
  // One object serves all calls of a test, so its prompts add up over them, and a stop function
  // stays active until the test takes it away.
  Ovalith::CBasePtr<StoppableProgress> progress{new StoppableProgress};
};

// Runs the calls one after another on the same bag. Each assertion can follow its call directly
// because the call returns only after the reply has been put in the bag.
TEST_F(SyncHelperTest, EachCallWaitsForItsReplyAndTheSharingCallsSignInWithTheStoredAccount) {
  Store(L"quill@example.org", L"tidewater-42");
  SyncHelper::do_authorize(bag.get(), progress.get());
  SyncHelper::get_account_info(bag.get(), progress.get());
  EXPECT_EQ(Text(Transfer::kUID), L"u-1001");
  SyncHelper::get_sync_state(bag.get(), progress.get());
  SyncHelper::get_current_usage(bag.get(), progress.get());
  EXPECT_EQ(Text(Transfer::kReferenceCount), L"0");
  // The bag gets only the address of each container, so the container must live until the call
  // that uses it has returned. The same holds for the invitees and the users below.
  OZWebSync::SharedLibraryMap libraries;
  bag->SetInfo(Transfer::kSharedLibraryMap, static_cast<void*>(&libraries));
  SyncHelper::list_shared_libraries(bag.get(), progress.get());
  std::vector<std::wstring> invitees{L"ivo@example.org"};
  bag->SetInfo(Transfer::kInviteList, static_cast<void*>(&invitees));
  bag->SetInfo(Transfer::kInviteMessage, L"Join");
  // The explicit 64-bit type picks the integer overload. A plain 0 is also a null pointer
  // constant, and SetInfo takes pointers too.
  bag->SetInfo(Transfer::kReadOnly, std::int64_t{0});
  SyncHelper::invite_members(bag.get());
  OZWebSync::SharedUserList users;
  bag->SetInfo(Transfer::kSharedUserList, static_cast<void*>(&users));
  // The journal below shows a UserStore.getAccountInfo between the invitation and the library
  // details, although the test asks for the account only once, near the top. It is a request the
  // sharing calls make on their own.
  SyncHelper::get_library_details(bag.get());
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].email, L"ivo@example.org");
  // One sign-in: the token is kept by the later calls.
  EXPECT_EQ(
      helperCallsOf(service.Journal()),
      (std::vector<std::string>{"UserStore.authenticate", "UserStore.getAccountInfo",
                                "ReferenceStore.getSyncState", "ReferenceStore.getCurrentUsage",
                                "SharedLibrary.listSharedLibraries", "SharedLibrary.inviteMembers",
                                "UserStore.getAccountInfo", "SharedLibrary.getLibraryDetails"}));
  EXPECT_EQ(progress->prompts.front(), L"Authorizing...");
  // Index 1 holds because do_authorize begins exactly one recorded progress before
  // get_account_info begins its own.
  EXPECT_EQ(progress->prompts[1], L"Retrieving Account Information...");
  EXPECT_TRUE(window.errors.empty());
}

// Takes the ways a call can end badly in turn, all on one bag: an error from the service, a stop
// by the user, a missing input and a refused account. Each has to surface as a thrown code.
TEST_F(SyncHelperTest, FailuresCancelsAndCallsThatCannotStartComeBackAsCodes) {
  Store(L"quill@example.org", L"tidewater-42");
  SyncHelper::authenticate(bag.get(), progress.get());
  // The fault names its function, so the sign-in above is untouched and the next getSyncState
  // fails. The caller sees the general errSync, while the service's own words are left in the bag
  // under kMessage.
  service.Script({Kind::errorInFunction, "ReferenceStore.getSyncState", "Quota backend down",
                  "Server.Internal"});
  EXPECT_EQ(Thrown([&] { SyncHelper::get_sync_state(bag.get(), progress.get()); }),
            Transfer::errSync);
  EXPECT_EQ(Text(Transfer::kMessage).find(L"Quota backend down") != std::wstring::npos, true);

  // The user stops a call the service holds back: 18, once the call has ended.
  service.Script({Kind::hold, "UserStore.getAccountInfo"});
  // The stop turns true only once the service is holding a request. The cancel therefore hits a
  // call that is already under way, and not one that has yet to be sent.
  progress->stop = [&] { return service.Held() == 1; };
  EXPECT_EQ(Thrown([&] { SyncHelper::get_account_info(bag.get(), progress.get()); }),
            Transfer::errCancelled);
  // Both steps are needed before the next call: the stop function would otherwise be asked again
  // during that wait, and the held reply has to be let go.
  progress->stop = nullptr;
  service.Release();

  // Without its container the call starts nothing, and the wait does not hang.
  EXPECT_EQ(Thrown([&] { SyncHelper::list_shared_libraries(bag.get(), progress.get()); }),
            Transfer::errBadValue);
  // A refused stored account.
  Store(L"quill@example.org", L"not-the-password");
  // The bag still holds the token from the first sign-in, and with it the changed password would
  // not matter. Dropping the token makes invite_members sign in with the stored account, which the
  // service refuses.
  SyncHelper::logout_auth_token(bag.get());
  EXPECT_EQ(Thrown([&] { SyncHelper::invite_members(bag.get()); }), Transfer::errSync);
}

// Round one types tidewater-41, which is refused: the error is shown and the dialog opens again.
// Round two types tidewater-42, which is accepted, and only then is the account fetched. The
// journal thus has two sign-ins and one getAccountInfo.
TEST_F(SyncHelperTest, TheSignInDialogComesBackAfterRefusedCredentialsWithWhatTheUserTyped) {
  int round = 0;
  window.answer = [&](std::int64_t dialog, COZWParams& params) -> std::int64_t {
    EXPECT_EQ(dialog, Controller::DialogId::kSyncActivation);
    params.SetUsername(L"quill@example.org");
    params.SetPassword(++round == 1 ? L"tidewater-41" : L"tidewater-42");
    // Confirming is not enough. An answer of 1 with this flag left false activates nothing, as the
    // outcomes test shows.
    params.m_valid = true;
    return 1;
  };
  EXPECT_TRUE(SyncHelper::do_authenticate(bag.get(), progress.get()));
  ASSERT_EQ(window.dialogs.size(), 2u);
  // The second dialog opens with the password typed in the first, because the parameters are
  // carried over between rounds. It is tidewater-41 and not tidewater-42, since the window copies
  // them before the script runs.
  EXPECT_EQ(window.dialogs[1].password, L"tidewater-41");
  EXPECT_EQ(window.errors, (std::vector<std::int64_t>{Transfer::errSync}));
  EXPECT_NE(window.errorTexts[0].find(L"not right"), std::wstring::npos);
  EXPECT_EQ(StoredUser(), L"quill@example.org");
  // The password of the accepted round is the one stored; the refused one leaves no trace in the
  // preferences.
  EXPECT_EQ(StoredPassword(), L"tidewater-42");
  EXPECT_EQ(helperCallsOf(service.Journal()),
            (std::vector<std::string>{"UserStore.authenticate", "UserStore.authenticate",
                                      "UserStore.getAccountInfo"}));
  // Now configured: no dialog, the token is kept.
  EXPECT_TRUE(SyncHelper::do_authenticate(bag.get(), progress.get()));
  EXPECT_EQ(window.dialogs.size(), 2u);
}

// Each row is one answer to the sign-in dialog that must end without an activation. For example,
// the cancelled row types a good password but answers 0, so the result is false, the user name is
// kept and the stored password stays empty.
TEST_F(SyncHelperTest, TheSignInDialogsOutcomes) {
  struct Case {
    const char* name;
    // The dialog's answer and what it leaves in the parameters.
    std::int64_t confirmed;
    // Copied into m_valid, independently of the answer, so a row can confirm the dialog and still
    // leave the account unchecked.
    bool valid;
    const wchar_t* password;
    bool result;
    // The errors the window must have shown. The row that expects errConnect also has the
    // connection dropped.
    std::vector<std::int64_t> errors;
    std::vector<std::string> calls;
    const wchar_t* storedPassword;
  };
  const Case cases[] = {
      {"cancelled", 0, true, L"tidewater-42", false, {}, {}, L""},
      // Confirmed without checked credentials: nothing stored, nothing activated.
      {"confirmed without an account checked", 1, false, L"unchecked-7", false, {}, {}, L""},
      {"the service is down", 1, true, L"tidewater-42", false, {Transfer::errConnect}, {}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so the stored account, the window's lists and the token are put
    // back first. A token left over from an earlier step could stand in for the sign-in under
    // test.
    Store(L"", L"");
    window.dialogs.clear();
    window.errors.clear();
    service.ClearJournal();
    SyncHelper::logout_auth_token(bag.get());
    if (c.errors == std::vector<std::int64_t>{Transfer::errConnect})
      service.Script({Kind::drop, "UserStore.authenticate"});
    window.answer = [&](std::int64_t, COZWParams& params) -> std::int64_t {
      params.SetUsername(L"quill@example.org");
      params.SetPassword(c.password);
      params.m_valid = c.valid;
      return c.confirmed;
    };
    EXPECT_EQ(SyncHelper::do_sync_activation(true, bag.get(), progress.get()), c.result);
    // One dialog in every row: a lost connection ends the activation after its error is shown,
    // whereas refused credentials bring the dialog back.
    EXPECT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.errors, c.errors);
    // The user name is kept whatever the outcome; the password only for an activation.
    EXPECT_EQ(StoredUser(), L"quill@example.org");
    EXPECT_EQ(StoredPassword(), c.storedPassword);
  }
}

// The sign-in dialog is confirmed with a correct password for a user the service knows but has not
// registered. That leads on to the sign-up dialog, and once the account is registered the
// activation finishes with its uid in the bag.
TEST_F(SyncHelperTest, AnUnregisteredAccountIsOfferedTheSignUpDialog) {
  service.WithAccount([](SyncTestService::SyncTestAccount& account) {
    account.AddUser("fen@example.org", "reed-bed-3", "u-2002", "Fen Alder").registered = false;
  });
  std::vector<std::int64_t> asked;
  window.answer = [&](std::int64_t dialog, COZWParams& params) -> std::int64_t {
    asked.push_back(dialog);
    // The registration happens while the sign-up dialog is being answered, so the service already
    // knows the account as registered when the dialog returns. Doing it earlier would let the
    // first sign-in succeed, and no sign-up would be offered.
    if (dialog == Controller::DialogId::kSyncActivationSignup) {
      // The sign-up page registers the account and hands it back.
      service.WithAccount([](SyncTestService::SyncTestAccount& account) {
        account.FindUser("fen@example.org")->registered = true;
      });
    }
    params.SetUsername(L"fen@example.org");
    params.SetPassword(L"reed-bed-3");
    params.m_valid = true;
    return 1;
  };
  EXPECT_TRUE(SyncHelper::do_sync_activation(false, bag.get(), progress.get()));
  EXPECT_EQ(asked, (std::vector<std::int64_t>{Controller::DialogId::kSyncActivation,
                                              Controller::DialogId::kSyncActivationSignup}));
  // Being unregistered counts as a step on the way and is not shown as an error.
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(StoredPassword(), L"reed-bed-3");
  EXPECT_EQ(Text(Transfer::kUID), L"u-2002");

  // A sign-up the user cancels forgets the bag's token and gives false.
  window.answer = [](std::int64_t, COZWParams&) -> std::int64_t { return 0; };
  // This runs on the bag the activation above has signed in, so the empty token afterwards is the
  // work of the cancelled sign-up.
  EXPECT_FALSE(SyncHelper::do_activation_signup(false, bag.get(), progress.get()));
  EXPECT_EQ(Text(Transfer::kAuthToken), L"");
}

TEST_F(SyncHelperTest, WithoutAControllerNoDialogIsShownAndNoErrorReachesAnyone) {
  // The cast picks the overload for void pointers and replaces the window that SetUp put in the
  // bag.
  bag->SetInfo(Transfer::kProxy, static_cast<void*>(nullptr));
  EXPECT_FALSE(SyncHelper::do_sync_activation(false, bag.get(), progress.get()));
  // The first call had no stored account and could not ask for one. Now there is one that the
  // service refuses, so this path has an error to report and nobody to report it to.
  Store(L"quill@example.org", L"not-the-password");
  EXPECT_FALSE(SyncHelper::attempt_account_upgrade(false, bag.get(), progress.get()));
  // The window is still alive and would have recorded a message, so the empty lists show that none
  // was sent to it.
  EXPECT_TRUE(window.dialogs.empty());
  EXPECT_TRUE(window.errors.empty());
}

}  // namespace
