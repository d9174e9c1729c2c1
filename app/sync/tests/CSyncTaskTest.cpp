// The sync controller's web calls through CSyncTask, against the loopback service: each
// step reports its results (read as the controller's reports read them, SyncResults.h) and
// then its end, or one error.
#include "app/sync/Sync/CSyncTask.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/sync/Sync/SyncResults.h"
#include "app/sync/tests/SyncClientFixture.h"
#include "pf/TextConversion.h"

namespace {

using synctest::SyncClientTest;
using SyncTestService::ScriptedFault;

// Records what the task reports, one line each: the reports' lines, then the end of the
// step.
class RecordingSink : public ISyncSink {
 public:
  std::vector<std::string> events;
  bool ended() const {
    return !events.empty() && (events.back() == "complete" || events.back().rfind("error", 0) == 0);
  }
  bool add(std::string line) {
    events.push_back(std::move(line));
    return true;
  }

  void OnTaskComplete() override { (void)add("complete"); }
  bool OnTaskError(Transfer::error code) override {
    return add("error " + std::to_string(static_cast<int>(code)));
  }
};

class CSyncTaskTest : public SyncClientTest {
 protected:
  explicit CSyncTaskTest(SyncTestService::Service::Options options = {})
      : SyncClientTest(std::move(options)) {
    task.Initialize(&sink);
  }

  // Runs one step to its report; the events it added.
  std::vector<std::string> Step(const OZWebSync::Call& call, CSyncTask::Report report) {
    return Step({&call}, std::move(report));
  }
  std::vector<std::string> Step(std::initializer_list<const OZWebSync::Call*> calls,
                                CSyncTask::Report report) {
    sink.events.clear();
    task.Run(calls, bag.get(), std::move(report));
    EXPECT_TRUE(runtime.driver().runUntil([&] { return sink.ended(); }));
    return sink.events;
  }
  std::vector<std::string> Functions() {
    std::vector<std::string> out;
    for (const auto& entry : service.Journal())
      for (const auto& f : entry.functions)
        out.push_back(f);
    return out;
  }

  // Reports as the controller's steps make them: a line per result, and the results a
  // step must have.
  CSyncTask::Report Line(std::string line) {
    return [this, line](Transfer::ITransferDetails*) { return sink.add(line); };
  }
  CSyncTask::Report State() {
    return [this](Transfer::ITransferDetails* d) {
      const SyncResults::State state = SyncResults::ReadState(d);
      return sink.add("state " + std::to_string(state.fullSyncBefore) + " " +
                      std::to_string(state.recoverySyncBefore) + " " +
                      std::to_string(state.updateCount));
    };
  }
  CSyncTask::Report Stored(std::string prefix, const char* idKey, bool made) {
    return [this, prefix, idKey, made](Transfer::ITransferDetails* d) {
      SyncResults::Stored stored;
      if (!SyncResults::ReadStored(d, idKey, made, stored)) return false;
      return sink.add(prefix + " " + stored.guid + " " + stored.usn + " " + stored.id);
    };
  }
  CSyncTask::Report Records(std::string prefix) {
    return [this, prefix](Transfer::ITransferDetails* d) {
      return SyncResults::EachStoredRecord(d, [&](const SyncResults::Stored& stored) {
        (void)sink.add(prefix + " " + stored.guid + " " + stored.usn + " " + stored.id);
      });
    };
  }
  // A comment sent: its record emptied before the call, its GUID and USN read after it.
  std::vector<std::string> SendComment(bool made) {
    SyncResults::ForgetSentComment(bag.get(), made);
    return Step(made ? OZWebSync::kCreateComments : OZWebSync::kUpdateComments,
                [this, made](Transfer::ITransferDetails* d) {
                  SyncResults::Stored stored;
                  if (!SyncResults::ReadSentComment(d, made, stored)) return false;
                  return sink.add(std::string(made ? "comment+ " : "comment~ ") + stored.id + " " +
                                  stored.guid + " " + stored.usn);
                });
  }
  CSyncTask::Report Chunk() {
    return [this](Transfer::ITransferDetails* d) {
      return SyncResults::TakeChunk(d) && sink.add("chunk");
    };
  }

  RecordingSink sink;
  CSyncTask task;
};

using Events = std::vector<std::string>;

TEST_F(CSyncTaskTest, AStepSignsInOnceThenReportsItsResultsAndItsEnd) {
  service.WithAccount([](SyncTestService::SyncTestAccount& account) {
    account.fullSyncBefore = "1702857600000";  // beyond 32 bits: every digit kept
    account.recoverySyncBefore = "5";
  });
  auto state = Step(OZWebSync::kGetSyncState, State());
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(state[0].rfind("state 1702857600000 5 ", 0), 0u) << state[0];
  EXPECT_EQ(state[1], "complete");
  // The token is kept: the second step sends its call alone.
  service.ClearJournal();
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(Functions(), (std::vector<std::string>{"UserStore.getAccountInfo"}));
}

TEST_F(CSyncTaskTest, StoreCallsReportTheirGuidsAndRecordsInKeyOrder) {
  bag->SetInfo(Transfer::kUID, L"u-1001");
  bag->SetInfo(Transfer::kGroupSetName, L"Seasons");
  bag->SetInfo(Transfer::akGroupSetID, "SET-7");
  SyncResults::ForgetStored(bag.get());
  auto set = Step(OZWebSync::kCreateGroupSet, Stored("set+", Transfer::akGroupSetID, true));
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].rfind("set+ ", 0), 0u);
  EXPECT_NE(set[0].find(" SET-7"), std::string::npos);
  const std::wstring setGuid = Text(Transfer::kGUID);

  bag->SetInfo(Transfer::kGroupName, L"Estuaries");
  bag->SetInfo(Transfer::kParentGUID, setGuid.c_str());
  bag->SetInfo(Transfer::kGroupID, L"104");
  SyncResults::ForgetStored(bag.get());
  auto group = Step(OZWebSync::kCreateGroup, Stored("group+", Transfer::akGroupID, true));
  ASSERT_EQ(group.size(), 2u);
  EXPECT_NE(group[0].find(" 104"), std::string::npos);
  EXPECT_EQ(group[1], "complete");

  CGetRecordDataMap records;
  for (const char* key : {"a", "c", "b"}) {
    records[key].SetBiblioContentUpdated(L"1");
    records[key].SetField(3, L"Salt marsh census");
    records[key].SetID(std::string("rec-") + key);
  }
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
  auto refs = Step(OZWebSync::kCreateReference, Records("ref+"));
  ASSERT_EQ(refs.size(), 4u);
  EXPECT_NE(refs[0].find("rec-a"), std::string::npos);
  EXPECT_NE(refs[1].find("rec-b"), std::string::npos);
  EXPECT_NE(refs[2].find("rec-c"), std::string::npos);
  EXPECT_EQ(refs[3], "complete");

  CGetRecordDataMap none;
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&none));
  EXPECT_EQ(Step(OZWebSync::kExpungeReferences, Line("refs-")), (Events{"refs-", "complete"}));
}

// A sent comment reports the GUID and USN of its own reply: a reply without them fails the
// call rather than reporting what the comment record held before.
TEST_F(CSyncTaskTest, CommentCallsReportTheirOwnGuidAndUsn) {
  CGetRecordDataMap records;
  records["r"].SetBiblioContentUpdated(L"1");
  records["r"].SetField(3, L"Salt marsh census");
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
  ASSERT_EQ(Step(OZWebSync::kCreateReference, Records("ref+")).back(), "complete");
  std::string referenceGuid;
  ASSERT_TRUE(records["r"].GetGuid(referenceGuid));

  CSyncChunk::CommentItem comment;
  comment.guid = L"stale-guid";
  comment.updateSequenceNum = "1";
  comment.comment = L"Low tide at six";
  bag->SetInfo(Transfer::kComment, static_cast<void*>(&comment));
  bag->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str());
  bag->SetInfo(Transfer::akOZRecID, "rec-9");
  const Events made = SendComment(true);
  ASSERT_EQ(made.size(), 2u);
  const std::string guid = pf::wideToUtf8Replacing(comment.guid);
  EXPECT_NE(guid, "stale-guid");
  EXPECT_EQ(made[0], "comment+ rec-9 " + guid + " " + comment.updateSequenceNum);

  bag->SetInfo(Transfer::akGUID, guid.c_str());
  const std::string before = comment.updateSequenceNum;
  const Events changed = SendComment(false);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_NE(comment.updateSequenceNum, before);
  EXPECT_EQ(changed[0], "comment~ rec-9 " + guid + " " + comment.updateSequenceNum);

  for (const char* name : {"ReferenceStore.createComments", "ReferenceStore.updateComments"}) {
    SCOPED_TRACE(name);
    service.Script({ScriptedFault::Kind::rawReply, name,
                    std::string("<response><fn name=\"") + name +
                        "\" rc=\"OK\"><list><map>"
                        "<val name=\"comment\">x</val></map></list></fn></response>"});
    EXPECT_EQ(SendComment(std::string(name).find("create") != std::string::npos),
              (Events{"error 16"}));
  }
  std::vector<std::string> guids{guid};
  bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids));
  EXPECT_EQ(Step(OZWebSync::kExpungeComments, Line("comments-")),
            (Events{"comments-", "complete"}));
}

TEST_F(CSyncTaskTest, FailuresGiveOneErrorAndNoCompletion) {
  // A fault of the service, a cancel, and a chunk reply that lacks its high USN.
  service.Script({ScriptedFault::Kind::errorReply, "UserStore.getAccountInfo", "no such user",
                  "Server.AuthenticationToken.registrationError"});
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"error 8"}));

  service.Script({ScriptedFault::Kind::hold, "ReferenceStore.getSyncState"});
  sink.events.clear();
  task.Run(OZWebSync::kGetSyncState, bag.get(), State());
  ASSERT_TRUE(service.WaitForHeld(1));
  CSyncTask::CancelAll();
  ASSERT_TRUE(runtime.driver().runUntil([&] { return sink.ended(); }));
  service.Release();
  EXPECT_EQ(sink.events, (Events{"error 18"}));

  // A call the bag cannot make starts nothing, and says so.
  bag->SetInfo(Transfer::kSharedGroupMap, static_cast<void*>(nullptr));
  EXPECT_EQ(Step({&OZWebSync::kListSharedGroups, &OZWebSync::kGetActivityFeed}, Line("feed")),
            (Events{"error 15"}));
}

// A chunk that ends no higher than it began, while the account has more, would be asked
// for again without end: it fails the step instead.
TEST_F(CSyncTaskTest, AChunkThatMakesNoProgressFailsTheStep) {
  struct Case {
    const char* name;
    const char* after;
    const char* high;
    const char* count;
    Events events;
  };
  const Case cases[] = {
      {"progress", "0", "3", "9", {"chunk", "complete"}},
      {"the same high USN again", "3", "3", "9", {"error 16"}},
      {"a high USN below the asked one", "5", "3", "9", {"error 16"}},
      {"the last chunk", "9", "9", "9", {"chunk", "complete"}},
      {"nothing left", "4", "0", "9", {"chunk", "complete"}},
  };
  OZWebSync::SyncChunkQueue queue;
  bag->SetInfo(Transfer::kSyncChunks, static_cast<void*>(&queue));
  bag->SetInfo(Transfer::kMaxEntries, L"10");
  bag->SetInfo(Transfer::kIncludeReferences, L"1");
  bag->SetInfo(Transfer::kIncludeGroups, L"0");
  bag->SetInfo(Transfer::kIncludeGroupSets, L"0");
  bag->SetInfo(Transfer::kExcludeExpungedItems, L"0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag->SetInfo(Transfer::akAfterUSN, c.after);
    bag->SetInfo(Transfer::akUpdateCount, c.count);
    service.Script({ScriptedFault::Kind::rawReply, "ReferenceStore.getFilteredSyncChunk",
                    std::string("<response><fn name=\"ReferenceStore.getFilteredSyncChunk\" "
                                "rc=\"OK\"><map><val name=\"chunkHighUSN\">") +
                        c.high + "</val></map></fn></response>"});
    EXPECT_EQ(Step(OZWebSync::kGetFilteredSyncChunk, Chunk()), c.events);
  }
}

// A batch of references of which the service refused one: the others are reported as
// stored, the refused one is not, and the step fails.
TEST_F(CSyncTaskTest, ARefusedReferenceOfABatchFailsTheStepAfterTheStoredOnes) {
  CGetRecordDataMap records;
  for (const char* key : {"a", "b", "c"}) {
    records[key].SetBiblioContentUpdated(L"1");
    records[key].SetField(3, L"Salt marsh census");
    records[key].SetID(std::string("rec-") + key);
  }
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
  const auto made = [](const char* guid, const char* usn) {
    return std::string(
               "<fn name=\"ReferenceStore.createReference\" rc=\"OK\"><map><val "
               "name=\"guid\">") +
           guid + "</val><val name=\"updateSequenceNum\">" + usn + "</val></map></fn>";
  };
  service.Script({ScriptedFault::Kind::rawReply, "ReferenceStore.createReference",
                  "<response>" + made("g-a", "1") +
                      "<fn name=\"ReferenceStore.createReference\" rc=\"Error\"><error "
                      "code=\"Server.x\">Refused</error></fn>" +
                      made("g-c", "3") + "</response>"});
  EXPECT_EQ(Step(OZWebSync::kCreateReference, Records("ref+")),
            (Events{"ref+ g-a 1 rec-a", "ref+ g-c 3 rec-c", "error 16"}));
}

TEST_F(CSyncTaskTest, ADeletedTaskReportsNothing) {
  auto doomed = std::make_unique<CSyncTask>();
  doomed->Initialize(&sink);
  service.Script({ScriptedFault::Kind::hold, "ReferenceStore.getSyncState"});
  SignIn();  // so that the call starts at once
  doomed->Run(OZWebSync::kGetSyncState, bag.get(), State());
  ASSERT_TRUE(service.WaitForHeld(1));
  doomed.reset();
  bag->SetInfo(Transfer::kSyncUpdateCount, L"");
  service.Release();
  // Its reply is read nowhere, since the bag and the containers it would fill may have gone
  // with the task's owner (a closed library's do), and reported nowhere.
  ASSERT_TRUE(runtime.driver().runUntil([&] { return runtime.runtime().workInFlight() == 0; }));
  runtime.driver().runFor(0.05);
  EXPECT_EQ(Text(Transfer::kSyncUpdateCount), L"");
  EXPECT_TRUE(sink.events.empty());
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
}

// A run's calls take turns on one kept-alive connection: one connection for the run, and
// over TLS one handshake. What bounds a call still bounds each call on it, and a call that
// fails there leaves the next one a new connection.
TEST_F(CSyncTaskTest, TheCallsOfARunTakeTurnsOnOneKeptConnection) {
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.maxReplyBytes = 64 * 1024;
  SyncTransportOptions::Install(options);
  (void)Step(OZWebSync::kGetSyncState, State());
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(Step({&OZWebSync::kGetCurrentUsage, &OZWebSync::kGetAccountInfo}, Line("usage")),
            (Events{"usage", "complete"}));
  EXPECT_EQ(service.Journal().size(), 5u);
  EXPECT_EQ(service.Connections(), 1u);

  ScriptedFault large(ScriptedFault::Kind::largeReply, "ReferenceStore.getSyncState");
  large.length = 1 << 20;
  service.Script(large);
  const Events refused = Step(OZWebSync::kGetSyncState, State());
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind("error", 0), 0u);
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(service.Connections(), 2u);
}

TEST_F(CSyncTaskTest, OverTlsTheRunMakesOneHandshake) {
  pf::test::TempDir scratch{"refloom-sync-task-tls"};
  std::string certificate, key;
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  SyncTestService::Service secure({certificate, key});
  PointBagAt(secure.Url("localhost"));
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.caFile = certificate;
  SyncTransportOptions::Install(options);
  (void)Step(OZWebSync::kGetSyncState, State());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(secure.Journal().size(), 5u);
  EXPECT_EQ(secure.Connections(), 1u);
}

// A cancel ends the calls under way and their connections; the run's next call opens a
// new one and is not cancelled with them. A call that starts while another holds the kept
// connection gets one of its own.
TEST_F(CSyncTaskTest, ACancelEndsOnlyTheCallsUnderWay) {
  SignIn();
  service.ClearJournal();
  service.Script({ScriptedFault::Kind::hold, "ReferenceStore.getSyncState"});
  task.Run(OZWebSync::kGetSyncState, bag.get(), State());
  ASSERT_TRUE(service.WaitForHeld(1));
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  sink.events.clear();
  CSyncTask::CancelAll();
  ASSERT_TRUE(runtime.driver().runUntil([&] { return sink.ended(); }));
  service.Release();
  EXPECT_EQ(sink.events, (Events{"error 18"}));
  const std::size_t before = service.Connections();
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(service.Connections(), before + 1);
}

// A service that closes its connections after two requests, without a word: each call
// that finds the kept connection closed opens another, and nothing is sent twice.
class CSyncTaskShortConnections : public CSyncTaskTest {
 protected:
  CSyncTaskShortConnections() : CSyncTaskTest(Options()) {}
  static SyncTestService::Service::Options Options() {
    SyncTestService::Service::Options options;
    options.requestsPerConnection = 2;
    return options;
  }
};

TEST_F(CSyncTaskShortConnections, AConnectionTheServiceClosedIsOpenedAgain) {
  CGetRecordDataMap records;
  records["a"].SetBiblioContentUpdated(L"1");
  records["a"].SetField(3, L"Salt marsh census");
  records["a"].SetID("rec-a");
  bag->SetInfo(Transfer::kUID, L"u-1001");
  bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&records));
  const auto creates = [&] {
    std::size_t count = 0;
    for (const std::string& function : Functions())
      count += function == "ReferenceStore.createReference" ? 1 : 0;
    return count;
  };
  // The sign-in and the state, then calls that find their connection closed.
  (void)Step(OZWebSync::kGetSyncState, State());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(Step(OZWebSync::kCreateReference, Records("ref+")).back(), "complete");
  EXPECT_EQ(creates(), 1u);

  // A create whose answer is lost fails its step; it is not sent again.
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  service.Script({ScriptedFault::Kind::lostAnswer, "ReferenceStore.createReference"});
  EXPECT_EQ(Step(OZWebSync::kCreateReference, Records("ref+")).back().rfind("error", 0), 0u);
  EXPECT_EQ(creates(), 2u);
  EXPECT_EQ(Step(OZWebSync::kGetAccountInfo, Line("account")), (Events{"account", "complete"}));
  EXPECT_EQ(service.Journal().size(), 9u);
  EXPECT_EQ(service.Connections(), 5u);
}

}  // namespace
