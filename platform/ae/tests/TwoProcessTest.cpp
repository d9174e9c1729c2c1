// Two real processes exchanging 'PNWS' events: this test and pf_ae_peer.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "pf/Runtime.h"
#include "pf/SystemClock.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/ae/SocketFolder.h"
#include "pf/ae/Wire.h"
#include "pf/test/TestRuntime.h"
#include "platform/ae/tests/AeTestSupport.h"

namespace pf::ae {
namespace {

using test::PeerProcess;

constexpr FourCC kPNWS = fourcc("PNWS");
constexpr FourCC kRSLT = fourcc("RSLT");

// Members are built in order and destroyed in reverse, so the runtime folder is in place before
// the runtime starts and outlasts it. Peers are locals of the test bodies and so are gone before
// either.
class TwoProcessTest : public ::testing::Test {
 protected:
  test::ScopedRuntimeDir runtimeDir_;
  pf::test::TestRuntime rt_;

  // The array reference accepts only literals of four characters and their closing zero, so an id
  // of the wrong length does not compile.
  Event pnws(const char (&id)[5], pid_t pid) {
    return Event(kPNWS, fourcc(id), Descriptor::fromProcessID(pid));
  }
  // The ids of the 'PNWS' events the peer has received, in order.
  std::vector<FourCC> receivedBy(pid_t pid) {
    // The peer answers RCVD with a list of event ids as its direct object. No such parameter gives
    // an empty result, and an item that is not a type code counts as 0, so both show up as a
    // mismatch in the caller's comparison.
    Event reply;
    // EXPECT, since a gtest ASSERT returns without a value and cannot be used in a function that
    // has a result.
    EXPECT_EQ(Manager::shared().send(pnws("RCVD", pid), &reply, SendMode::WaitReply), kNoErr);
    std::vector<FourCC> ids;
    if (auto* l = reply.param(kKeyDirectObject))
      for (auto& d : l->items())
        ids.push_back(d.toType().value_or(0));
    return ids;
  }
};

TEST_F(TwoProcessTest, PingIsAnsweredWithRsltOnlyByTheDesktopSource) {
  PeerProcess desktop({"serve", "--bundle", "com.microsoft.Word"});
  PeerProcess online({"serve", "--bundle", "com.microsoft.Word", "--online"});
  ASSERT_TRUE(desktop.ready() && online.ready());

  // Both peers carry the same bundle identifier, so only the process id tells them apart.
  Event ping = pnws("PING", desktop.pid());
  Event reply;
  ASSERT_EQ(Manager::shared().send(ping, &reply, SendMode::WaitReply), kNoErr);
  EXPECT_TRUE(reply.isReply());
  EXPECT_EQ(reply.returnID(), ping.returnID());
  EXPECT_EQ(reply.senderPid(), desktop.pid());
  const Descriptor* rslt = reply.param(kRSLT);
  ASSERT_NE(rslt, nullptr);
  EXPECT_EQ(rslt->type(), kTypeLong);
  EXPECT_EQ(rslt->toLong(), 0);
  EXPECT_EQ(reply.errorNumber(), kNoErr);

  Event fromOnline;
  ASSERT_EQ(Manager::shared().send(pnws("PING", online.pid()), &fromOnline, SendMode::WaitReply),
            kNoErr);
  // The online peer does reply, and the send succeeds; the missing RSLT is the only sign that sets
  // it apart from the desktop one, whose RSLT is a long of 0.
  EXPECT_FALSE(fromOnline.hasParam(kRSLT));
  EXPECT_EQ(Manager::shared().connectionCount(), 0u);
}

TEST_F(TwoProcessTest, NoReplyEventsArriveInOrder) {
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  // These ids are plain pointers at run time, which pnws() does not take, so the events are built
  // by hand with fourccFromText.
  for (const char* id : {"ACTW", "FMTB", "ITLB", "DAIP", "NLBC", "OZSD"})
    ASSERT_EQ(Manager::shared().send(
                  Event(kPNWS, fourccFromText(id), Descriptor::fromProcessID(word.pid())), nullptr,
                  SendMode::NoReply),
              kNoErr);
  // NoReply sends give no sign of when they were handled. The RCVD query inside receivedBy is sent
  // after all six and waits for its answer, so it also serves as the point to wait for.
  EXPECT_EQ(receivedBy(word.pid()),
            (std::vector<FourCC>{fourcc("ACTW"), fourcc("FMTB"), fourcc("ITLB"), fourcc("DAIP"),
                                 fourcc("NLBC"), fourcc("OZSD")}));
}

TEST_F(TwoProcessTest, QueuedReplyArrivesAsAnswerEventWithItsReturnId) {
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  std::vector<Event> answers;
  // A queued reply does not come back through send; it is delivered as an event of its own to the
  // handler for kClassCore and kEventAnswer.
  Manager::shared().installHandler(kClassCore, kEventAnswer, [&](const Event& e, Event&) {
    answers.push_back(e);
    return kNoErr;
  });
  Event first = pnws("PING", word.pid());
  Event second = pnws("PING", word.pid());
  ASSERT_EQ(Manager::shared().send(first, nullptr, SendMode::QueueReply), kNoErr);
  ASSERT_EQ(Manager::shared().send(second, nullptr, SendMode::QueueReply), kNoErr);
  EXPECT_TRUE(answers.empty());  // the send returned at once
  EXPECT_EQ(Manager::shared().pendingQueuedReplies(), 2u);
  // Answers are delivered only while the run loop turns, so nothing can have reached the handler
  // before this point.
  ASSERT_TRUE(rt_.driver().runUntil([&] { return answers.size() == 2; }));
  std::vector<std::int16_t> ids{answers[0].returnID(), answers[1].returnID()};
  // The two replies may arrive in either order, so both lists of return ids are sorted before they
  // are compared.
  std::sort(ids.begin(), ids.end());
  std::vector<std::int16_t> sent{first.returnID(), second.returnID()};
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(ids, sent);
  for (auto& a : answers) {
    EXPECT_TRUE(a.isReply());
    EXPECT_EQ(a.param(kRSLT)->toLong(), 0);
  }
  EXPECT_EQ(Manager::shared().pendingQueuedReplies(), 0u);
}

TEST_F(TwoProcessTest, SignatureAddressAndDescriptorsSurviveTheTrip) {
  PeerProcess word({"serve", "--signature", "MSWD"});
  ASSERT_TRUE(word.ready());
  // The items strain different parts of the encoding: UTF-8 sequences of two, three and four
  // bytes, a double far below the range of a float, an integer with all 64 bits set, a block that
  // needs several socket writes, and a null descriptor inside a record.
  auto value = Descriptor::list();
  value.append(Descriptor::fromText("Zoë ✓ \xF0\x9F\x93\x9A"));
  value.append(Descriptor::fromDouble(1e-300));
  value.append(Descriptor::fromUnsigned64(~0ULL));
  auto rec = Descriptor::record();
  rec.put(fourcc("ARAY"),
          Descriptor(fourcc("ARAY"), std::string(300000, '\xA5')));  // > a socket buffer
  rec.put(fourcc("none"), Descriptor());
  value.append(rec);
  Event echo(kPNWS, fourcc("ECHO"), Descriptor::fromSignature(fourcc("MSWD")));
  echo.putParam(kKeyDirectObject, value);
  Event reply;
  ASSERT_EQ(Manager::shared().send(echo, &reply, SendMode::WaitReply), kNoErr);
  ASSERT_NE(reply.param(kKeyDirectObject), nullptr);
  EXPECT_EQ(*reply.param(kKeyDirectObject), value);
}

// A long document's request and its result go both ways whole though they are far over the
// 16 MiB a frame once carried: here 40 MiB in pieces (as an archive goes) and one large text,
// written as the socket takes them. Over the link's bound the send says so and sends nothing.
TEST_F(TwoProcessTest, MessagesOverSixteenMiBTravelBothWaysAndTooLargeOnesAreRefused) {
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  auto pieces = Descriptor::list();
  // This makes 9218 pieces of 4095 bytes, 37747710 in all and just under 36 MiB. The letter
  // changes from piece to piece, so swapped neighbours would show in the comparison.
  for (std::size_t i = 0; i < (36u << 20) / 4095; ++i)
    pieces.append(Descriptor(fourcc("ARAY"), std::string(4095, static_cast<char>('a' + i % 26))));
  auto value = Descriptor::list();
  value.append(std::move(pieces));
  value.append(Descriptor::fromText(std::string(4u << 20, 'z')));
  for (SendMode mode : {SendMode::WaitReply, SendMode::QueueReply}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Event echo = pnws("ECHO", word.pid());
    echo.putParam(kKeyDirectObject, value);
    // The contents alone, pieces and 4 MiB of text, fall 1026 bytes short of 40 MiB; the
    // descriptors' own heads carry the payload over it.
    ASSERT_GT(Wire::eventPayloadSize(echo), 40u << 20);
    Event reply;
    if (mode == SendMode::WaitReply) {
      ASSERT_EQ(Manager::shared().send(echo, &reply, mode), kNoErr);
    } else {
      std::optional<Event> answer;
      Manager::shared().installHandler(kClassCore, kEventAnswer, [&](const Event& e, Event&) {
        answer = e;
        return kNoErr;
      });
      ASSERT_EQ(Manager::shared().send(echo, nullptr, mode, 60), kNoErr);
      // The result is kept in a variable so that the handler, which refers to the local answer, is
      // removed first. An ASSERT on the wait itself could return and leave the handler with a
      // dangling reference.
      const bool answered = rt_.driver().runUntil([&] { return answer.has_value(); });
      (void)Manager::shared().removeHandler(kClassCore, kEventAnswer);
      ASSERT_TRUE(answered);
      reply = std::move(*answer);
    }
    ASSERT_EQ(reply.errorNumber(), kNoErr);
    ASSERT_NE(reply.param(kKeyDirectObject), nullptr);
    // Compared inside EXPECT_TRUE, so a mismatch does not make gtest print two values of 40 MiB.
    EXPECT_TRUE(*reply.param(kKeyDirectObject) == value);
  }

  Event huge = pnws("ECHO", word.pid());
  // The text alone fills kMaxPayload, so whatever the event adds around it goes over the bound.
  huge.putParam(kKeyDirectObject, Descriptor::fromText(std::string(Wire::kMaxPayload, 'h')));
  Event reply;
  EXPECT_EQ(Manager::shared().send(huge, &reply, SendMode::WaitReply), kErrMessageTooLarge);
  EXPECT_EQ(Manager::shared().connectionCount(), 0u);
  // One ECHO for each of the two modes; the refused event never reached the peer.
  EXPECT_EQ(receivedBy(word.pid()), (std::vector<FourCC>{fourcc("ECHO"), fourcc("ECHO")}));
}

TEST_F(TwoProcessTest, EventWithoutHandlerGets1708) {
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  Event reply;
  ASSERT_EQ(Manager::shared().send(
                Event(fourcc("OZsv"), fourcc("STAT"), Descriptor::fromProcessID(word.pid())),
                &reply, SendMode::WaitReply),
            kNoErr);
  // The send itself succeeded because a reply came. That nobody handled the event is told only by
  // the error number inside the reply.
  EXPECT_EQ(reply.errorNumber(), kErrEventNotHandled);
}

TEST_F(TwoProcessTest, AddressesThatReachNobody) {
  Event reply;
  PeerProcess gone({"serve", "--signature", "GONE"});
  ASSERT_TRUE(gone.ready());
  pid_t pid = gone.pid();
  // SIGKILL cannot be caught, so the peer's socket and info files stay on disk with no process
  // behind them, which the next check confirms.
  gone.stop(SIGKILL);  // no chance to clean up
  EXPECT_TRUE(std::filesystem::exists(SocketFolder::infoFile(runtimeDir_.aeFolder(), pid)));
  EXPECT_EQ(Manager::shared().send(pnws("PING", pid), &reply, SendMode::WaitReply),
            kErrProcessNotFound);
  // The stale entry went with the failed connect.
  EXPECT_FALSE(std::filesystem::exists(SocketFolder::infoFile(runtimeDir_.aeFolder(), pid)));
  EXPECT_FALSE(std::filesystem::exists(SocketFolder::pidSocket(runtimeDir_.aeFolder(), pid)));
  // An address that leads nowhere fails at the send even in QueueReply mode; no answer event is
  // promised, and the count of pending replies below stays 0.
  EXPECT_EQ(Manager::shared().send(
                Event(kPNWS, fourcc("PING"), Descriptor::fromSignature(fourcc("GONE"))), &reply,
                SendMode::QueueReply),
            kErrProcessNotFound);
  EXPECT_FALSE(std::filesystem::exists(
      SocketFolder::signatureSocket(runtimeDir_.aeFolder(), fourcc("GONE"))));
  EXPECT_EQ(Manager::shared().send(Event(kPNWS, fourcc("PING"), Descriptor::fromText("x")), &reply,
                                   SendMode::WaitReply),
            kErrUnknownAddressType);
  // The process is already gone, yet the result names the mode: an unknown send mode is refused
  // before the address is tried.
  EXPECT_EQ(Manager::shared().send(pnws("PING", pid), &reply, static_cast<SendMode>(7)),
            kErrUnknownSendMode);
  EXPECT_EQ(Manager::shared().pendingQueuedReplies(), 0u);
}

TEST_F(TwoProcessTest, RegistryFindsRunningApplicationsAndDropsStaleOnes) {
  PeerProcess word({"serve", "--bundle", "com.microsoft.Word", "--signature", "MSWD"});
  ASSERT_TRUE(word.ready());
  PeerProcess crashed({"serve", "--bundle", "com.microsoft.Word"});
  ASSERT_TRUE(crashed.ready());
  PeerProcess other({"serve", "--bundle", "org.example.Other"});
  ASSERT_TRUE(other.ready());
  pid_t crashedPid = crashed.pid();
  crashed.stop(SIGKILL);

  // The crashed peer still has its info file with the same bundle identifier. The lookup leaves it
  // out and deletes the file as well, as checked below.
  auto words = ProcessRegistry::runningApplicationsWithBundleIdentifier("com.microsoft.Word");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].pid, word.pid());
  EXPECT_EQ(words[0].signature, fourcc("MSWD"));
  EXPECT_EQ(words[0].executableName(), "pf_ae_peer");
  EXPECT_FALSE(std::filesystem::exists(SocketFolder::infoFile(runtimeDir_.aeFolder(), crashedPid)));
  EXPECT_EQ(ProcessRegistry::applicationWithSignature(fourcc("MSWD"))->pid, word.pid());
  EXPECT_EQ(ProcessRegistry::applicationWithPid(other.pid())->bundleIdentifier,
            "org.example.Other");
  // What remains is word and other. This test process never registered, so it is not listed
  // itself.
  EXPECT_EQ(ProcessRegistry::runningApplications().size(), 2u);

  // A peer that ends normally takes its entry with it.
  pid_t otherPid = other.pid();
  // Unlike SIGKILL, SIGTERM lets the peer run its own clean-up. The file must be gone before any
  // registry lookup could drop it as stale.
  other.stop(SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(SocketFolder::infoFile(runtimeDir_.aeFolder(), otherPid)));
  EXPECT_FALSE(ProcessRegistry::applicationWithPid(otherPid));
}

TEST_F(TwoProcessTest, WaitServesOnlyWhatTheFilterAccepts) {
  // The peer calls back while this process waits: its 'PNWS' event is served during the wait,
  // its other event only after it.
  ASSERT_EQ(Manager::shared().registerApplication("org.refloom.test", 0), kNoErr);
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  // Both handlers read this flag by reference as they run, so each log line records whether the
  // event was served inside the send or after it.
  bool waiting = false;
  std::vector<std::string> log;
  Manager::shared().installHandler(kPNWS, fourcc("BACK"), [&](const Event& e, Event& reply) {
    log.push_back(waiting ? "BACK during the wait" : "BACK after the wait");
    EXPECT_EQ(e.senderPid(), word.pid());
    // This text goes to the peer as the reply to BACK and returns as the direct object of the CALB
    // reply, which proves that the nested call was answered while the outer one was still waiting.
    reply.putParam(kKeyDirectObject, Descriptor::fromText("called back"));
    return kNoErr;
  });
  Manager::shared().installHandler(fourcc("TEST"), fourcc("OTHR"), [&](const Event&, Event&) {
    log.push_back(waiting ? "OTHR during the wait" : "OTHR after the wait");
    return kNoErr;
  });
  Event reply;
  waiting = true;
  // The filter admits events of class PNWS only, so BACK is served and OTHR is held back. Refusing
  // BACK too would leave the peer without the text it needs to answer CALB.
  Status s =
      Manager::shared().send(pnws("CALB", word.pid()), &reply, SendMode::WaitReply, kDefaultTimeout,
                             [](const Event& e) { return e.eventClass() == kPNWS; });
  waiting = false;
  ASSERT_EQ(s, kNoErr);
  EXPECT_EQ(reply.param(kKeyDirectObject)->toText(), "called back");
  // The event held back is delivered once the run loop turns again.
  ASSERT_TRUE(rt_.driver().runUntil([&] { return log.size() == 2; }, 30));
  EXPECT_EQ(log, (std::vector<std::string>{"BACK during the wait", "OTHR after the wait"}));
}

// In these the peer is silent until the test lets it go, so the time-out is the only end of
// the wait, however slow the machine. The reply comes from another process, which a virtual
// clock would wait for: these runtimes' clocks are the real one.
TEST(TwoProcessTimeoutTest, WaitTimesOutOnTheClockWhenThePeerDoesNotAnswer) {
  test::ScopedRuntimeDir runtimeDir;
  pf::Runtime rt;
  // This is a plain Runtime, so its faults are turned into test failures here.
  rt.setFaultHandler([](const std::string& m) { ADD_FAILURE() << m; });
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  Event hang(kPNWS, fourcc("HANG"), Descriptor::fromProcessID(word.pid()));
  Event reply;
  EXPECT_EQ(Manager::shared().send(hang, &reply, SendMode::WaitReply, 0.3), kErrTimeout);
  EXPECT_TRUE(reply.isNull());
  // The connection is dropped with the time-out, so a late answer to HANG has no way back and
  // cannot be taken for the reply to the PING below.
  EXPECT_EQ(Manager::shared().connectionCount(), 0u);
  EXPECT_EQ(rt.workInFlight(), 0);
  // The peer lives on and answers once it is free again.
  ASSERT_EQ(::kill(word.pid(), SIGUSR1), 0);
  Event ping(kPNWS, fourcc("PING"), Descriptor::fromProcessID(word.pid()));
  // The peer has to come out of HANG first, so this send gets a far longer limit than the 0.3
  // before.
  ASSERT_EQ(Manager::shared().send(ping, &reply, SendMode::WaitReply, 30), kNoErr);
  EXPECT_EQ(reply.param(kRSLT)->toLong(), 0);
}

TEST(TwoProcessTimeoutTest, QueuedReplyTimesOutAsAnAnswerWith1712) {
  test::ScopedRuntimeDir runtimeDir;
  pf::Runtime rt;
  rt.setFaultHandler([](const std::string& m) { ADD_FAILURE() << m; });
  PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  std::vector<Event> answers;
  Manager::shared().installHandler(kClassCore, kEventAnswer, [&](const Event& e, Event&) {
    answers.push_back(e);
    return kNoErr;
  });
  Event hang(kPNWS, fourcc("HANG"), Descriptor::fromProcessID(word.pid()));
  ASSERT_EQ(Manager::shared().send(hang, nullptr, SendMode::QueueReply, 0.3), kNoErr);
  // No test driver exists for a plain Runtime, so the test turns the main run loop itself until
  // the answer is delivered.
  while (answers.empty())
    (void)rt.mainRunLoop().runOnce(pf::RunLoop::Default, 10, true);
  ASSERT_EQ(answers.size(), 1u);
  // The peer is never released here, so this answer is made on the sending side: it carries the
  // return id of the HANG event and the time-out as its error number.
  EXPECT_EQ(answers[0].returnID(), hang.returnID());
  EXPECT_EQ(answers[0].errorNumber(), kErrTimeout);
  EXPECT_EQ(Manager::shared().pendingQueuedReplies(), 0u);
}

}  // namespace
}  // namespace pf::ae
