/*
 * Checks how a handler is chosen for an event and how its result gets into the reply, then the ids
 * and attributes of events themselves. Small lambdas serve as handlers and leave traces in a
 * string or a counter, which shows which of them ran and in what order. Several tests reuse one
 * table or reply across dispatches, so the order of their steps matters.
 */
#include "pf/ae/HandlerTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace pf::ae {
namespace {

// Takes only literals of four letters plus the NUL; a code of another length does not compile.
Event event(const char (&cls)[5], const char (&id)[5]) {
  return Event(fourcc(cls), fourcc(id), Descriptor::fromProcessID(1));
}

// The wildcard is installed first, so the exact handler must win by its match and not by its
// place.
TEST(HandlerTableTest, ExactHandlerBeforeWildcardAndNoneGives1708) {
  HandlerTable t;
  std::string ran;
  t.install(fourcc("PNWS"), kTypeWildcard, [&](const Event&, Event&) {
    ran += "any ";
    return kNoErr;
  });
  t.install(fourcc("PNWS"), fourcc("PING"), [&](const Event&, Event&) {
    ran += "ping ";
    return kNoErr;
  });
  Event e = event("PNWS", "PING");
  Event reply = Event::replyTo(e);
  EXPECT_EQ(t.dispatch(e, reply), kNoErr);
  e = event("PNWS", "ACTW");
  EXPECT_EQ(t.dispatch(e, reply), kNoErr);
  // PING ran only its own handler, and ACTW, which has none, fell back to the wildcard.
  EXPECT_EQ(ran, "ping any ");
  // Success leaves no error number in the reply.
  EXPECT_FALSE(reply.hasParam(kKeyErrorNumber));

  // Another class has no handler; the wildcard is for ids only.
  e = event("OZsv", "PING");
  EXPECT_EQ(t.dispatch(e, reply), kErrEventNotHandled);
  EXPECT_EQ(reply.errorNumber(), kErrEventNotHandled);

  EXPECT_TRUE(t.remove(fourcc("PNWS"), fourcc("PING")));
  EXPECT_FALSE(t.remove(fourcc("PNWS"), fourcc("PING")));
  e = event("PNWS", "PING");
  // A new reply, because the first one now carries the error number of the unhandled event.
  Event reply2 = Event::replyTo(e);
  EXPECT_EQ(t.dispatch(e, reply2), kNoErr);
  // With the exact handler gone, PING goes to the wildcard: the third entry is a second "any".
  EXPECT_EQ(ran, "ping any any ");
}

// Three ways to fail: a returned status, a status beside an error number the handler wrote itself,
// and an exception.
TEST(HandlerTableTest, StatusBecomesErrnUnlessTheHandlerPutOne) {
  HandlerTable t;
  t.install(fourcc("OZsv"), fourcc("FIND"), [](const Event&, Event&) { return kErrDescNotFound; });
  t.install(fourcc("OZsv"), fourcc("CITE"), [](const Event&, Event& r) {
    r.putParam(kKeyErrorNumber, Descriptor::fromLong(-43));
    return Status(-1);
  });
  t.install(fourcc("OZsv"), fourcc("SCAN"),
            [](const Event&, Event&) -> Status { throw std::runtime_error("boom"); });
  Event e = event("OZsv", "FIND");
  Event r = Event::replyTo(e);
  EXPECT_EQ(t.dispatch(e, r), kErrDescNotFound);
  EXPECT_EQ(r.errorNumber(), kErrDescNotFound);
  e = event("OZsv", "CITE");
  r = Event::replyTo(e);
  // The two numbers stay apart: dispatch returns the handler's -1, while the reply keeps the -43
  // it put there.
  EXPECT_EQ(t.dispatch(e, r), -1);
  EXPECT_EQ(r.errorNumber(), -43);
  e = event("OZsv", "SCAN");
  r = Event::replyTo(e);
  // The exception does not leave dispatch; it becomes a status and an error number like other
  // failures.
  EXPECT_EQ(t.dispatch(e, r), kErrEventFailed);
  EXPECT_EQ(r.errorNumber(), kErrEventFailed);
  // No reply wanted: nothing to write into.
  Event none;
  EXPECT_EQ(t.dispatch(event("OZsv", "FIND"), none), kErrDescNotFound);
  // The failure is still returned, but the null event must not be turned into a reply by writing
  // an error number into it.
  EXPECT_TRUE(none.isNull());
  EXPECT_FALSE(none.hasParam(kKeyErrorNumber));
}

TEST(HandlerTableTest, HandlerMayRemoveItselfWhileItRuns) {
  HandlerTable t;
  int calls = 0;
  std::string captured = "still here";
  // captured is copied into the closure, so it lives only as long as the handler object. The table
  // must keep that object alive during the call even though remove has dropped its entry.
  t.install(kClassCore, kEventAnswer, [&t, &calls, captured](const Event&, Event&) {
    ++calls;
    EXPECT_TRUE(t.remove(kClassCore, kEventAnswer));
    EXPECT_EQ(captured, "still here");  // its state lives until it returns
    return kNoErr;
  });
  Event e(kClassCore, kEventAnswer, Descriptor(), 5);
  Event none;
  EXPECT_EQ(t.dispatch(e, none), kNoErr);
  // The removal took effect, so the second dispatch finds nothing and calls stays at 1.
  EXPECT_EQ(t.dispatch(e, none), kErrEventNotHandled);
  EXPECT_EQ(calls, 1);
}

// Two events made alike must still get different return ids, neither of them 0 nor the value that
// asks for one. A reply takes over the id of its event, which is what ties the two together.
TEST(EventTest, ReturnIdsAndAttributes) {
  Event a = event("PNWS", "PING");
  Event b = event("PNWS", "PING");
  EXPECT_NE(a.returnID(), b.returnID());
  EXPECT_NE(a.returnID(), 0);
  EXPECT_NE(a.returnID(), kAutoGenerateReturnID);
  EXPECT_EQ(a.transactionID(), kAnyTransactionID);

  Event reply = Event::replyTo(a);
  EXPECT_TRUE(reply.isReply());
  EXPECT_EQ(reply.returnID(), a.returnID());
  EXPECT_EQ(reply.attribute(kAttrReturnID)->toShort(), a.returnID());
  EXPECT_EQ(a.attribute(kAttrEventClass)->toType(), fourcc("PNWS"));
  EXPECT_EQ(a.attribute(kAttrAddress)->toProcessID(), 1);
  // The sender is absent until a pid has been set.
  EXPECT_FALSE(a.attribute(kAttrSender));
  a.setSenderPid(99);
  EXPECT_EQ(a.attribute(kAttrSender)->toProcessID(), 99);
  EXPECT_FALSE(a.attribute(fourcc("zzzz")));

  a.putParam(fourcc("RSLT"), Descriptor::fromLong(0));
  // param coerces to the type asked for: the long 0 reads as the text "0" but cannot become a type
  // code, so the next check finds nothing.
  EXPECT_EQ(a.param(fourcc("RSLT"), kTypeUtf8)->toText(), "0");
  EXPECT_FALSE(a.param(fourcc("RSLT"), kTypeType));
  EXPECT_FALSE(a.param(fourcc("nope"), kTypeLong));
  // An event without an error number counts as successful.
  EXPECT_EQ(a.errorNumber(), kNoErr);
}

}  // namespace
}  // namespace pf::ae
