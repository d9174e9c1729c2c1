// The reply readers on fixture replies.
#include <gtest/gtest.h>

#include <stdsoap2.h>

#include <string>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IDbSyncActivity.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncConnection.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/test/TestRuntime.h"

namespace {

using Bag = Ovalith::CBasePtr<Transfer::ITransferDetails>;

// A reply parsed on a connection of its own, which keeps its data.
class Reply {
 public:
  explicit Reply(const std::string& functions) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response src=\"fixture\">" + functions +
        "</response>";
    result = OZWebSync::ParseReplyText(m_connection.soap, text, reply);
  }
  OZWebSync::response reply;
  int result = 0;

 private:
  OZWebSoapServer<syncSoapBinding> m_connection;
};

std::string fn(const std::string& name, const std::string& body, const std::string& rc = "OK") {
  return "<fn name=\"" + name + "\" rc=\"" + rc + "\">" + body + "</fn>";
}

std::string val(const std::string& name, const std::string& text) {
  return "<val name=\"" + name + "\">" + text + "</val>";
}

class ReplyReadersTest : public ::testing::Test {
 protected:
  std::wstring Text(const wchar_t* key) {
    std::wstring value;
    if (Transfer::GetString(*bag, key, value) != Transfer::errNone) return L"<none>";
    return value;
  }
  std::string Narrow(const char* key) {
    std::string value;
    if (Transfer::GetString(*bag, key, value) != Transfer::errNone) return "<none>";
    return value;
  }

  pf::test::TestRuntime runtime;
  Bag bag{Transfer::ITransferDetailsImp::CreateInstance()};
};

TEST_F(ReplyReadersTest, RepliesAreReadByLocalNameWithUnknownElementsSkippedAndKindsInterleaved) {
  Reply parsed(
      "<p:fn xmlns:p=\"urn:other\" name=\"UserStore.authenticate\" rc=\"OK\"><p:map>"
      "<unknown><val name=\"authenticationToken\">not this</val></unknown>" +
      val("currentTime", "1700000000000") + "<list name=\"x\"/>" +
      val("authenticationToken", "tk-1") + val("expiration", "1700003600000") +
      "</p:map><map>ignored second map</map></p:fn>");
  ASSERT_EQ(parsed.result, SOAP_OK);
  bag->SetInfo(Transfer::akServer, "https://sync.refloom.example/ozwservices/xrpc?clientid=c1");
  bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, "set by the caller");
  OZWebSync::AuthenticateComplete(bag.get(), parsed.reply);
  EXPECT_EQ(Text(Transfer::kAuthToken), L"tk-1");
  EXPECT_EQ(Text(Transfer::kExpiration), L"1700003600000");
  EXPECT_EQ(Text(Transfer::kCurrentTime), L"1700000000000");
  EXPECT_EQ(Narrow(Transfer::akFileAttachmentsXRPCServiceUrl),
            "https://sync.refloom.example/ozwservices/xrpc?clientid=c1&authToken=tk-1");
}

TEST_F(ReplyReadersTest, ASignInWithoutATokenFailsRatherThanKeepingTheOldOne) {
  Reply parsed(fn("UserStore.authenticate", "<map>" + val("currentTime", "1") + "</map>"));
  bag->SetInfo(Transfer::akServer, "https://s/x?clientid=c");
  bag->SetInfo(Transfer::kAuthToken, L"old");
  EXPECT_THROW(OZWebSync::AuthenticateComplete(bag.get(), parsed.reply), CSoapException);
}

TEST_F(ReplyReadersTest, SyncStateAndAccount) {
  Reply state(fn("ReferenceStore.getSyncState",
                 "<map>" + val("currentTime", "1700000000123") + val("readOnly", "1") +
                     val("fullSyncBefore", "12") + val("recoverySyncBefore", "13") +
                     val("updateCount", "99") + val("other", "x") + "</map>"));
  OZWebSync::GetSyncStateComplete(bag.get(), state.reply);
  EXPECT_EQ(Text(Transfer::kSyncCurrentTime), L"1700000000123");
  EXPECT_EQ(Text(Transfer::kReadOnly), L"1");
  EXPECT_EQ(Text(Transfer::kFullSyncBefore), L"12");
  EXPECT_EQ(Text(Transfer::kRecoverySyncBefore), L"13");
  EXPECT_EQ(Text(Transfer::kSyncUpdateCount), L"99");

  Reply account(fn("UserStore.getAccountInfo", "<map>" + val("uid", "u-77") + "</map>"));
  OZWebSync::GetAccountInfoComplete(bag.get(), account.reply);
  EXPECT_EQ(Text(Transfer::kUID), L"u-77");
  Reply noUid(fn("UserStore.getAccountInfo", "<map>" + val("email", "x@example.org") + "</map>"));
  EXPECT_THROW(OZWebSync::GetAccountInfoComplete(bag.get(), noUid.reply), CSoapException);
}

TEST_F(ReplyReadersTest, ReferencesAreKeptByGuidTheFirstOneWinning) {
  const std::string resources = "<list name=\"fileResources\"><map>" + val("guid", "file-1") +
                                val("name", "a.pdf") + val("size", "10") + val("checksum", "777") +
                                val("updateSequenceNum", "5") + val("updated", "5000000000000") +
                                "</map><map>" + val("guid", "file-2") + val("updated", "soon") +
                                "</map></list>";
  Reply parsed(
      fn("ReferenceStore.getReferences",
         "<list><map>" + val("guid", "ref-1") + val("updateSequenceNum", "40") +
             val("readStatus", "1") + resources +
             "<list name=\"groupGuids\"><val>g1</val><val></val><val>g2</val></list>"
             "<list name=\"biblioContent\"><map>" +
             val("title", "First") + val("number", "7") + val("nameOfDatabase", "Tidebase") +
             val("custom8", "c8") + val("referenceType", "17") +
             "<list name=\"authors\"><val>A</val><val></val><val>B</val></list></map></list>"
             "</map><map>" +
             val("guid", "ref-1") + "<list name=\"biblioContent\"><map>" + val("title", "Second") +
             "</map></list></map><map><list name=\"biblioContent\"><map>" +
             val("title", "No GUID") + "</map></list></map><map>" + val("guid", "ref-2") +
             "<list name=\"biblioContent\"></list></map></list>"));
  CGetRecordDataMap records;
  OZWebSync::GetReferencesComplete(parsed.reply, &records);
  ASSERT_EQ(records.size(), 2u);
  const CGetRecordData& first = records.at("ref-1");
  std::wstring text;
  first.GetField(3, text);
  EXPECT_EQ(text, L"First");
  first.GetField(15, text);
  EXPECT_EQ(text, L"7");
  first.GetField(62, text);
  EXPECT_EQ(text, L"Tidebase");
  first.GetField(67, text);
  EXPECT_EQ(text, L"c8");
  first.GetField(4, text);
  EXPECT_EQ(text, L"A\r\rB");
  EXPECT_EQ(first.GetReferenceType(), 17);
  EXPECT_EQ(first.GetUpdateSequenceNum(), 40);
  EXPECT_EQ(first.GetSizeGroupGuids(), 2);
  CSyncChunk::FileMap files;
  ASSERT_TRUE(first.GetFileInfo(files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("file-1").updated, 5000000000000);
  EXPECT_EQ(files.at("file-1").checksum, L"777");
  EXPECT_EQ(files.at("file-2").updated, 0);
  EXPECT_EQ(files.at("file-2").name, L"");  // not taken over from the first map
  EXPECT_FALSE(records.at("ref-2").GetField(3, text));
}

TEST_F(ReplyReadersTest, UsageValuesGoToTheBagAsTheyCame) {
  Reply parsed(fn("ReferenceStore.getCurrentUsage",
                  "<map>" + val("referenceLimit", "5000") + val("groupSetCountRemaining", "9") +
                      val("isResourceStorageUnlimited", "0") + val("unknown", "1") + "</map>"));
  OZWebSync::GetCurrentUsageComplete(bag.get(), parsed.reply);
  EXPECT_EQ(Text(Transfer::kReferenceLimit), L"5000");
  EXPECT_EQ(Text(Transfer::kGroupSetCountRemaining), L"9");
  EXPECT_EQ(Text(Transfer::kIsResourceStorageUnlimited), L"0");
}

TEST_F(ReplyReadersTest, ChunksQueueDeletedFilesFiguresAndCommentsFirst) {
  Reply parsed(fn(
      "ReferenceStore.getFilteredSyncChunk",
      "<map>" + val("chunkHighUSN", "88") + "<list name=\"references\"><map>" + val("guid", "r1") +
          val("biblioContentUpdated", "1") + "<list name=\"foreignKeys\"><map>" +
          val("refloomDbId", "db-1") + val("refloomRecordId", "12") + "</map><map>" +
          val("ozwDbId", "web-1") + "</map></list><list name=\"comments\"><map>" +
          val("guid", "c1") + val("updateSequenceNum", "41") + val("updated", "1700000000123") +
          "</map><map>" + val("guid", "c1") + val("updateSequenceNum", "99") + "</map><map>" +
          val("updated", "5") + "</map></list></map><map>" + val("guid", "r2") +
          "</map></list><list name=\"expungedFileResources\"><val>A</val><val>B</val></list>"
          "<list name=\"expungedComments\"><val>C</val></list>"
          "<list name=\"groups\"><map>" +
          val("guid", "g1") + val("type", "3") + "</map></list><list name=\"groupsets\"><map>" +
          val("guid", "s1") + val("position", "2") + val("type", "3") +
          "</map></list><list name=\"expungedReferences\"><val>x1</val><val></val><val>x2</val>"
          "</list><list name=\"Groups\"><map>" +
          val("guid", "skipped") + "</map></list></map>"));
  OZWebSync::SyncChunkQueue queue;
  queue.push_back(CGetRecordData());  // an item from before stays behind the deletions
  OZWebSync::GetFilteredSyncChunkComplete(bag.get(), parsed.reply, &queue);
  EXPECT_EQ(Text(Transfer::kChunkHighUSN), L"88");
  std::vector<std::string> order;
  for (const CGetRecordData& item : queue) {
    std::string guid;
    item.GetGuid(guid);
    order.push_back(std::to_string(item.GetType()) + ":" + guid);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"6:C", "7:B", "7:A", "0:", "4:r1", "4:r2", "0:g1",
                                             "1:s1", "5:"}));
  EXPECT_EQ(queue[4].GetBiblioContentUpdated(), true);
  CSyncChunk::ForeignKeyList keys;
  ASSERT_TRUE(queue[4].GetForeignKeysForRecord(keys));
  EXPECT_EQ(keys.refloomDbId, L"db-1");
  EXPECT_EQ(keys.ozwDbId, L"web-1");
  // A reference's comments by GUID: the first entry of a GUID stays, one without is dropped.
  CSyncChunk::CommentMap comments;
  ASSERT_TRUE(queue[4].GetCommentInfo(comments));
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.at("c1").updateSequenceNum, "41");
  EXPECT_EQ(comments.at("c1").updated, 1700000000123);
  EXPECT_EQ(queue[5].GetSizeComments(), 0);
  EXPECT_EQ(queue[6].GetGroupType(), 8);
  EXPECT_EQ(queue[7].GetGroupType(), 3);  // a set's type is not read
  EXPECT_EQ(queue[8].GetSizeGroupGuids(), 2);
}

TEST_F(ReplyReadersTest, AChunkWithoutItsHighUsnFailsInsteadOfPagingForever) {
  Reply parsed(
      fn("ReferenceStore.getFilteredSyncChunk",
         "<map><list name=\"references\"><map>" + val("guid", "r1") + "</map></list></map>"));
  OZWebSync::SyncChunkQueue queue;
  EXPECT_THROW(OZWebSync::GetFilteredSyncChunkComplete(bag.get(), parsed.reply, &queue),
               CSoapException);
  EXPECT_TRUE(queue.empty());
}

TEST_F(ReplyReadersTest, ReferenceBatchesAnswerRecordByRecord) {
  CGetRecordDataMap records;
  records["1"] = CGetRecordData();
  records["2"] = CGetRecordData();
  records["2"].SetGuid("kept");
  records["3"] = CGetRecordData();
  Reply parsed(
      fn("ReferenceStore.createReference",
         "<map>" + val("guid", "ref-a") + val("updateSequenceNum", "11") + "</map>") +
      fn("ReferenceStore.createReference", "<error code=\"Server.x\">no</error>", "Error") +
      fn("ReferenceStore.createReference",
         "<map>" + val("guid", "ref-c") + val("updateSequenceNum", "13") + "</map>") +
      fn("ReferenceStore.createReference", "<map>" + val("guid", "extra") + "</map>"));
  OZWebSync::StoreReferencesComplete(bag.get(), parsed.reply, &records);
  std::string guid;
  records["1"].GetGuid(guid);
  EXPECT_EQ(guid, "ref-a");
  records["2"].GetGuid(guid);
  EXPECT_EQ(guid, "kept");
  records["3"].GetGuid(guid);
  EXPECT_EQ(guid, "ref-c");
  EXPECT_EQ(records["3"].GetUpdateSequenceNum(), 13);
  EXPECT_EQ(Text(Transfer::kReferenceGUID), L"ref-c");
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"13");

  // A function that reports no success stores nothing for its record, whatever it carries.
  CGetRecordDataMap pending;
  pending["1"] = CGetRecordData();
  pending["2"] = CGetRecordData();
  Reply notOk(fn("ReferenceStore.createReference",
                 "<map>" + val("guid", "ref-p") + val("updateSequenceNum", "15") + "</map>",
                 "Pending") +
              fn("ReferenceStore.createReference",
                 "<map>" + val("guid", "ref-q") + val("updateSequenceNum", "16") + "</map>"));
  OZWebSync::StoreReferencesComplete(bag.get(), notOk.reply, &pending);
  std::string first, second;
  (void)pending["1"].GetGuid(first);
  (void)pending["2"].GetGuid(second);
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "ref-q");

  // A batch of which no record was stored is a failed call.
  Reply none(fn("ReferenceStore.createReference", "", "Error"));
  EXPECT_THROW(OZWebSync::StoreReferencesComplete(bag.get(), none.reply, &records), CSoapException);
}

TEST_F(ReplyReadersTest, CreatedItemsNeedTheirGuidAndUsn) {
  Reply group(fn("ReferenceStore.createGroup", "<map>" + val("guid", "grp-1") +
                                                   val("parentGuid", "set-1") +
                                                   val("updateSequenceNum", "21") + "</map>"));
  OZWebSync::CreateGroupComplete(bag.get(), group.reply);
  EXPECT_EQ(Text(Transfer::kGUID), L"grp-1");
  EXPECT_EQ(Text(Transfer::kParentGUID), L"set-1");
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"21");

  bag->SetInfo(Transfer::kGroupSetName, L"before");
  Reply set(fn("ReferenceStore.createGroupSet",
               "<map>" + val("guid", "set-2") + val("updateSequenceNum", "22") + "</map>"));
  OZWebSync::CreateGroupSetComplete(bag.get(), set.reply);
  EXPECT_EQ(Text(Transfer::kGroupSetName), L"before");

  // The resource creations name their USN "updateSequenceNumber".
  Reply file(fn("ReferenceStore.createFileResource",
                "<map>" + val("guid", "file-1") + val("name", "a.pdf") +
                    val("referenceGuid", "ref-1") + val("updateSequenceNumber", "23") + "</map>"));
  OZWebSync::CreateFileResourceComplete(bag.get(), file.reply);
  EXPECT_EQ(Text(Transfer::kFileName), L"a.pdf");
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"23");
  Reply wrongName(fn("ReferenceStore.createFileResource",
                     "<map>" + val("guid", "file-2") + val("updateSequenceNum", "24") + "</map>"));
  EXPECT_THROW(OZWebSync::CreateFileResourceComplete(bag.get(), wrongName.reply), CSoapException);
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"23");

  Reply figure(fn("ReferenceStore.createFigureResource",
                  "<map>" + val("guid", "fig-1") + val("name", "map.png") +
                      val("updateSequenceNumber", "25") + "</map>"));
  OZWebSync::CreateFigureResourceComplete(bag.get(), figure.reply);
  EXPECT_EQ(Text(Transfer::kFigureName), L"map.png");

  Reply noGuid(
      fn("ReferenceStore.createGroup", "<map>" + val("updateSequenceNum", "26") + "</map>"));
  EXPECT_THROW(OZWebSync::CreateGroupComplete(bag.get(), noGuid.reply), CSoapException);
}

TEST_F(ReplyReadersTest, UpdatesAnswerWithTheirOwnValueWhateverItsName) {
  Reply parsed(fn("ReferenceStore.updateGroup", val("anything", "31")));
  OZWebSync::UpdateSequenceNumComplete(bag.get(), parsed.reply);
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"31");
  Reply figure(fn("ReferenceStore.updateFigureResource", val("usn", "32")));
  OZWebSync::UpdateFigureResourceComplete(bag.get(), figure.reply);
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"32");
  Reply none(fn("ReferenceStore.expungeGroup", "<map>" + val("usn", "33") + "</map>"));
  EXPECT_THROW(OZWebSync::UpdateSequenceNumComplete(bag.get(), none.reply), CSoapException);
  EXPECT_EQ(Text(Transfer::kUpdateSequenceNum), L"32");
}

// The engine's activity list as the reader sees it.
class RecordingActivities
    : public Ovalith::CBaseObject<Refloom::IDbSyncActivity::ISyncActivityList> {
 public:
  struct Entry {
    std::string uid, guid, user, name;
    std::int32_t type, action;
    std::uint64_t date, usn, count;
  };
  std::int64_t Count() noexcept override { return static_cast<std::int64_t>(entries.size()); }
  HVServices::HVResult AddActivity(const char* uid, const char* objectGuid,
                                   Refloom::IDbSyncActivity::ActivityItemType type,
                                   Refloom::IDbSyncActivity::ActivityItemAction action,
                                   std::uint64_t date, const char* userFullName, std::uint64_t usn,
                                   std::uint64_t count, const char* name) noexcept override {
    entries.push_back({uid, objectGuid, userFullName, name, type, action, date, usn, count});
    return 0;
  }
  HVServices::HVResult GetItem(std::int64_t, HVServices::IStringList**,
                               Refloom::IDbSyncActivity::ActivityItemType*,
                               Refloom::IDbSyncActivity::ActivityItemAction*, std::uint64_t*,
                               HVServices::IString**, std::uint64_t*, HVServices::IStringList**,
                               std::uint64_t*) noexcept override {
    return 1;
  }
  std::vector<Entry> entries;
};

TEST_F(ReplyReadersTest, ActivityEntries) {
  Ovalith::CBasePtr<RecordingActivities> list(new RecordingActivities);
  bag->SetInfo(
      Transfer::kActivityList,
      static_cast<void*>(static_cast<Refloom::IDbSyncActivity::ISyncActivityList*>(list.get())));
  const std::string entry = [] {
    return "<map>" + val("uid", "u-1") + val("object_guid", "ref-1") +
           val("object_type", "REFERENCE") + val("action", "DELETE") +
           val("date", "1700000000000") + val("user_full_name", "Quill Marrow") + val("usn", "40") +
           val("count", "2") + val("name", "Tides") + "</map>";
  }();
  Reply parsed(fn("ActivityFeed.getActivityFeed",
                  "<map>" + val("lowUSN", "10") + val("highUSN", "42") + val("activityCount", "3") +
                      "<list name=\"activityFeed\">" + entry + "<map>" + val("action", "EXPUNGE") +
                      val("object_type", "reference") + val("date", "soon") + "</map><map/>" +
                      "</list></map>"));
  OZWebSync::GetActivityFeedComplete(bag.get(), parsed.reply);
  EXPECT_EQ(Text(Transfer::kHighUSN), L"42");
  EXPECT_EQ(Text(Transfer::kLowUSN), L"10");
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries[0].action, 4);
  EXPECT_EQ(list->entries[0].type, 1);
  EXPECT_EQ(list->entries[0].date, 1700000000000u);
  EXPECT_EQ(list->entries[0].user, "Quill Marrow");
  EXPECT_EQ(list->entries[1].action, 4);
  EXPECT_EQ(list->entries[1].type, 0);  // letter case matters
  EXPECT_EQ(list->entries[1].date, 0u);

  // Another list before the feed: no entry.
  Reply other(
      fn("ActivityFeed.getActivityFeed", "<map>" + val("highUSN", "42") +
                                             "<list name=\"other\"/><list name=\"activityFeed\">" +
                                             entry + "</list></map>"));
  OZWebSync::GetActivityFeedComplete(bag.get(), other.reply);
  EXPECT_EQ(list->entries.size(), 2u);
  // A page without its high USN fails rather than being asked for again.
  Reply noHigh(fn("ActivityFeed.getActivityFeed", "<map>" + val("lowUSN", "1") + "</map>"));
  EXPECT_THROW(OZWebSync::GetActivityFeedComplete(bag.get(), noHigh.reply), CSoapException);
}

TEST_F(ReplyReadersTest, CommentsRetractionsAndStatus) {
  CSyncChunk::CommentItem comment;
  bag->SetInfo(Transfer::kComment, static_cast<void*>(&comment));
  Reply comments(fn("ReferenceStore.getComments",
                    "<list><map>" + val("guid", "c1") + val("comment", "first") +
                        val("created", "5") + "</map><map>" + val("comment", "second") +
                        val("updateSequenceNumber", "9") + val("updated", "x") + "</map></list>"));
  OZWebSync::GetCommentsComplete(bag.get(), comments.reply);
  EXPECT_EQ(comment.guid, L"c1");
  EXPECT_EQ(comment.comment, L"second");
  EXPECT_EQ(comment.created, 5);
  EXPECT_EQ(comment.updated, 0);
  EXPECT_EQ(comment.updateSequenceNum, "9");

  Transfer::RetractionWatch::NoticeList notices;
  bag->SetInfo(Transfer::RetractionWatch::kRetractions, static_cast<void*>(&notices));
  Reply retractions(fn("RetractionWatch.getRetractionWatch",
                       "<map><list name=\"data\"><map>" + val("id", "101") + val("urls", "u") +
                           "<list name=\"reason\"><val>Duplicated figures</val><val>Data</val>"
                           "</list></map><map/></list></map>"));
  OZWebSync::GetRetractionWatchComplete(bag.get(), retractions.reply);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].at("id"), "101");
  EXPECT_EQ(notices[0].at("reason"), "Duplicated figures\rData\r");
  EXPECT_EQ(notices[0].size(), 3u);
  EXPECT_TRUE(notices[1].empty());

  Reply status(fn("RetractionWatch.getStatus",
                  "<map>" + val("total", "1200") + val("highUSN", "no") + "</map>"));
  OZWebSync::GetRetractionWatchStatusComplete(bag.get(), status.reply);
  EXPECT_EQ(Text(Transfer::RetractionWatch::kRetractionWatchTotal), L"1200");
  EXPECT_EQ(Text(Transfer::RetractionWatch::kHighUSN), L"<none>");
}

TEST_F(ReplyReadersTest, SharedLibrariesAndGroups) {
  Reply libraries(fn("SharedLibrary.listSharedLibraries",
                     "<list><map>" + val("owner", "Ada") + val("library_id", "L1") +
                         val("readOnly", "1") + "</map><map>" + val("owner", "Bo") +
                         val("library_id", "L1") + "</map><map>" + val("owner", "Cy") +
                         "</map><map>" + val("library_id", "L2") + val("readOnly", "true") +
                         "</map></list>"));
  OZWebSync::SharedLibraryMap libraryMap;
  OZWebSync::ListSharedLibrariesComplete(libraries.reply, &libraryMap);
  ASSERT_EQ(libraryMap.size(), 2u);
  EXPECT_EQ(libraryMap.at(L"L1").owner, L"Ada");
  EXPECT_TRUE(libraryMap.at(L"L1").readOnly);
  EXPECT_FALSE(libraryMap.at(L"L2").readOnly);

  Reply groups(fn("SharedLibrary.listSharedGroups",
                  "<list><map>" + val("sharerEmail", "ada@example.org") + val("guid", "G1") +
                      val("name", "Estuary") + val("readOnly", "0") + "</map></list>"));
  OZWebSync::SharedGroupMap groupMap;
  OZWebSync::ListSharedGroupsComplete(groups.reply, &groupMap);
  ASSERT_EQ(groupMap.size(), 1u);
  EXPECT_EQ(groupMap.at(L"G1").name, L"Estuary");
  EXPECT_EQ(groupMap.at(L"G1").owner, L"ada@example.org");

  OZWebSync::SharedUserList users;
  Reply details(fn("SharedLibrary.getLibraryDetails",
                   "<list><map>" + val("maxSeats", "25") + "<list name=\"inviteList\"><map>" +
                       val("invitee_email", "ivo@example.org") + val("token", "t1") +
                       "</map><map>" + val("invitee_email", "una@example.org") +
                       val("readOnly", "1") + "</map></list><list name=\"memberList\"><map>" +
                       val("display_name", "Pell Ostrander") + val("token", "t3") +
                       "</map></list></map></list>"));
  OZWebSync::GetLibraryDetailsComplete(bag.get(), details.reply, &users);
  std::int64_t seats = 0;
  ASSERT_EQ(bag->GetInfo(Transfer::kMaxSeats, seats), 0);
  EXPECT_EQ(seats, 25);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_FALSE(users[0].member);
  EXPECT_EQ(users[0].email, L"ivo@example.org");
  EXPECT_TRUE(users[1].readOnly);
  EXPECT_TRUE(users[2].member);
  EXPECT_EQ(users[2].email, L"Pell Ostrander");
  Reply badSeats(fn("SharedLibrary.getLibraryDetails",
                    "<list><map>" + val("maxSeats", "abc") + "</map></list>"));
  OZWebSync::GetLibraryDetailsComplete(bag.get(), badSeats.reply, &users);
  ASSERT_EQ(bag->GetInfo(Transfer::kMaxSeats, seats), 0);
  EXPECT_EQ(seats, 0);

  OZWebSync::SharedUserList members;
  Reply group(fn("SharedLibrary.getSharedGroupDetails",
                 "<map>" + val("guid", "G1") + "<list name=\"members\"><map>" +
                     val("shareeEmail", "a@example.org") + "</map><map>" +
                     val("shareeEmail", "b@example.org") + val("readOnly", "1") +
                     "</map></list></map>"));
  OZWebSync::GetSharedGroupDetailsComplete(group.reply, &members);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].token, L"G1");
  EXPECT_FALSE(members[1].member);
  EXPECT_TRUE(members[1].readOnly);
}

TEST_F(ReplyReadersTest, AResultOtherThanOkIsReadAsNothing) {
  Reply parsed(fn("SharedLibrary.listSharedLibraries",
                  "<list><map>" + val("library_id", "L1") + "</map></list>", "Pending"));
  OZWebSync::SharedLibraryMap libraries;
  OZWebSync::ListSharedLibrariesComplete(parsed.reply, &libraries);
  EXPECT_TRUE(libraries.empty());
}

TEST_F(ReplyReadersTest, ErrorElementsFailTheCallFromTheResponseOrTheFirstFunctionOnly) {
  auto codeOf = [](const Reply& parsed) -> std::string {
    try {
      OZWebSync::FailXRPCError(parsed.reply);
      return "none";
    } catch (const CSoapException& e) {
      return std::to_string(e.GetErrorCode()) + " " + e.GetFaultCode() + " " + e.GetDescription();
    }
  };
  EXPECT_EQ(codeOf(Reply("<error code=\"Server.invalidGroupGuid\">No such group</error>")),
            "12 Server.invalidGroupGuid No such group");
  EXPECT_EQ(codeOf(Reply(fn("X.y", "<error>no code</error>", "Error"))), "12  no code");
  EXPECT_EQ(codeOf(Reply(fn("X.y", "", "Pending"))), "none");
  EXPECT_EQ(codeOf(Reply(fn("X.y", "") + fn("X.z", "<error code=\"c\">later</error>"))), "none");
}

}  // namespace
