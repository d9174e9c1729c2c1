// Sharing a synced library or one of its groups: what each request of the share dialog
// hands the account, and how a failed account call ends.
#include <gtest/gtest.h>

#include <optional>

#include "app/library/controllers/LibrarySyncServices.h"
#include "app/library/tests/LibraryControllerTestSupport.h"

namespace {

using namespace libtest;

// What the account was asked, with the values the details held at that moment.
class RecordingAccount : public LibrarySyncServices {
 public:
  struct Call {
    std::string name;
    std::string guid;
    std::wstring email, token;
    std::optional<std::int64_t> readOnly;
    std::vector<std::wstring> invitees;
  };
  std::vector<Call> calls;
  std::optional<std::int32_t> failWith;

  void invite_members(Transfer::ITransferDetails* d) override { record("invite_members", d); }
  void share_group(Transfer::ITransferDetails* d) override { record("share_group", d); }
  void get_library_details(Transfer::ITransferDetails* d) override {
    record("get_library_details", d);
    d->SetInfo(Transfer::kMaxSeats, std::int64_t{5});
  }
  void get_shared_group_details(Transfer::ITransferDetails* d) override {
    record("get_shared_group_details", d);
  }
  void reinvite_member(Transfer::ITransferDetails* d) override { record("reinvite_member", d); }
  void revoke_member(Transfer::ITransferDetails* d) override { record("revoke_member", d); }
  void revoke_group_member(Transfer::ITransferDetails* d) override {
    record("revoke_group_member", d);
  }
  void update_permission(Transfer::ITransferDetails* d) override { record("update_permission", d); }
  void update_shared_group_permission(Transfer::ITransferDetails* d) override {
    record("update_shared_group_permission", d);
  }

 private:
  void record(const std::string& name, Transfer::ITransferDetails* d) {
    if (failWith) throw static_cast<Transfer::error>(*failWith);
    Call c;
    c.name = name;
    (void)Transfer::GetString(*d, Transfer::akGroupID, c.guid);
    (void)Transfer::GetString(*d, Transfer::kEmail, c.email);
    (void)Transfer::GetString(*d, Transfer::kToken, c.token);
    std::int64_t flag = 0;
    if (d->GetInfo(Transfer::kReadOnly, flag) == Transfer::errNone) c.readOnly = flag;
    void* list = nullptr;
    if (d->GetInfo(Transfer::kInviteList, &list) == Transfer::errNone && list)
      c.invitees = *static_cast<std::vector<std::wstring>*>(list);
    calls.push_back(c);
  }
};

// The sync controller's side: the GUID of a local group.
class GroupGuids : public TMacGeneralControllerImp<apptest::StubController<>> {
 public:
  explicit GroupGuids(pf::Object* owner) : TMacGeneralControllerImp(owner) {
    Listen(34179);
    onMessage = [](std::int64_t code, ParameterVector* p) -> std::int64_t {
      if (code != 34179 || !p || p->size() < 2) return 0;
      const auto& id = *reinterpret_cast<const std::string*>(p->at(0));
      *reinterpret_cast<std::string*>(p->at(1)) = "guid-" + id;
      return 1;
    };
  }
};

class LibrarySharing : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    guids = std::make_unique<GroupGuids>(window.get());
    LibrarySyncServices::Install(&account);
  }
  void TearDown() override {
    LibrarySyncServices::Install(nullptr);
    guids.reset();
    LibraryFixture::TearDown();
  }
  std::int64_t Ask(std::int64_t code, const std::string& group, SharedLibraryUser* member) {
    ParameterVector p{addr(&group), addr(member)};
    return Broadcast(code, &p);
  }

  RecordingAccount account;
  std::unique_ptr<GroupGuids> guids;
};

TEST_F(LibrarySharing, InvitationsGoToTheLibraryOrToTheGroupWithItsGuid) {
  std::vector<std::wstring> invitees{L"a@example.org", L"b@example.org"};
  std::wstring message = L"Join us";
  const std::string library, group = "7";
  ParameterVector p{addr(&group), addr(&invitees), addr(&message), 1};
  EXPECT_EQ(Broadcast(34088, &p), 1);
  p = {addr(&library), addr(&invitees), addr(&message), 0};
  EXPECT_EQ(Broadcast(34088, &p), 1);
  ASSERT_EQ(account.calls.size(), 2u);
  EXPECT_EQ(account.calls[0].name, "share_group");
  EXPECT_EQ(account.calls[0].guid, "guid-7");
  EXPECT_EQ(account.calls[0].invitees, invitees);
  EXPECT_EQ(account.calls[0].readOnly, 1);
  // The whole library: the group's GUID stays as it was.
  EXPECT_EQ(account.calls[1].name, "invite_members");
  EXPECT_EQ(account.calls[1].guid, "guid-7");
  EXPECT_EQ(account.calls[1].readOnly, 0);
  // Without invitees or a message nothing is asked.
  p = {addr(&library), 0, addr(&message), 0};
  EXPECT_EQ(Broadcast(34088, &p), 0);
  EXPECT_EQ(account.calls.size(), 2u);
}

TEST_F(LibrarySharing, MemberRequestsTable) {
  SharedLibraryUser accepted{true, true, L"acc@example.org", L"tok-acc"};
  SharedLibraryUser pending{false, false, L"pend@example.org", L"tok-pend"};
  struct Row {
    std::int64_t code;
    std::string group;
    SharedLibraryUser* member;
    std::string call;
    std::optional<std::wstring> email;  // unchecked when the request sets none
    std::wstring token;
    std::optional<std::int64_t> readOnly;
    std::vector<std::wstring> invitees;
  };
  const std::vector<Row> rows = {
      // Re-inviting into a group shares the group again with just that e-mail.
      {34090, "3", &pending, "share_group", {}, L"", {}, {L"pend@example.org"}},
      {34090, "", &pending, "reinvite_member", L"pend@example.org", L"", {}, {}},
      {34091, "3", &accepted, "revoke_group_member", L"acc@example.org", L"", {}, {}},
      {34091, "", &accepted, "revoke_member", {}, L"tok-acc", {}, {}},
      // Switching the permission: an accepted member goes with an empty e-mail.
      {34095, "", &accepted, "update_permission", L"", L"tok-acc", 0, {}},
      {34095,
       "3",
       &pending,
       "update_shared_group_permission",
       L"pend@example.org",
       L"tok-pend",
       1,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + row.call);
    account.calls.clear();
    alerts.clear();
    (void)Ask(row.code, row.group, row.member);
    ASSERT_EQ(account.calls.size(), 1u);
    const auto& c = account.calls[0];
    EXPECT_EQ(c.name, row.call);
    if (!row.group.empty()) {
      EXPECT_EQ(c.guid, "guid-" + row.group);
    }
    if (row.email) {
      EXPECT_EQ(c.email, *row.email);
    }
    if (!row.token.empty()) {
      EXPECT_EQ(c.token, row.token);
    }
    if (row.readOnly) {
      EXPECT_EQ(c.readOnly, row.readOnly);
    }
    EXPECT_EQ(c.invitees, row.invitees);
    // A re-invitation says that it was sent.
    EXPECT_EQ(alerts.size(), row.code == 34090 ? 1u : 0u);
  }
  // Without a member nothing is asked.
  account.calls.clear();
  for (std::int64_t code : {34090, 34091, 34095})
    EXPECT_EQ(Ask(code, "", nullptr), 0) << code;
  EXPECT_TRUE(account.calls.empty());
}

TEST_F(LibrarySharing, DetailsAppendTheSeatsAndAFailedCallIsShownAndAnswersFalse) {
  std::vector<SharedLibraryUser> members;
  const std::string library;
  ParameterVector p{addr(&library), addr(&members)};
  EXPECT_EQ(Broadcast(34089, &p), 1);
  // The seats come last, after the sender the broadcast added.
  EXPECT_EQ(p.back(), 5);
  ASSERT_EQ(account.calls.size(), 1u);
  EXPECT_EQ(account.calls[0].name, "get_library_details");

  account.failWith = 12;
  SharedLibraryUser member{true, false, L"m@example.org", L"t"};
  for (std::int64_t code : {34091, 34095}) {
    alerts.clear();
    EXPECT_EQ(Ask(code, "", &member), 0) << code;
    EXPECT_EQ(alerts.size(), 1u) << code;
  }
  // Cancelled by the user: nothing is said.
  account.failWith = 18;
  alerts.clear();
  EXPECT_EQ(Ask(34091, "", &member), 0);
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
