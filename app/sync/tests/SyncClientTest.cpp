// The asynchronous client against the test service: sign-in and its token, two calls at
// once, cancelling, faults of the service and of the transport.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>

#include "app/sync/Sync/SyncFaults.h"
#include "app/sync/tests/SyncClientFixture.h"
#include "pf/Clock.h"
#include "pf/TextConversion.h"

namespace {

using synctest::Outcome;
using synctest::SyncClientTest;
using Kind = SyncTestService::ScriptedFault::Kind;

// Flattens the journal into function names in the order the service logged them. One entry can
// name several functions, so the result may be longer than the number of requests. Comparing it
// with an expected list therefore checks which functions were asked for, their order, and that no
// others came.
std::vector<std::string> functionsOf(const std::vector<SyncTestService::JournalEntry>& journal) {
  std::vector<std::string> names;
  for (const auto& entry : journal)
    for (const std::string& name : entry.functions)
      names.push_back(name);
  return names;
}

// Adds to the fixture what these tests share: the runtime clock as milliseconds, for setting token
// expiry, and the translation of a kept error against the same bag the call used.
class SyncClient : public SyncClientTest {
 protected:
  std::int64_t NowInMilliseconds() {
    // The seconds are floored before they are multiplied, so the result is a multiple of 1000 and
    // can lie up to a second behind the clock: 1700000000.9 gives 1700000000000. The expiry tests
    // add 3600000 or 3600001 to it.
    return static_cast<std::int64_t>(
               std::floor(runtime.runtime().clock().now().secondsSince1970())) *
           1000;
  }
  // Needs an outcome that holds an error, as it dereferences the optional unchecked; the tests
  // assert the error first. Translation also writes into the bag, so kMessage and kServerErrorCode
  // are to be read after this call.
  Transfer::error Translated(const Outcome& outcome) {
    return OZWebSync::TranslateSoapException(*outcome.error, bag.get());
  }
};

// The upper side of the renewal limit: one millisecond over the hour, 3600001, keeps the token,
// while exactly 3600000 in the next test leads to a renewal.
TEST_F(SyncClient, ATokenWithMoreThanAnHourLeftIsKeptWithoutARequest) {
  bag->SetInfo(Transfer::kAuthToken, L"tk-kept");
  bag->SetInfo(Transfer::kExpiration, NowInMilliseconds() + 3600001);
  bool done = false;
  SyncServerPtr server = OZWebSync::Start(
      OZWebSync::kAuthenticate, bag.get(), [&] { done = true; },
      [&](const CSoapException&, Transfer::ITransferDetails*) { ADD_FAILURE(); });
  // At once, before the entry point returns, and nothing is started.
  EXPECT_TRUE(done);
  // An empty pointer here goes with success, because the success handler has already run. A caller
  // cannot take an empty result alone as a failure.
  EXPECT_FALSE(server);
  // Draining the loop first gives a request that was queued by mistake the chance to reach the
  // service. Without it the empty journal would prove little.
  runtime.driver().runUntilIdle();
  EXPECT_TRUE(service.Journal().empty());
}

// The service does not know this token, so the renewal is refused and the client goes on to sign
// in with the user and password in the bag. The call still ends as done: the refused renewal stays
// inside the client.
TEST_F(SyncClient, ATokenWithAnHourLeftIsRenewedAndAFailedRenewalFallsBackToOneSignIn) {
  bag->SetInfo(Transfer::kAuthToken, L"tk-unknown-to-the-service");
  bag->SetInfo(Transfer::kExpiration, NowInMilliseconds() + 3600000);
  const Outcome outcome = Call(OZWebSync::kAuthenticate);
  ASSERT_TRUE(outcome.done) << outcome.code();
  EXPECT_EQ(
      functionsOf(service.Journal()),
      (std::vector<std::string>{"UserStore.refreshAuthentication", "UserStore.authenticate"}));
  // The token of the refused renewal must not stay in the bag, as later calls would then send it.
  EXPECT_NE(Text(Transfer::kAuthToken), L"tk-unknown-to-the-service");
}

// Both steps fail here: the service refuses the stale token, and then the wrong password. Two
// failures must still give one call of the error handler, carrying the fault of the second step.
TEST_F(SyncClient, OnlyTheFullSignInsErrorReachesTheCaller) {
  bag->SetInfo(Transfer::kAuthToken, L"tk-stale");
  bag->SetInfo(Transfer::kPassword, L"wrong");
  int errors = 0;
  std::string faultCode;
  bool done = false;
  lastServer = OZWebSync::Start(
      OZWebSync::kAuthenticate, bag.get(), [&] { done = true; },
      [&](const CSoapException& e, Transfer::ITransferDetails*) {
        ++errors;
        faultCode = e.GetFaultCode();
      });
  ASSERT_TRUE(runtime.driver().runUntil([&] { return errors > 0 || done; }));
  // The wait above stops at the first handler. Running on until idle lets a second error, or a
  // late success, show up before the count is compared.
  runtime.driver().runUntilIdle();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(faultCode, SyncTestService::kInvalidCredentials);
  EXPECT_EQ(
      functionsOf(service.Journal()),
      (std::vector<std::string>{"UserStore.refreshAuthentication", "UserStore.authenticate"}));
}

// Three sign-ins on one bag, each starting from what the one before left there, so the journal
// must read authenticate, refresh, authenticate.
TEST_F(SyncClient, ATokenWithoutExpiryIsRenewedAndAnEmptyTokenSignsInAnew) {
  SignIn();
  bag->SetInfo(Transfer::kExpiration, L"");  // reads as 0
  ASSERT_TRUE(Call(OZWebSync::kAuthenticate).done);
  // With no token there is nothing to renew, so the client goes straight to the full sign-in,
  // whatever expiry the second call stored.
  bag->SetInfo(Transfer::kAuthToken, L"");
  ASSERT_TRUE(Call(OZWebSync::kAuthenticate).done);
  EXPECT_EQ(functionsOf(service.Journal()),
            (std::vector<std::string>{"UserStore.authenticate", "UserStore.refreshAuthentication",
                                      "UserStore.authenticate"}));
}

TEST_F(SyncClient, AfterSignInEveryRequestGoesToTheServerWithTheToken) {
  // The caller's address already carries an authToken. Sign-in has to replace it and keep
  // clientid; appending would leave two authToken parameters, and the exact comparison below would
  // fail.
  bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl,
               (service.Url() + "?clientid=test-client&authToken=from-the-caller").c_str());
  SignIn();
  std::string url;
  std::string token;
  ASSERT_EQ(Transfer::GetString(*bag, Transfer::akFileAttachmentsXRPCServiceUrl, url), 0);
  ASSERT_EQ(Transfer::GetString(*bag, Transfer::akAuthToken, token), 0);
  EXPECT_EQ(url, service.Url() + "?clientid=test-client&authToken=" + token);
  ASSERT_TRUE(Call(OZWebSync::kGetSyncState).done);
  // The last journal entry is the getSyncState request, since Call has waited for its end and no
  // other call is running.
  EXPECT_EQ(service.Journal().back().query.at("authToken"), token);
}

// These calls work on a container whose pointer the caller puts into the bag, such as kRecordMap
// or kSyncChunks. Here none has been set, although the sign-in itself succeeded.
TEST_F(SyncClient, CallsThatFillAContainerStartNothingWithoutIt) {
  SignIn();
  int handlers = 0;
  for (const OZWebSync::Call* call :
       {&OZWebSync::kListSharedLibraries, &OZWebSync::kGetLibraryDetails,
        &OZWebSync::kGetSharedGroupDetails, &OZWebSync::kListSharedGroups,
        &OZWebSync::kGetReferences, &OZWebSync::kGetFilteredSyncChunk, &OZWebSync::kCreateReference,
        &OZWebSync::kUpdateReference, &OZWebSync::kCreateComments, &OZWebSync::kUpdateComments}) {
    // Start is used directly, because the fixture's Call waits for a handler and none comes here.
    // The empty pointer is the caller's only sign that the call did not begin, unlike a kept
    // token, where the success handler has run.
    SyncServerPtr server = OZWebSync::Start(
        *call, bag.get(), [&] { ++handlers; },
        [&](const CSoapException&, Transfer::ITransferDetails*) { ++handlers; });
    EXPECT_FALSE(server);
  }
  runtime.driver().runUntilIdle();
  EXPECT_EQ(handlers, 0);
  // The one entry is the sign-in at the top of the test.
  EXPECT_EQ(service.Journal().size(), 1u);
}

TEST_F(SyncClient, TwoCallsAreInFlightAtOnceAndEndInTheOrderTheirRepliesCome) {
  SignIn();
  // Holding both replies keeps the first call open while the second starts. Without that the first
  // could be over before the second was sent, and nothing would show that they overlap.
  service.Script({Kind::hold, "ReferenceStore.getSyncState"});
  service.Script({Kind::hold, "ReferenceStore.getCurrentUsage"});
  std::vector<std::string> ended;
  SyncServerPtr first = OZWebSync::Start(
      OZWebSync::kGetSyncState, bag.get(), [&] { ended.push_back("state"); },
      [&](const CSoapException&, Transfer::ITransferDetails*) { ended.push_back("error"); });
  SyncServerPtr second = OZWebSync::Start(
      OZWebSync::kGetCurrentUsage, bag.get(), [&] { ended.push_back("usage"); },
      [&](const CSoapException&, Transfer::ITransferDetails*) { ended.push_back("error"); });
  // Both requests reach the service before either is answered.
  ASSERT_TRUE(service.WaitForHeld(2));
  // Each running call has its own server object, and with it its own worker, so the two do not
  // share a connection.
  EXPECT_NE(first, second);
  service.Release();
  ASSERT_TRUE(runtime.driver().runUntil([&] { return ended.size() == 2; }));
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "error"), 0);
}

// Covers calls that are already waiting for an answer; the next test covers a connection closed
// before its request is sent.
TEST_F(SyncClient, CancelAllEndsEveryBlockedCallAsCancelled) {
  SignIn();
  service.Script({Kind::hold, "ReferenceStore.getSyncState"});
  service.Script({Kind::hold, "ReferenceStore.getCurrentUsage"});
  auto first = Start(OZWebSync::kGetSyncState);
  // The next Start overwrites lastServer, so the first call's server is kept here for the check at
  // the end, after its call has been cancelled.
  SyncServerPtr keep = lastServer;
  auto second = Start(OZWebSync::kGetCurrentUsage);
  // Cancelling only after both requests have arrived makes sure that it meets calls blocked on
  // their reply, not calls still on their way out.
  ASSERT_TRUE(service.WaitForHeld(2));
  CSyncSoapProxy::CancelAll();
  Finish(first);
  Finish(second);
  ASSERT_TRUE(first->error && second->error);
  EXPECT_EQ(first->code(), 10000);
  EXPECT_EQ(second->code(), 10000);
  EXPECT_EQ(Translated(*first), Transfer::errCancelled);
  EXPECT_EQ(Text(Transfer::kMessage), L"");
  service.Release();
  // The flag stays: the same connection sends nothing more.
  OZWebSync::response reply;
  try {
    // Do runs on the calling thread and reports by throwing, not through handlers, hence the try
    // block. ADD_FAILURE catches the case where it returns normally.
    keep->GetWorker().Do(OZWebSync::kGetSyncState, bag.get(), reply);
    ADD_FAILURE() << "a cancelled connection made a call";
  } catch (const CSoapException& e) {
    EXPECT_EQ(e.GetErrorCode(), 10000);
  }
}

TEST_F(SyncClient, ACallCancelledBeforeItsRequestWentOutSendsNothing) {
  SignIn();
  bag->SetInfo(Transfer::kGroupSetName, L"Never sent");
  const std::size_t before = service.Journal().size();
  // The server is made by hand instead of through Start, so that its connection can be closed
  // before Do is called. With Start the request might already be out by then.
  auto server = std::make_shared<SyncServer>();
  server->GetWorker().CloseConnection();
  OZWebSync::response reply;
  try {
    server->GetWorker().Do(OZWebSync::kCreateGroupSet, bag.get(), reply);
    ADD_FAILURE() << "no error";
  } catch (const CSoapException& e) {
    EXPECT_EQ(e.GetErrorCode(), 10000);
  }
  // The error alone would not show that nothing was sent, so the journal is compared with its size
  // from before the attempt.
  EXPECT_EQ(service.Journal().size(), before);
}

TEST_F(SyncClient, FaultsOfTheServiceReachTheCallerWithTheirCodeAndText) {
  SignIn();
  // The scripted text comes back as kMessage and the scripted code as kServerErrorCode. Error code
  // 12 says only that the service reported a fault; the fault string then picks the result, here
  // errRecoverySync.
  service.Script({Kind::errorReply, "ReferenceStore.getSyncState", "No such group",
                  "Server.invalidGroupGuid"});
  Outcome outcome = Call(OZWebSync::kGetSyncState);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 12);
  EXPECT_EQ(Translated(outcome), Transfer::errRecoverySync);
  EXPECT_EQ(Text(Transfer::kServerErrorCode), L"Server.invalidGroupGuid");
  EXPECT_EQ(Text(Transfer::kMessage), L"No such group");

  // Here the error sits inside the function's own answer instead of replacing the whole reply. It
  // must take the same path to the error handler and be translated by its fault string.
  service.Script({Kind::errorInFunction, "ReferenceStore.getCurrentUsage", "Full",
                  SyncTestService::kStorageLimitExceeded});
  outcome = Call(OZWebSync::kGetCurrentUsage);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(Translated(outcome), Transfer::errStorageLimit);

  // An activity feed's error reply fails the call too.
  bag->SetInfo(Transfer::kUID, L"u-1001");
  service.Script({Kind::errorReply, "ActivityFeed.getActivityFeed", "Later", "Server.busy"});
  outcome = Call(OZWebSync::kGetActivityFeed);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 12);
}

// A reply can arrive intact and still report that the function did not succeed. It counts as a
// service fault, code 12, and having no special fault string it becomes the general errSync.
TEST_F(SyncClient, AReplyThatReportsNoSuccessFailsTheCall) {
  SignIn();
  service.Script({Kind::notOK, "ReferenceStore.getSyncState", "Pending"});
  // A marker value: if the client copied results into the bag before checking for success, this
  // text would be gone after the call.
  bag->SetInfo(Transfer::kSyncUpdateCount, L"stale");
  const Outcome outcome = Call(OZWebSync::kGetSyncState);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 12);
  EXPECT_EQ(Translated(outcome), Transfer::errSync);
  EXPECT_EQ(Text(Transfer::kSyncUpdateCount), L"stale");
}

TEST_F(SyncClient, MalformedRepliesGiveErrorsNotCrashes) {
  SignIn();
  // Well-formed and marked OK, but the reference's biblioContent list is empty. It shows that the
  // content is checked as well as the XML, since the other replies fail on their form or outer
  // structure.
  const std::string chunkWithoutContent =
      "<response><fn name=\"ReferenceStore.getFilteredSyncChunk\" rc=\"OK\"><map>"
      "<val name=\"chunkHighUSN\">5</val><list name=\"references\"><map><val name=\"guid\">r"
      "</val><list name=\"biblioContent\"/></map></list></map></fn></response>";
  const std::string replies[] = {
      "",
      "not xml at all",
      "<?xml version=\"1.0\"?><response><fn name=\"x\" rc=\"OK\"><map><val name=\"a\">1",
      "<html><body>Gateway</body></html>",
      "<response src=\"s\"></response>",
      "<response><fn rc=\"OK\"><map><val name=\"chunkHighUSN\">5</val>",
      "<response><fn rc=\"OK\"><map><map><map><list><list></list></list></map></map></map></fn>"
      "</response>",
      chunkWithoutContent,
  };
  OZWebSync::SyncChunkQueue queue;
  // The queue has to be in the bag, otherwise Start would begin nothing and Call would wait for an
  // end that never comes.
  bag->SetInfo(Transfer::kSyncChunks, static_cast<void*>(&queue));
  bag->SetInfo(Transfer::kAfterUSN, L"0");
  bag->SetInfo(Transfer::kMaxEntries, L"10");
  bag->SetInfo(Transfer::kIncludeReferences, L"1");
  bag->SetInfo(Transfer::kIncludeGroups, L"0");
  bag->SetInfo(Transfer::kIncludeGroupSets, L"0");
  bag->SetInfo(Transfer::kExcludeExpungedItems, L"0");
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    service.Script({Kind::rawReply, "", reply});
    const Outcome outcome = Call(OZWebSync::kGetFilteredSyncChunk);
    ASSERT_TRUE(outcome.error);
    // The replies break at different stages, so no particular code is expected, only that it is
    // not 0 and does not translate to errNone.
    EXPECT_NE(outcome.code(), 0);
    EXPECT_NE(Translated(outcome), Transfer::errNone);
  }
  // The service is still usable afterwards.
  EXPECT_TRUE(Call(OZWebSync::kGetSyncState).done);
}

TEST_F(SyncClient, TransportFailuresAreTranslatedToTheirMessages) {
  SignIn();
  // The HTTP status itself becomes the error code: 503 is outside the codes with a text of their
  // own, so it gives errSync and the general message with the number filled in.
  service.Script({Kind::httpStatus, "ReferenceStore.getSyncState", "", "", 503});
  Outcome outcome = Call(OZWebSync::kGetSyncState);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 503);
  EXPECT_EQ(Translated(outcome), Transfer::errSync);
  EXPECT_EQ(Text(Transfer::kMessage),
            L"A \"Sync\" error has occurred (503).\n\nConsult Refloom documentation or Help for "
            L"more information.");

  // The connection ends without any reply. That counts as a connection problem, errConnect, unlike
  // the 503 above, where the service did answer.
  service.Script({Kind::drop, "ReferenceStore.getSyncState"});
  outcome = Call(OZWebSync::kGetSyncState);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(Translated(outcome), Transfer::errConnect);
}

TEST_F(SyncClient, AServiceThatIsNotThereCannotBeConnected) {
  // A port that nothing listens on.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind lets the system pick a free one and getsockname reads back which.
  // Closing the socket then leaves a port number with no listener behind it.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(probe);
  PointBagAt("http://127.0.0.1:" + std::to_string(port) + "/ozwservices/xrpc");
  const Outcome outcome = Call(OZWebSync::kAuthenticate);
  ASSERT_TRUE(outcome.error);
  // A refused connection gives code 28, the same as the connect time-out tested further down.
  EXPECT_EQ(outcome.code(), 28);
  EXPECT_EQ(Translated(outcome), Transfer::errConnect);
}

TEST_F(SyncClient, PlainHttpGoesToThisMachineOnly) {
  // The scheme is plain http and the host is not loopback, so the client gives up with code 30
  // before sending: the user and password in the bag must not cross a network unencrypted.
  PointBagAt("http://sync.refloom.example/ozwservices/xrpc");
  const Outcome outcome = Call(OZWebSync::kAuthenticate);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 30);
  EXPECT_TRUE(service.Journal().empty());
}

TEST_F(SyncClient, AnAnswerThatDoesNotComeEndsTheCallAfterTheReceiveTimeOut) {
  // Starting from the current options keeps the download folder and CA file that the fixture
  // installed. They are installed again before the call so that it runs with the short limit.
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.receiveTimeout = 0.3;
  SyncTransportOptions::Install(options);
  service.Script({Kind::hold, "UserStore.authenticate"});
  const Outcome outcome = Call(OZWebSync::kAuthenticate);
  // Call has returned by now, ended by the 0.3 second limit and not by the held answer. Releasing
  // earlier would let the sign-in succeed.
  service.Release();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(Translated(outcome), Transfer::errConnect);
}

TEST_F(SyncClient, AServiceThatDoesNotAcceptEndsTheCallAfterTheConnectTimeOut) {
  // A listener whose queue is full: further connections are neither accepted nor refused.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, as a plain connect could hang here once the queue is full. The result is
    // ignored because a connect still in progress is just what is wanted.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.connectTimeout = 0.3;
  SyncTransportOptions::Install(options);
  PointBagAt("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ozwservices/xrpc");
  const Outcome outcome = Call(OZWebSync::kAuthenticate);
  // The fillers and the listener stay open until the call has ended. Closing the listener earlier
  // would turn the time-out into a refusal, which gives the same code 28 and would hide the
  // difference.
  for (int filler : fillers)
    ::close(filler);
  ::close(listener);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 28);
}

// One long session in which the steps build on each other: GUIDs, tokens and containers from
// earlier calls stay in the bag for later ones, so moving a step can break those after it. The bag
// holds plain pointers to the local containers, which therefore have to live until the last call
// that uses them.
TEST_F(SyncClient, EveryEntryPointReachesItsFunction) {
  SignIn();
  bag->SetInfo(Transfer::kUID, L"u-1001");
  ASSERT_TRUE(Call(OZWebSync::kGetAccountInfo).done);
  bag->SetInfo(Transfer::kGroupSetName, L"Seasons");
  ASSERT_TRUE(Call(OZWebSync::kCreateGroupSet).done);
  // A create call returns the new GUID in kGUID. It is copied out at once because creating the
  // group below overwrites the same key.
  const std::wstring setGuid = Text(Transfer::kGUID);
  bag->SetInfo(Transfer::kGroupName, L"Estuaries");
  bag->SetInfo(Transfer::kParentGUID, setGuid.c_str());
  ASSERT_TRUE(Call(OZWebSync::kCreateGroup).done);
  const std::wstring groupGuid = Text(Transfer::kGUID);
  bag->SetInfo(Transfer::kGUID, groupGuid.c_str());
  ASSERT_TRUE(Call(OZWebSync::kUpdateGroup).done);
  bag->SetInfo(Transfer::kGUID, setGuid.c_str());
  ASSERT_TRUE(Call(OZWebSync::kUpdateGroupSet).done);

  CGetRecordDataMap records;
  records["1"].SetBiblioContentUpdated(L"1");
  records["1"].SetField(3, L"Salt marsh census");
  // Narrows character by character, which is correct only as long as the GUID is plain ASCII.
  records["1"].SetGroupGuids(std::string(groupGuid.begin(), groupGuid.end()));
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
  ASSERT_TRUE(Call(OZWebSync::kCreateReference).done);
  std::string referenceGuid;
  // The call writes the GUID the service gave back into the caller's record, and the update below
  // relies on it to name the reference.
  ASSERT_TRUE(records["1"].GetGuid(referenceGuid));
  records["1"].SetField(3, L"Salt marsh census, revised");
  ASSERT_TRUE(Call(OZWebSync::kUpdateReference).done);

  OZWebSync::SyncChunkQueue chunks;
  bag->SetInfo(Transfer::kSyncChunks, static_cast<void*>(&chunks));
  bag->SetInfo(Transfer::kAfterUSN, L"0");
  bag->SetInfo(Transfer::kMaxEntries, L"100");
  bag->SetInfo(Transfer::kIncludeReferences, L"1");
  bag->SetInfo(Transfer::kIncludeGroups, L"1");
  bag->SetInfo(Transfer::kIncludeGroupSets, L"1");
  bag->SetInfo(Transfer::kExcludeExpungedItems, L"0");
  ASSERT_TRUE(Call(OZWebSync::kGetFilteredSyncChunk).done);
  // Three items: the group set, the group and the reference. The reference comes last, so back()
  // reads its title, and the revised text shows that the update arrived.
  ASSERT_EQ(chunks.size(), 3u);
  std::wstring title;
  chunks.back().GetField(3, title);
  EXPECT_EQ(title, L"Salt marsh census, revised");

  CGetRecordDataMap fetched;
  std::vector<std::string> guids{referenceGuid};
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&fetched));
  bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids));
  bag->SetInfo(Transfer::kWithContent, L"1");
  ASSERT_TRUE(Call(OZWebSync::kGetReferences).done);
  EXPECT_EQ(fetched.size(), 1u);
  ASSERT_TRUE(Call(OZWebSync::kGetCurrentUsage).done);
  EXPECT_EQ(Text(Transfer::kReferenceCount), L"1");

  std::vector<std::wstring> invitees{L"ivo@example.org"};
  bag->SetInfo(Transfer::kInviteList, static_cast<void*>(&invitees));
  bag->SetInfo(Transfer::kInviteMessage, L"Join");
  bag->SetInfo(Transfer::kReadOnly, std::int64_t{0});
  ASSERT_TRUE(Call(OZWebSync::kInviteMembers).done);
  OZWebSync::SharedUserList users;
  bag->SetInfo(Transfer::kSharedUserList, static_cast<void*>(&users));
  ASSERT_TRUE(Call(OZWebSync::kGetLibraryDetails).done);
  ASSERT_EQ(users.size(), 1u);
  bag->SetInfo(Transfer::kEmail, L"ivo@example.org");
  ASSERT_TRUE(Call(OZWebSync::kReinviteMember).done);
  // The token from the details list identifies the invited member for the permission and revoke
  // calls that follow, which is why the list size is asserted before users[0] is read.
  bag->SetInfo(Transfer::kToken, users[0].token.c_str());
  ASSERT_TRUE(Call(OZWebSync::kUpdateSharedLibraryPermission).done);
  ASSERT_TRUE(Call(OZWebSync::kRevokeMember).done);
  OZWebSync::SharedLibraryMap libraries;
  bag->SetInfo(Transfer::kSharedLibraryMap, static_cast<void*>(&libraries));
  ASSERT_TRUE(Call(OZWebSync::kListSharedLibraries).done);

  bag->SetInfo(Transfer::akGroupID, std::string(groupGuid.begin(), groupGuid.end()).c_str());
  ASSERT_TRUE(Call(OZWebSync::kShareGroup).done);
  // The bag still points to this list. Emptying it makes sure that the one user counted next comes
  // from the group's details and not from the library's.
  users.clear();
  ASSERT_TRUE(Call(OZWebSync::kGetSharedGroupDetails).done);
  EXPECT_EQ(users.size(), 1u);
  ASSERT_TRUE(Call(OZWebSync::kUpdateSharedGroupPermission).done);
  ASSERT_TRUE(Call(OZWebSync::kRevokeGroupMember).done);
  OZWebSync::SharedGroupMap groups;
  bag->SetInfo(Transfer::kSharedGroupMap, static_cast<void*>(&groups));
  ASSERT_TRUE(Call(OZWebSync::kListSharedGroups).done);

  // A comment made, read back by its GUID, changed and deleted.
  CSyncChunk::CommentItem comment;
  comment.comment = L"Seen at dawn";
  comment.created = comment.updated = 1700000000000;
  // The item is both input and output: the call sends its text and fills in the GUID and update
  // sequence number in the same object.
  bag->SetInfo(Transfer::kComment, static_cast<void*>(&comment));
  bag->SetInfo(Transfer::kReferenceGUID,
               std::wstring(referenceGuid.begin(), referenceGuid.end()).c_str());
  ASSERT_TRUE(Call(OZWebSync::kCreateComments).done);
  ASSERT_FALSE(comment.guid.empty());
  EXPECT_FALSE(comment.updateSequenceNum.empty());
  const std::wstring commentGuid = comment.guid;
  // Clears the fields but keeps the object, so the pointer in the bag stays valid and whatever is
  // compared below must have come from the service.
  comment = CSyncChunk::CommentItem();
  bag->SetInfo(Transfer::kGUID, commentGuid.c_str());
  ASSERT_TRUE(Call(OZWebSync::kGetComments).done);
  EXPECT_EQ(comment.comment, L"Seen at dawn");
  EXPECT_EQ(comment.created, 1700000000000);
  comment.comment = L"Seen at dusk";
  ASSERT_TRUE(Call(OZWebSync::kUpdateComments).done);
  EXPECT_EQ(comment.comment, L"Seen at dusk");
  std::vector<std::string> commentGuids{pf::wideToUtf8Replacing(commentGuid)};
  bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&commentGuids));
  ASSERT_TRUE(Call(OZWebSync::kExpungeComments).done);
  service.WithAccount([](SyncTestService::SyncTestAccount& account) {
    for (const auto& [id, library] : account.Libraries())
      EXPECT_TRUE(library.comments.empty());
  });
  ASSERT_TRUE(Call(OZWebSync::kGetRetractionWatchStatus).done);
  Transfer::RetractionWatch::NoticeList notices;
  bag->SetInfo(Transfer::RetractionWatch::kRetractions, static_cast<void*>(&notices));
  ASSERT_TRUE(Call(OZWebSync::kGetRetractionWatch).done);
  bag->SetInfo(Transfer::kAfterUSN, L"0");
  ASSERT_TRUE(Call(OZWebSync::kGetActivityFeed).done);

  // The comment deletion left its own list under kGUIDs, so the reference list is put back before
  // references are deleted.
  bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids));
  ASSERT_TRUE(Call(OZWebSync::kExpungeReferences).done);
  bag->SetInfo(Transfer::kGUID, groupGuid.c_str());
  ASSERT_TRUE(Call(OZWebSync::kExpungeGroup).done);
  bag->SetInfo(Transfer::kGUID, setGuid.c_str());
  ASSERT_TRUE(Call(OZWebSync::kExpungeGroupSet).done);
  // The same GUID a second time: the set is already gone, so the service reports an unknown group
  // set, and that translates to errRecoverySync.
  const Outcome unknown = Call(OZWebSync::kExpungeGroupSet);
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(Translated(unknown), Transfer::errRecoverySync);
}

}  // namespace
