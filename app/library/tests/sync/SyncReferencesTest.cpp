// The server's references in the library (SyncReferences): written, put into and taken out of
// the trash, and deleted here when the server deleted them.
#include "app/library/controllers/sync/SyncReferences.h"

#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"

namespace {

using namespace synclib;
using HVServices::Fields;
using Sync = Refloom::IDatabaseSync;

class SyncReferencesTest : public SyncControllerTest {};

TEST_F(SyncReferencesTest, AServerReferenceIsWrittenTrashedRestoredAndDeletedHere) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  (void)Run(a);
  SyncLibrary& library = a.sync->Library();
  std::uint64_t recnum = 0;
  std::string guid;
  ASSERT_TRUE(library.RecordNumber(kelp, recnum));
  ASSERT_TRUE(library.GuidOfRecnum(recnum, guid));

  // The server's version: this reference with another title and a higher USN.
  CGetRecordData item;
  ASSERT_TRUE(a.sync->Sender().WireReference(kelp, Sync::kActionAll, item));
  item.SetType(kChunkReference);
  item.SetGuid(guid);
  item.SetUpdateSequenceNum("50");
  item.SetField(Fields::kTitle, L"Kelp forests of the north");
  SyncReferences& references = a.sync->References();
  ASSERT_TRUE(references.Write(item, true));
  EXPECT_EQ(a.Field(kelp, Fields::kTitle), L"Kelp forests of the north");
  SyncLibrary::ItemPtr tracked;
  ASSERT_TRUE(library.GuidExists(guid, &tracked));
  EXPECT_EQ(SyncLibrary::Usn(tracked), 50u);

  ASSERT_TRUE(references.Delete(item));
  EXPECT_TRUE(a.Titles().empty());
  ASSERT_TRUE(references.Restore(item));
  EXPECT_EQ(a.Titles(), std::vector<std::wstring>{L"Kelp forests of the north"});
  // An item the server has deleted stays where it is.
  item.SetDeleted("1");
  EXPECT_FALSE(references.Restore(item));

  // Deleted on the server: the reference and its tracking go.
  CGetRecordData gone;
  gone.SetType(kChunkExpungedReferences);
  gone.SetGuids(guid);
  ASSERT_TRUE(references.ExpungeDeleted(gone));
  EXPECT_TRUE(a.Titles().empty());
  EXPECT_FALSE(library.GuidExists(guid));
}

TEST_F(SyncReferencesTest, AReferenceWithFilesOnTheServerWaitsForThemAtTheFrontOfTheQueue) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  SyncSession& session = a.sync->Session();
  CGetRecordData item;
  item.SetType(kChunkReference);
  item.SetFileInfo("file-guid", CSyncChunk::FileItem());
  session.steps = {SyncSession::kStepApplyReferences};
  ASSERT_TRUE(a.sync->References().ResourcesPending(item, kelp));
  EXPECT_EQ(session.steps.front(), SyncSession::kStepFetchResources);
  ASSERT_EQ(session.chunks.size(), 1u);
  session.steps.clear();
  session.chunks.clear();
}

}  // namespace
