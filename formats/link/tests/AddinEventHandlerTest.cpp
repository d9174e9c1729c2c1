/*
 * Checks how the add-in answers events from the desktop application, without Word or the
 * application being present. Each test builds events by hand and passes them straight to the
 * handler's Handle; the fixture's commands stand in for Word and record what reached them.
 * Switches in the fixture decide whether Word is active, whether a command fails and whether a
 * second one arrives meanwhile. Tests then compare the reply, the status and the records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/link/AddinEventHandler.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace L = WT::Link;

// A document with fixed answers, so that a reply can be traced to it: the name and the author
// "Smith" appear nowhere else in the fixture.
class Document : public WT::IMDLSink {
 public:
  std::wstring GetDocName() override { return L"Paper.docx"; }
  std::int32_t GetDocID() override { return 3; }
  std::vector<WT::Citation> GetCitations() override {
    WT::Citation c;
    c.Author = L"Smith";
    return {c};
  }
};

// The commands capture the fixture and read its switches when they run, so a test can change
// wordActive_, failWith_ or nested_ after the handler has been built.
class AddinEventHandlerTest : public ::testing::Test {
 protected:
  AddinEventHandlerTest() {
    WT::AddinEventHandler::Commands commands;
    commands.insertCitations = [this](std::vector<WT::Citation> c,
                                      std::vector<WT::RetractedReference>) {
      // Recorded before any failure is thrown, so inserted_ counts the commands that were started,
      // not those that succeeded.
      inserted_.push_back(std::move(c));
      // Sends the same event while this command is still running. The handler has to refuse it:
      // nested_ is still true, so an accepted one would come back here without end.
      if (nested_) handler_->Handle(insertEvent_, nestedReply_);
      if (failWith_ == 1) AfxThrowOleDispatchException(0, L"The document is read-only.");
      if (failWith_ == 2) AfxThrowUserException();
      if (failWith_ == 3) throw 42;
    };
    commands.reportFailure = [this](const std::wstring& text) { reported_.push_back(text); };
    commands.isWordActive = [this] { return wordActive_; };
    commands.activateWord = [this] { ++activations_; };
    commands.alertSound = [this] { ++sounds_; };
    commands.formatResult = [this](WT::FormatResult r) { results_.push_back(std::move(r)); };
    // The application's process id is asked for through a function, so the handler sees the
    // current value of appPid_.
    handler_ = std::make_unique<WT::AddinEventHandler>(commands, [this] { return appPid_; });
    std::vector<WT::Citation> citations(1);
    citations[0].Author = L"Jones";
    insertEvent_ = Event(L::kInsertCitations);
    insertEvent_.putParam(L::ArgumentKeyword(1), L::ArchiveArgument(L::ArchiveBytesOf(citations)));
  }

  // The process descriptor only completes the event: nothing is sent to process 1, since the tests
  // hand the event to Handle themselves.
  static pf::ae::Event Event(pf::FourCC id) {
    return pf::ae::Event(L::kEventClass, id, pf::ae::Descriptor::fromProcessID(1));
  }

  // Returns the reply as the handler filled it in. The status is separate, because a refused event
  // may be visible only there.
  pf::ae::Event Send(const pf::ae::Event& event, pf::ae::Status* status = nullptr) {
    pf::ae::Event reply = pf::ae::Event::replyTo(event);
    const pf::ae::Status s = handler_->Handle(event, reply);
    if (status != nullptr) *status = s;
    return reply;
  }

  pf::test::TestRuntime runtime_;
  pf::test::TempDir dir_;
  // Members are constructed in the order they are declared, so dir_ has to stay above prefs_,
  // which takes its path.
  pf::test::ScopedPreferences prefs_{dir_.path()};
  std::unique_ptr<WT::AddinEventHandler> handler_;
  std::optional<pid_t> appPid_ = 777;
  bool wordActive_ = true;
  bool nested_ = false;
  int failWith_ = 0;  // 1 an error with its text, 2 a refusal the user was told of, 3 other
  std::vector<std::wstring> reported_;
  int activations_ = 0;
  int sounds_ = 0;
  pf::ae::Event insertEvent_;
  pf::ae::Event nestedReply_;
  std::vector<std::vector<WT::Citation>> inserted_;
  std::vector<WT::FormatResult> results_;
};

TEST_F(AddinEventHandlerTest, PingVersionAndKeyBindings) {
  EXPECT_EQ(L::GetResultLong(Send(Event(L::kPing))), 0);
  WT::SetActiveServer(1);
  // With another source active the ping is answered without a result, whereas the desktop
  // application's id 0 gave the result 0 above.
  EXPECT_FALSE(Send(Event(L::kPing)).hasParam(L::kResult));
  EXPECT_EQ(std::wstring(WT::GetActiveServerPrefix()), L"OZW.");
  WT::SetActiveServer(2);
  EXPECT_EQ(std::wstring(WT::GetActiveServerName()), L"Refloom 20");

  EXPECT_TRUE(L::ValidateCompatibleInterfaceVersion(Send(Event(L::kVersionRequest))));

  pf::ae::Event gkbb = Event(L::kGetKeyBinding);
  gkbb.putParam(L::ArgumentKeyword(1), L::ShortArgument(99));
  // An index without a binding gives 0, not an exception.
  EXPECT_EQ(L::GetResultLong(Send(gkbb)), 0);
  gkbb.putParam(L::ArgumentKeyword(1), L::ShortArgument(4));
  // Two 16-bit halves in one long: 4864 in the upper half and 50 | 4096 = 4146 in the lower,
  // together 318771250.
  EXPECT_EQ(L::GetResultLong(Send(gkbb)), (4864 << 16) | (50 | 4096));
  // An index that is no 16-bit integer is refused with the argument named, not read as one.
  gkbb.putParam(L::ArgumentKeyword(1), L::TextArgument("4"));
  const pf::ae::Event refused = Send(gkbb);
  EXPECT_FALSE(refused.hasParam(L::kResult));
  ASSERT_TRUE(refused.hasParam(L::kException));
  EXPECT_EQ(refused.param(L::kException)->nth(1)->toText(),
            "Argument 1 of the call is not of the kind the call expects.");
}

TEST_F(AddinEventHandlerTest, OtherProcessesAreRefused) {
  pf::ae::Event foreign = insertEvent_;
  // 555 differs from the 777 that the fixture names as the application, so the same event is first
  // refused and then, with only the sender changed, carried out.
  foreign.setSenderPid(555);
  pf::ae::Status status = 0;
  Send(foreign, &status);
  EXPECT_EQ(status, pf::ae::kErrEventNotPermitted);
  EXPECT_TRUE(inserted_.empty());
  foreign.setSenderPid(777);
  Send(foreign, &status);
  EXPECT_EQ(status, pf::ae::kNoErr);
  EXPECT_EQ(inserted_.size(), 1u);
}

TEST_F(AddinEventHandlerTest, InsertionsAreGuardedAndDeferredWithTheirOwnValues) {
  // While a command runs, another is refused and the application is told.
  nested_ = true;
  Send(insertEvent_);
  nested_ = false;
  // One entry, from the outer command; the inner one was stopped before it reached insertCitations
  // and shows up as the sound and the exception in its own reply.
  EXPECT_EQ(inserted_.size(), 1u);
  EXPECT_EQ(sounds_, 1);
  EXPECT_TRUE(nestedReply_.hasParam(L::kException));

  // Not active: the insertion waits for the activation, holding its own copy.
  wordActive_ = false;
  Send(insertEvent_);
  EXPECT_EQ(activations_, 1);
  EXPECT_TRUE(handler_->HasDeferredCommand());
  // Emptying the event shows that the waiting command does not refer back to it; the citation by
  // Jones must still arrive.
  insertEvent_ = pf::ae::Event();  // the event is gone by then
  handler_->OnWordActivated();
  ASSERT_EQ(inserted_.size(), 2u);
  EXPECT_EQ(inserted_[1][0].Author, CString(L"Jones"));
  handler_->OnWordActivated();
  EXPECT_EQ(inserted_.size(), 2u);  // exactly once
}

// Runs each kind of failure twice, at once and deferred. A deferred command has already sent its
// reply, so its error can only go to the user, except for a refusal the user was told of, which
// must not be reported twice.
TEST_F(AddinEventHandlerTest, ADeferredCommandThatFailsTellsWhatItsReplyWouldHave) {
  struct Case {
    int fail;
    std::string replied;         // in the reply when the command runs at once
    std::wstring reportedLater;  // to the user when it ran deferred; empty: nothing more
  };
  const Case cases[] = {
      {1, "The document is read-only.", L"The document is read-only."},
      {2, "The command was not carried out.", L""},
      {3, "An unknown error occurred.", L"An unknown error occurred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    failWith_ = c.fail;
    reported_.clear();
    // The previous round left Word inactive, so this has to be set again for the command to run at
    // once.
    wordActive_ = true;
    const pf::ae::Event reply = Send(insertEvent_);
    ASSERT_TRUE(reply.hasParam(L::kException));
    EXPECT_EQ(reply.param(L::kException)->nth(1)->toText(), c.replied);
    EXPECT_TRUE(reported_.empty());

    wordActive_ = false;
    EXPECT_FALSE(Send(insertEvent_).hasParam(L::kException));  // it waits: nothing failed yet
    handler_->OnWordActivated();
    // The running mark must be cleared after a failure too; otherwise the next round's insertion
    // would be refused as a second command.
    EXPECT_FALSE(handler_->CommandRunning());
    if (c.reportedLater.empty()) {
      EXPECT_TRUE(reported_.empty());
    } else {
      ASSERT_EQ(reported_.size(), 1u);
      EXPECT_EQ(reported_[0], c.reportedLater);
    }
  }
}

TEST_F(AddinEventHandlerTest, DocumentSinksAndReleases) {
  Document doc;
  // The returned id is how events address the document: it goes into kObjectID, and the dispatch
  // id picks the call, here 1 for the name, 3 for the citations and 0 for the release.
  const std::int32_t id = handler_->PassSink(&doc);
  pf::ae::Event name = Event(L::kDocumentSink);
  name.putParam(L::kObjectID, pf::ae::Descriptor::fromUnsigned64(static_cast<std::uint64_t>(id)));
  name.putParam(L::kDispatchID, pf::ae::Descriptor::fromLong(1));
  EXPECT_EQ(L::GetResultText(Send(name)), "Paper.docx");

  pf::ae::Event cites = name;
  cites.putParam(L::kDispatchID, pf::ae::Descriptor::fromLong(3));
  // Token 9 is an arbitrary choice; the reply must carry it in slot 1, or GetByRefBytes finds
  // nothing.
  cites.putParam(L::ArgumentKeyword(1), L::ArchiveByRefArgument("", 9));
  std::vector<WT::Citation> back;
  ASSERT_TRUE(L::LoadArchiveBytes(*L::GetByRefBytes(Send(cites), 1, 9), back));
  EXPECT_EQ(back[0].Author, CString(L"Smith"));

  pf::ae::Event release = name;
  release.putParam(L::kDispatchID, pf::ae::Descriptor::fromLong(0));
  Send(release);
  EXPECT_EQ(handler_->ApplicationReferences(&doc), 0);
  Send(release);  // a second release frees nothing
  // The id no longer leads to the document, so the same request that gave "Paper.docx" now has no
  // result.
  EXPECT_FALSE(Send(name).hasParam(L::kResult));
}

TEST_F(AddinEventHandlerTest, FormatResultOnlyAfterARequest) {
  WT::FormatResult result;
  result.RefList.push_back({CStyledString(L"Entry"), {}});
  pf::ae::Event fbib = Event(L::kFormattedBibliography);
  fbib.putParam(L::ArgumentKeyword(1), L::ArchiveArgument(L::ArchiveBytesOf(result)));
  pf::ae::Status status = 0;
  Send(fbib, &status);
  // Without a format request waiting, the result is turned away as not handled and must not reach
  // formatResult.
  EXPECT_EQ(status, pf::ae::kErrEventNotHandled);
  handler_->ExpectFormatResult();
  Send(fbib);
  // One expectation admits one result: the second identical event adds nothing, so results_ holds
  // a single entry.
  Send(fbib);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], result);
}

}  // namespace
