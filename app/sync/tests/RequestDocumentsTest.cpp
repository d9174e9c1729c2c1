// The request documents of every operation, as the service receives them, against golden
// files (tests/data/requests). REFLOOM_UPDATE_GOLDEN=1 rewrites the files.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/sync/Sync/SyncCalls.h"
#include "app/sync/Sync/SyncConnection.h"
#include "app/sync/tests/SyncClientFixture.h"

namespace {

// Reads in binary so line ends reach the comparison unchanged. A file that cannot be opened gives
// an empty string instead of an error, so a missing golden file shows up as a mismatch against the
// whole document.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Tests fill the fixture's bag, pass a call to Send, ExpectGolden or ExpectRefused, and judge it
// by what the service's journal recorded. The bag keeps its values between sends within a test, so
// a later document can also depend on keys set for an earlier one; reordering the steps can change
// the golden output.
class RequestDocumentsTest : public synctest::SyncClientTest {
 protected:
  RequestDocumentsTest() {
    // A signed-in bag: the address carries a token.
    const std::string url = service.Url() + "?clientid=test-client&authToken=tk-golden";
    // A test that swaps in a bag of its own loses this address and has to set one again before
    // sending.
    bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, url.c_str());
  }

  // Runs one writer on a connection of its own; the document as the service got it, or
  // nothing when the writer sent nothing.
  std::optional<synctest::Outcome> Send(const OZWebSync::Call& call, std::string& document) {
    // The journal grows over the whole test, so only a change in its size shows that this call
    // reached the service.
    const std::size_t before = service.Journal().size();
    OZWebSoapServer<syncSoapBinding> connection;
    OZWebSync::response reply;
    synctest::Outcome outcome;
    // Only the service's fault is caught. A Transfer::error for a missing input passes through and
    // fails a test that expected a document; ExpectRefused is the helper that catches it.
    try {
      (void)connection.Send(call, bag.get(), reply);
      outcome.done = true;
    } catch (const CSoapException& e) {
      outcome.error = e;  // the service's answer does not matter here
    }
    const auto journal = service.Journal();
    // On this path the caller's document string is left as it was, so the result has to be checked
    // before the text is used.
    if (journal.size() == before) return std::nullopt;
    document = journal.back().document;
    return outcome;
  }

  // The assertion returns from this helper only. When nothing was sent the test records the
  // failure and goes on with its next operation, and the trace name tells which one failed.
  void ExpectGolden(const OZWebSync::Call& call, const std::string& name) {
    SCOPED_TRACE(name);
    std::string document;
    ASSERT_TRUE(Send(call, document).has_value()) << "nothing was sent";
    const std::filesystem::path golden =
        std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "requests" / (name + ".xml");
    // Only the presence of the variable counts, so setting it to 0 rewrites the files too. In that
    // mode the comparison below reads back what was just written and proves nothing about the
    // earlier golden text.
    if (std::getenv("REFLOOM_UPDATE_GOLDEN")) {
      std::filesystem::create_directories(golden.parent_path());
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before readFile opens it.
      std::ofstream(golden, std::ios::binary) << document;
    }
    EXPECT_EQ(document, readFile(golden));
  }

  // A required input missing: Transfer::error with the bag's result, nothing sent.
  void ExpectRefused(const OZWebSync::Call& call, Transfer::error expected) {
    const std::size_t before = service.Journal().size();
    OZWebSoapServer<syncSoapBinding> connection;
    OZWebSync::response reply;
    try {
      (void)connection.Send(call, bag.get(), reply);
      // This failure does not stop the helper, so the journal check below still runs.
      ADD_FAILURE() << "the writer sent its request";
    } catch (Transfer::error e) {
      EXPECT_EQ(e, expected);
    }
    // Checked after the exception as well, because a writer that sent something first and threw
    // afterwards would otherwise pass.
    EXPECT_EQ(service.Journal().size(), before);
  }

  // Deliberately not in alphabetical order: a writer that sorted the guids would give a different
  // document from one that keeps their order. The bag receives only the address of this vector, so
  // it is a member and outlives the sends.
  std::vector<std::string> guids{"guid-b", "guid-a"};
  std::vector<std::wstring> invitees{L"ivo@example.org", L"una@example.org"};
};

TEST_F(RequestDocumentsTest, OperationsWithoutArguments) {
  ExpectGolden(OZWebSync::kGetSyncState, "GetSyncState");
  ExpectGolden(OZWebSync::kGetCurrentUsage, "GetCurrentUsage");
  ExpectGolden(OZWebSync::kGetAccountInfo, "GetAccountInfo");
  ExpectGolden(OZWebSync::kRefreshAuthentication, "RefreshAuthentication");
  ExpectGolden(OZWebSync::kListSharedLibraries, "ListSharedLibraries");
  ExpectGolden(OZWebSync::kListSharedGroups, "ListSharedGroups");
  ExpectGolden(OZWebSync::kGetRetractionWatchStatus, "GetRetractionWatchStatus");
}

TEST_F(RequestDocumentsTest, EveryRequestCarriesTheApplicationIdAndThePrologAndNothingElse) {
  std::string document;
  ASSERT_TRUE(Send(OZWebSync::kGetSyncState, document));
  // The full text is spelled out here instead of in a golden file, so an update run cannot change
  // it. The match is exact, down to the single line break after the prolog and the escaped quotes
  // in src.
  EXPECT_EQ(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<request xmlns: =\"https://xrpc.refloom.example/xrpc41\" "
            "src=\"app.id=Refloom 20.4 &quot;&quot; [bld 18004]\">"
            "<fn name=\"ReferenceStore.getSyncState\"><list></list></fn></request>");
  const SyncTestService::JournalEntry sent = service.Journal().back();
  EXPECT_EQ(sent.method, "POST");
  // The query of the address set in the constructor, token included, has to arrive unchanged in
  // the request target.
  EXPECT_EQ(sent.target, "/ozwservices/xrpc?clientid=test-client&authToken=tk-golden");
  EXPECT_EQ(sent.headers.at("content-type"), "text/xml; charset=utf-8");
  EXPECT_EQ(sent.headers.at("content-length"), std::to_string(sent.body.size()));
  EXPECT_EQ(sent.headers.at("connection"), "keep-alive");
  // The journal is looked up with lower-case header names, here as in the lines above.
  EXPECT_EQ(sent.headers.count("soapaction"), 0u);
  EXPECT_FALSE(sent.chunked);
}

TEST_F(RequestDocumentsTest, SignIn) {
  ExpectGolden(OZWebSync::kAuthenticate, "Authenticate");
  // Without a password nothing goes out.
  Ovalith::CBasePtr<Transfer::ITransferDetails> other(
      Transfer::ITransferDetailsImp::CreateInstance());
  other->SetInfo(Transfer::kUser, L"quill@example.org");
  // After the swap the bag holds a user but no password, and the fixture's original bag stays
  // alive in other until the test ends. The new bag has no service address yet, hence the next
  // line.
  std::swap(bag, other);
  bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, service.Url().c_str());
  ExpectRefused(OZWebSync::kAuthenticate, Transfer::errNoSuchKey);
}

TEST_F(RequestDocumentsTest, SyncChunks) {
  // Numbers and flags for this operation are stored as text, "0" and "1" included.
  bag->SetInfo(Transfer::kAfterUSN, L"-1");
  bag->SetInfo(Transfer::kMaxEntries, L"1000");
  bag->SetInfo(Transfer::kIncludeReferences, L"1");
  bag->SetInfo(Transfer::kIncludeGroups, L"0");
  bag->SetInfo(Transfer::kIncludeGroupSets, L"0");
  bag->SetInfo(Transfer::kExcludeExpungedItems, L"0");
  ExpectGolden(OZWebSync::kGetFilteredSyncChunk, "GetFilteredSyncChunk");
  // Without references the filter has four values.
  bag->SetInfo(Transfer::kIncludeReferences, L"0");
  // The other keys keep their values from the first send, so the two golden files differ only
  // through these two flags.
  bag->SetInfo(Transfer::kIncludeGroups, L"1");
  ExpectGolden(OZWebSync::kGetFilteredSyncChunk, "GetFilteredSyncChunkGroups");
}

TEST_F(RequestDocumentsTest, AChunkRequestWithoutItsAfterUsnSendsNothing) {
  // The entry limit is present, so the refusal comes from the missing kAfterUSN alone.
  bag->SetInfo(Transfer::kMaxEntries, L"1000");
  ExpectRefused(OZWebSync::kGetFilteredSyncChunk, Transfer::errNoSuchKey);
}

TEST_F(RequestDocumentsTest, ReferencesByGuid) {
  bag->SetInfo(Transfer::kWithContent, L"1");
  // A missing guid list does not stop the request, whereas a missing content flag does, as the
  // next test shows.
  ExpectGolden(OZWebSync::kGetReferences, "GetReferencesWithoutGuids");
  bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids));
  ExpectGolden(OZWebSync::kGetReferences, "GetReferences");
  ExpectGolden(OZWebSync::kExpungeReferences, "ExpungeReferences");
  ExpectGolden(OZWebSync::kExpungeComments, "ExpungeComments");
}

TEST_F(RequestDocumentsTest, GetReferencesWithoutItsContentFlagSendsNothing) {
  bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids));
  ExpectRefused(OZWebSync::kGetReferences, Transfer::errNoSuchKey);
}

TEST_F(RequestDocumentsTest, ReferencesInKeyOrderOneFunctionEach) {
  CGetRecordDataMap records;
  CGetRecordData first;
  first.SetGuid("ref-9");
  first.SetHasBeenRead(L"1");
  first.SetUserRating(L"4");
  first.SetDeleted("1");
  first.SetGroupGuids("grp-1");
  first.SetGroupGuids("grp-2");
  first.SetBiblioContentUpdated(L"1");
  first.SetForeignKeysForRecord(L"5b0e6f1c-lib", L"2", L"", L"");  // where a create comes from
  first.SetReferenceType(17);
  // Covers escaping: markup characters and a control character in one value. The space after \x01
  // is needed, since the e of echoes is a hex digit and would otherwise become part of the escape.
  first.SetField(3, L"Tidal <notes> & \x01 echoes");
  // Each name contains a comma, so the authors are given as separate strings and not as one text
  // to be split.
  first.SetField(4, std::vector<std::wstring>{L"Marrow, Quill", L"Ostrander, Pell"});
  first.SetField(41, L"2011");
  first.SetStyleRun(
      L"<fields><field id=\"title\"><runs><run start=\"0\" length=\"5\" "
      L"italic=\"1\"></run></runs></field></fields>");
  CGetRecordData second;  // content not updated: state and groups only
  second.SetBiblioContentUpdated(L"0");
  // The text would stand out in the golden file if the content flag of this record were ignored.
  second.SetField(3, L"Not sent");
  // Insertion order is 2, 10, 3, numeric order 2, 3, 10 and text order 10, 2, 3. All three differ,
  // so the golden file shows which one the writer follows.
  records["2"] = first;
  records["10"] = second;
  // A record with nothing set still gets a function of its own, which the count of three below
  // includes.
  records["3"] = CGetRecordData();
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
  ExpectGolden(OZWebSync::kCreateReference, "CreateReference");
  ExpectGolden(OZWebSync::kUpdateReference, "UpdateReference");
  // The last entry is the UpdateReference request: three records travel in one request, not in
  // three.
  const auto sent = service.Journal().back();
  EXPECT_EQ(sent.functions.size(), 3u);

  // An empty map is not refused. A request still goes out, because ExpectGolden fails when nothing
  // was sent.
  CGetRecordDataMap none;
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&none));
  ExpectGolden(OZWebSync::kCreateReference, "CreateReferenceWithoutRecords");
}

TEST_F(RequestDocumentsTest, LinesOfAFieldBecomeOneValueEach) {
  // A carriage return ends a value. One at the end of the text adds no empty value, so "A\rB\r"
  // gives two; two in a row enclose an empty one, so "A\r\rB" gives three. Empty text gives no
  // value at all, only the empty list.
  struct Case {
    std::wstring authors;
    std::string values;
  } cases[] = {
      {L"A\rB\r", "<val>A</val><val>B</val>"},
      {L"A\r\rB", "<val>A</val><val></val><val>B</val>"},
      {L"", ""},
  };
  for (const Case& c : cases) {
    CGetRecordDataMap records;
    records["1"].SetBiblioContentUpdated(L"1");
    records["1"].SetField(4, c.authors);
    bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
    std::string document;
    ASSERT_TRUE(Send(OZWebSync::kCreateReference, document));
    // For "A\r\rB" the loop below turns the expected text into <val>A</val><val/><val>B</val>. It
    // ends because the replacement does not contain the text searched for; 11 is the length of
    // <val></val>.
    std::string values = c.values;
    // An empty value is written as an empty element.
    for (std::size_t at; (at = values.find("<val></val>")) != std::string::npos;)
      values.replace(at, 11, "<val/>");
    // Matching from the opening to the closing list tag also catches surplus values at either end.
    EXPECT_NE(document.find("<list name=\"authors\">" + values + "</list>"), std::string::npos)
        << document;
  }
}

TEST_F(RequestDocumentsTest, GroupsAndSets) {
  bag->SetInfo(Transfer::kGroupName, L"Estuary studies");
  bag->SetInfo(Transfer::kParentGUID, L"set-1");
  // The kind is stored as a number, unlike the text values around it.
  bag->SetInfo(Transfer::kType, std::int64_t{8});
  bag->SetInfo(Transfer::kSpec, L"<group version=\"1\"/>");
  ExpectGolden(OZWebSync::kCreateGroup, "CreateGroup");
  // Set only now, which also shows that creating a group does not need a guid.
  bag->SetInfo(Transfer::kGUID, L"grp-4");
  ExpectGolden(OZWebSync::kUpdateGroup, "UpdateGroup");
  // An empty parent and an empty rule definition are left out; kinds 4 and 2 give "2" and "1".
  bag->SetInfo(Transfer::kParentGUID, L"");
  bag->SetInfo(Transfer::kSpec, L"");
  bag->SetInfo(Transfer::kType, std::int64_t{4});
  ExpectGolden(OZWebSync::kCreateGroup, "CreateGroupRules");
  bag->SetInfo(Transfer::kType, std::int64_t{2});
  ExpectGolden(OZWebSync::kCreateGroup, "CreateGroupPlain");

  Ovalith::CBasePtr<Transfer::ITransferDetails> plain(
      Transfer::ITransferDetailsImp::CreateInstance());
  // A fresh bag is the way to get a kind that was never set, which is a different case from an
  // empty value. The request is still sent without it.
  std::swap(bag, plain);
  bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, service.Url().c_str());
  bag->SetInfo(Transfer::kGroupName, L"Without kind");
  ExpectGolden(OZWebSync::kCreateGroup, "CreateGroupWithoutKind");

  bag->SetInfo(Transfer::kGroupSetName, L"Field seasons");
  ExpectGolden(OZWebSync::kCreateGroupSet, "CreateGroupSet");
  // This one guid serves the update and all the expunge and resource requests that follow.
  bag->SetInfo(Transfer::kGUID, L"set-2");
  ExpectGolden(OZWebSync::kUpdateGroupSet, "UpdateGroupSet");
  ExpectGolden(OZWebSync::kExpungeGroup, "ExpungeGroup");
  ExpectGolden(OZWebSync::kExpungeGroupSet, "ExpungeGroupSet");
  ExpectGolden(OZWebSync::kExpungeResource, "ExpungeResource");
  ExpectGolden(OZWebSync::kGetFileResourceData, "GetFileResourceData");
  ExpectGolden(OZWebSync::kGetFigureResourceData, "GetFigureResourceData");
}

TEST_F(RequestDocumentsTest, Comments) {
  bag->SetInfo(Transfer::kGUID, L"cmt-3");
  ExpectGolden(OZWebSync::kGetComments, "GetComments");
  CSyncChunk::CommentItem comment;
  comment.comment = L"Check the tide tables";
  // Both times need more than 32 bits and differ from each other, so a narrowed or swapped value
  // would change the golden files.
  comment.created = 1700000000000;
  comment.updated = 1700000500000;
  comment.styleRun = L"";
  bag->SetInfo(Transfer::kComment, static_cast<void*>(&comment));
  bag->SetInfo(Transfer::kReferenceGUID, L"ref-9");
  ExpectGolden(OZWebSync::kCreateComments, "CreateComments");
  ExpectGolden(OZWebSync::kUpdateComments, "UpdateComments");
}

TEST_F(RequestDocumentsTest, UploadsWithoutTheirFileGoOutAsPlainPosts) {
  bag->SetInfo(Transfer::kFileName, L"tides.pdf");
  bag->SetInfo(Transfer::kFigureName, L"map.png");
  bag->SetInfo(Transfer::kGUID, L"file-7");
  bag->SetInfo(Transfer::kReferenceGUID, L"ref-9");
  // The key holds a path, not the file's bytes, and nothing in this test creates a file there.
  bag->SetInfo(Transfer::kFileData, (downloads.path() / "missing.pdf").wstring().c_str());
  ExpectGolden(OZWebSync::kCreateFileResource, "CreateFileResourceWithoutFile");
  ExpectGolden(OZWebSync::kUpdateFileResource, "UpdateFileResourceWithoutFile");
  ExpectGolden(OZWebSync::kCreateFigureResource, "CreateFigureResourceWithoutFile");
  ExpectGolden(OZWebSync::kUpdateFigureResource, "UpdateFigureResourceWithoutFile");
  // Only the last of the four uploads has its headers and attachments checked; the others are
  // covered by their documents alone.
  const auto sent = service.Journal().back();
  EXPECT_EQ(sent.headers.at("content-type"), "text/xml; charset=utf-8");
  EXPECT_TRUE(sent.attachments.empty());
}

TEST_F(RequestDocumentsTest, Sharing) {
  bag->SetInfo(Transfer::kUID, L"u-1001");
  bag->SetInfo(Transfer::kInviteMessage, L"Join the estuary library");
  bag->SetInfo(Transfer::kReadOnly, std::int64_t{2});  // any non-zero number is "1"
  bag->SetInfo(Transfer::kInviteList, static_cast<void*>(&invitees));
  ExpectGolden(OZWebSync::kInviteMembers, "InviteMembers");
  ExpectGolden(OZWebSync::kGetLibraryDetails, "GetLibraryDetails");
  bag->SetInfo(Transfer::kEmail, L"ivo@example.org");
  bag->SetInfo(Transfer::kToken, L"inv-3");
  ExpectGolden(OZWebSync::kReinviteMember, "ReinviteMember");
  ExpectGolden(OZWebSync::kRevokeMember, "RevokeMember");
  ExpectGolden(OZWebSync::kUpdateSharedLibraryPermission, "UpdateSharedLibraryPermission");
  // The address is emptied, not removed, and the permission drops to 0, giving this operation a
  // second document to compare.
  bag->SetInfo(Transfer::kEmail, L"");
  bag->SetInfo(Transfer::kReadOnly, std::int64_t{0});
  ExpectGolden(OZWebSync::kUpdateSharedLibraryPermission, "UpdateSharedLibraryPermissionOfAMember");
  bag->SetInfo(Transfer::akGroupID, "grp-4");
  // Filled again because the step above left the address empty for the requests that follow.
  bag->SetInfo(Transfer::kEmail, L"una@example.org");
  ExpectGolden(OZWebSync::kGetSharedGroupDetails, "GetSharedGroupDetails");
  ExpectGolden(OZWebSync::kShareGroup, "ShareGroup");
  ExpectGolden(OZWebSync::kRevokeGroupMember, "RevokeGroupMember");
  ExpectGolden(OZWebSync::kUpdateSharedGroupPermission, "UpdateSharedGroupPermission");
  // An empty message is tested apart from a missing one, which the next test covers with a new
  // bag.
  bag->SetInfo(Transfer::kInviteMessage, L"");
  ExpectGolden(OZWebSync::kShareGroup, "ShareGroupWithEmptyMessage");
}

TEST_F(RequestDocumentsTest, ShareGroupWithoutMessageOrFlagSendsNeither) {
  Ovalith::CBasePtr<Transfer::ITransferDetails> plain(
      Transfer::ITransferDetailsImp::CreateInstance());
  // The new bag also lacks an invite list and an address to invite, and the request must still go
  // out.
  std::swap(bag, plain);
  bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, service.Url().c_str());
  bag->SetInfo(Transfer::akGroupID, "grp-4");
  ExpectGolden(OZWebSync::kShareGroup, "ShareGroupBare");
}

TEST_F(RequestDocumentsTest, ActivityFeed) {
  bag->SetInfo(Transfer::kUID, L"u-1001");
  ExpectGolden(OZWebSync::kGetActivityFeed, "GetActivityFeedWithoutBounds");
  // An empty team is accepted here because kUID is set; the next test has the same empty team
  // without it and is refused.
  bag->SetInfo(Transfer::kTeamGuid, L"");
  bag->SetInfo(Transfer::kAfterUSN, L"10");
  bag->SetInfo(Transfer::kBeforeUSN, L"42");
  ExpectGolden(OZWebSync::kGetActivityFeed, "GetActivityFeed");
  bag->SetInfo(Transfer::kTeamGuid, L"team-5");
  ExpectGolden(OZWebSync::kGetActivityFeed, "GetActivityFeedOfATeam");
}

TEST_F(RequestDocumentsTest, ActivityFeedWithoutAnyLibrarySendsNothing) {
  bag->SetInfo(Transfer::kTeamGuid, L"");
  ExpectRefused(OZWebSync::kGetActivityFeed, Transfer::errNoSuchKey);
}

// Counts from 1 up to and including count, so the prefix p with 3 gives p1, p2, p3. The number in
// an id is therefore its position, which makes it easy to see which end was taken.
std::vector<std::wstring> numbered(const wchar_t* prefix, int count) {
  std::vector<std::wstring> out;
  for (int i = 1; i <= count; ++i)
    out.push_back(prefix + std::to_wstring(i));
  return out;
}

TEST_F(RequestDocumentsTest, RetractionLookupsCarryAtMostAThousandIdsDoisFirstFromTheEnd) {
  // With neither list in the bag a request still goes out.
  ExpectGolden(OZWebSync::kGetRetractionWatch, "GetRetractionWatchEmpty");

  std::vector<std::wstring> dois = numbered(L"10.5555/d", 995);
  std::vector<std::wstring> pmids = numbered(L"p", 10);
  bag->SetInfo(Transfer::RetractionWatch::kDOIs, static_cast<void*>(&dois));
  bag->SetInfo(Transfer::RetractionWatch::kPMIDs, static_cast<void*>(&pmids));
  std::string document;
  // The writer takes ids out of the caller's own vectors through the stored pointers. All 995 dois
  // fit, leaving room for 5 pmids, taken from the end as p10 to p6; p1 to p5 stay behind.
  ASSERT_TRUE(Send(OZWebSync::kGetRetractionWatch, document));
  EXPECT_TRUE(dois.empty());
  EXPECT_EQ(pmids, numbered(L"p", 5));
  EXPECT_NE(document.find("<val>10.5555/d995</val><val>10.5555/d994</val>"), std::string::npos);
  EXPECT_NE(document.find("<list name=\"pmid\"><val>p10</val><val>p9</val><val>p8</val>"
                          "<val>p7</val><val>p6</val></list>"),
            std::string::npos);

  // Assigning to the same vectors keeps the pointers in the bag valid, so they need not be set
  // again.
  dois = numbered(L"10.5555/d", 1500);
  pmids = numbered(L"p", 10);
  ASSERT_TRUE(Send(OZWebSync::kGetRetractionWatch, document));
  // The 1000 dois from d1500 down to d501 fill the request and d1 to d500 remain. No room is left
  // for pmids, so all 10 stay in their vector and their list is written empty.
  EXPECT_EQ(dois, numbered(L"10.5555/d", 500));
  EXPECT_EQ(pmids.size(), 10u);
  EXPECT_NE(document.find("<list name=\"doi\"><val>10.5555/d1500</val>"), std::string::npos);
  EXPECT_NE(document.find("<val>10.5555/d501</val></list><list name=\"pmid\"></list>"),
            std::string::npos);
}

}  // namespace
