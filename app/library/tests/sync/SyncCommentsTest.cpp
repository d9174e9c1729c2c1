// Comments of references on the wire (SyncComments): a comment sent once the service knows its
// reference, its change sent after it, and nothing left to send then.
#include "app/library/controllers/sync/SyncComments.h"

#include "app/core/Records/OZRecordCommentsHelper.h"
#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;

class SyncCommentsTest : public SyncControllerTest {};

TEST_F(SyncCommentsTest, ACommentGoesUpThenItsChangeThenNothing) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  (void)Run(a);
  OZRecordComment made;
  made.Set(0, 1700000000, 1700000000, nullptr, nullptr, CStyledString(L"Low tide at six"));
  std::uint64_t number = 0;
  ASSERT_EQ(OZRecordCommentsHelper(a.db.get(), kelp.c_str()).AddComment(made, number), 0);
  ASSERT_GT(a.sync->Sender().CountLocalChanges(true), 0);

  SyncComments& comments = a.sync->Comments();
  service.ClearJournal();
  ASSERT_TRUE(Step(a, [&] { return comments.SendChanges(); }));
  std::uint64_t recnum = 0;
  ASSERT_TRUE(a.sync->Library().RecordNumber(kelp, recnum));
  SyncLibrary::CursorPtr cursor;
  SyncLibrary::ItemPtr item;
  std::string guid;
  ASSERT_TRUE(
      a.sync->Library().ItemsOf(Sync::kItemComment, recnum, std::to_wstring(number), cursor));
  ASSERT_TRUE(SyncLibrary::First(cursor, item));
  ASSERT_TRUE(SyncLibrary::Guid(item, guid));
  EXPECT_FALSE(SyncLibrary::IsChanged(item));
  const std::uint64_t first = SyncLibrary::Usn(item);
  EXPECT_GT(first, 0u);
  EXPECT_FALSE(comments.SendChanges());

  const CStyledString edited(L"Low tide at seven");
  ASSERT_EQ(OZRecordCommentsHelper(a.db.get(), kelp.c_str())
                .UpdateComment(number, nullptr, nullptr, nullptr, nullptr, &edited),
            0);
  ASSERT_GT(a.sync->Sender().CountLocalChanges(true), 0);
  ASSERT_TRUE(Step(a, [&] { return comments.SendChanges(); }));
  EXPECT_EQ(Functions(), (Calls{"ReferenceStore.createComments", "ReferenceStore.updateComments"}));
  ASSERT_TRUE(a.sync->Library().GuidExists(guid, &item));
  EXPECT_GT(SyncLibrary::Usn(item), first);
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    const auto& stored = account.LibraryOf(libraryId).comments;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->second.text, "Low tide at seven");
  });
  // A comment the server deleted goes here too; one this library does not track is no
  // comment of its own.
  CGetRecordData unknown;
  unknown.SetGuid("comment-unknown");
  EXPECT_FALSE(comments.Expunge(unknown));
}

}  // namespace
