// The add-in as the word processor loads it: its start installs its handlers of the
// application's events, its stop removes them, and its link check reports an
// application that does not run instead of failing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/link/LinkFormat.h"
#include "formats/link/RuntimeObjects.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/Ask.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/Host.h"
#include "wordaddin/addin/src/LinkReport.h"
#include "wordaddin/addin/src/PenwiseAddin.h"

namespace {

namespace L = WT::Link;

// Members are built in the order they are declared, so home_ has to stand before prefs_, which
// takes its path. No Host is kept here: each test makes its own, which lets a test act before any
// host exists.
class PenwiseAddinTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime_;
  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TempDir home_;
  pf::test::ScopedPreferences prefs_{home_.path()};
  pf::test::ScriptedUserAgent agent_;
  pf::word::Application app_;
};

// Asks the shared handler table for the link event class, so the answer reflects process-wide
// state and not one add-in object. Handlers a test leaves installed would show up in whatever asks
// next.
bool Installed(pf::FourCC id) {
  return pf::ae::Manager::shared().handlers().find(L::kEventClass, id) != nullptr;
}

// Walks one life of the add-in in order: a start without a host, a start with one, a second start,
// a handler added later, then the stop. Each step relies on the state the previous one left.
TEST_F(PenwiseAddinTest, StartInstallsTheEventHandlersAndStopRemovesThem) {
  // Outside a word processor the add-in declines.
  EXPECT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 0);
  EXPECT_EQ(WT::PenwiseAddin::Current(), nullptr);

  // The host is all that changes between the refused start above and the accepted one below.
  pf::word::Host host(runtime_.runtime(), app_);
  ASSERT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 1);
  ASSERT_NE(WT::PenwiseAddin::Current(), nullptr);
  EXPECT_EQ(&WT::PenwiseAddin::Current()->WordApp(), &app_);
  EXPECT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 0) << "loaded once";
  // Checked after the refused second start, so that refusal must also leave the first start's
  // handlers in place.
  for (pf::FourCC id :
       {pf::fourcc("PING"), pf::fourcc("INCI"), pf::fourcc("MSID"), pf::fourcc("CSID"),
        pf::fourcc("OZSD"), pf::fourcc("SVER"), pf::fourcc("NLBC"), pf::fourcc("GKBB")})
    EXPECT_TRUE(Installed(id)) << pf::fourccText(id);
  EXPECT_FALSE(Installed(L::kFormattedBibliography)) << "only while a format is asked";

  // The add-in answers the application's ping while the desktop source is active.
  pf::ae::Event ping(L::kEventClass, L::kPing, pf::ae::Descriptor::fromProcessID(1));
  // The outcome is read in two places: dispatch returns whether the event was handled, and the
  // handler's own answer is the long stored in the reply.
  pf::ae::Event reply = pf::ae::Event::replyTo(ping);
  ASSERT_EQ(pf::ae::Manager::shared().handlers().dispatch(ping, reply), pf::ae::kNoErr);
  EXPECT_EQ(L::GetResultLong(reply), 0);

  WT::PenwiseAddin::Current()->RegisterPNWSFormatBibAEHandler();
  EXPECT_TRUE(Installed(L::kFormattedBibliography));

  WT::PenwiseAddin::MyAutoClose();
  EXPECT_EQ(WT::PenwiseAddin::Current(), nullptr);
  // FBIB was not in the list checked after the start. Having it here means the stop must also
  // remove what was registered later, not just what the start installed.
  for (pf::FourCC id :
       {pf::fourcc("PING"), pf::fourcc("INCI"), pf::fourcc("MSID"), pf::fourcc("CSID"),
        pf::fourcc("OZSD"), pf::fourcc("SVER"), pf::fourcc("FBIB")})
    EXPECT_FALSE(Installed(id)) << pf::fourccText(id);
}

TEST_F(PenwiseAddinTest, TheLinkCheckReportsTheApplicationAway) {
  pf::word::Host host(runtime_.runtime(), app_);
  ASSERT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 1);
  std::vector<std::string> lines;
  // The report hands each line to this callback, which keeps a reference to lines; lines must
  // therefore be declared before the report and outlive it.
  WT::LinkReport report([&lines](const std::string& line) { lines.push_back(line); });
  // The question has to be scripted before Run, because it is asked and answered while Run is
  // working.
  agent_.expect(pf::test::Ask::any().message("Refloom 20 is not running. Start it and try again."))
      .reply(1001);
  report.Run("libraries");
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; the rest of the line is left open.
  EXPECT_EQ(lines[0].rfind("link error", 0), 0u) << lines[0];
  // Emptied so the next check can compare the whole list. No second question is scripted, so an
  // unknown request must be reported without asking the user.
  lines.clear();
  report.Run("nonsense");
  EXPECT_EQ(lines, std::vector<std::string>{"link error unknown request nonsense"});
  WT::PenwiseAddin::MyAutoClose();
  agent_.verify();
}

TEST_F(PenwiseAddinTest, TheModuleExportsItsEntryPointsToTheHost) {
  pf::word::Host host(runtime_.runtime(), app_);
  std::string error;
  // Here the add-in comes from its built bundle instead of through a direct call to MyAutoOpen.
  // Its handlers must still land in the table that Installed reads.
  ASSERT_TRUE(host.loadAddin(PENWISE_BUNDLE, 0, &error)) << error;
  EXPECT_TRUE(Installed(L::kPing)) << "the module's start ran";
  // An unknown command must return false and name itself in the error text, rather than fail
  // silently.
  EXPECT_FALSE(host.runEntryPoint("OZNoSuchCommand", "", &error));
  EXPECT_EQ(error, "the add-in has no entry point OZNoSuchCommand");
  host.unloadAddin();
  EXPECT_FALSE(Installed(L::kPing));
}

TEST_F(PenwiseAddinTest, TheActiveDocumentIsPassedWithAnIdOfItsOwn) {
  pf::word::Host host(runtime_.runtime(), app_);
  ASSERT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 1);
  // This reference is good only until MyAutoClose, after which Current() is null.
  WT::PenwiseAddin& addin = *WT::PenwiseAddin::Current();
  EXPECT_EQ(addin.PassActiveDocument(), -1) << "no document open";

  auto first = app_.add();
  const std::int32_t a = addin.PassActiveDocument();
  ASSERT_GE(a, 0);
  // The cast checks nothing at run time. It is right only because the id came from
  // PassActiveDocument, which registers a document sink.
  auto* sink = static_cast<const WT::IMDLSink*>(L::RuntimeObjects::shared().ObjectFromID(a));
  ASSERT_NE(sink, nullptr);
  auto second = app_.add();
  const std::int32_t b = addin.PassActiveDocument();
  auto* other = static_cast<const WT::IMDLSink*>(L::RuntimeObjects::shared().ObjectFromID(b));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(sink, other);
  // The sinks are held as pointers to const, so the const is cast away to call their getters.
  EXPECT_NE(const_cast<WT::IMDLSink*>(sink)->GetDocID(),
            const_cast<WT::IMDLSink*>(other)->GetDocID());
  EXPECT_EQ(const_cast<WT::IMDLSink*>(other)->GetDocName(),
            pf::utf16ToWideReplacing(second->name()));
  // The count belongs to the sink, not to the id: the first pass makes it 1, and the second pass
  // below returns the same id b and makes it 2.
  EXPECT_EQ(addin.Events().ApplicationReferences(const_cast<WT::IMDLSink*>(other)), 1);
  // Passed again for another call: one more reference for the application to release.
  EXPECT_EQ(addin.PassActiveDocument(), b);
  EXPECT_EQ(addin.Events().ApplicationReferences(const_cast<WT::IMDLSink*>(other)), 2);

  // A closed document is no longer offered: its id resolves to nothing.
  second->close();
  // With the second document closed the first is active again, and it gets back the id it was
  // given earlier, not a new one.
  EXPECT_EQ(addin.PassActiveDocument(), a);
  // The two references counted above do not keep the id alive; closing the document ends it even
  // though nobody released them.
  EXPECT_EQ(L::RuntimeObjects::shared().ObjectFromID(b), nullptr);
  WT::PenwiseAddin::MyAutoClose();
  EXPECT_EQ(L::RuntimeObjects::shared().ObjectFromID(a), nullptr);
}

}  // namespace

namespace {

// The add-in loads in hosts of major versions below 15 and of 16, and in one that gives no
// version; in others it declines without a word (the scripted agent fails on any question).
TEST_F(PenwiseAddinTest, TheAddinLoadsOnlyInTheHostVersionsItSupports) {
  // An empty version stands for a host that gives none. The expected result is a short, 1 or 0, to
  // compare directly with what MyAutoOpen returns.
  struct Case {
    std::optional<std::string> version;
    short loads;
  };
  // The number before the first point decides: 14.7.7 loads and 15.41 does not. Text that is no
  // number is treated like a missing version and loads.
  const std::vector<Case> cases = {
      {"16.78", 1},        {"16.78.23100802", 1}, {"16.0", 1}, {"14.7.7", 1}, {std::nullopt, 1},
      {"not a number", 1}, {"15.41", 0},          {"15", 0},   {"17.0", 0},   {"20.1", 0},
  };
  pf::word::Host host(runtime_.runtime(), app_);
  EXPECT_EQ(host.bundleVersion(), std::optional<std::string>("16.0")) << "the application's";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.value_or("(none)"));
    // The version must be set before the start that judges it. One host serves all the cases, so
    // each pass ends with MyAutoClose; an add-in still loaded would make the next start return 0
    // whatever the version.
    host.setBundleVersion(c.version);
    EXPECT_EQ(WT::PenwiseAddin::MyAutoOpen(0), c.loads);
    // A declined start must leave nothing behind, neither a current add-in nor a handler, so both
    // are checked against the same expected value.
    EXPECT_EQ(WT::PenwiseAddin::Current() != nullptr, c.loads == 1);
    EXPECT_EQ(Installed(L::kPing), c.loads == 1);
    WT::PenwiseAddin::MyAutoClose();
  }
  agent_.verify();

  // The word processor stand-in reports the version it is given.
  for (const auto& [version, loads] : {std::pair{"16.78", true}, std::pair{"17.0", false}}) {
    const auto run = pf::test::runCommand(std::string("'") + WORDHOST + "' --help --addin '" +
                                          PENWISE_BUNDLE + "' --host-version " + version + " 2>&1");
    EXPECT_EQ(run.status == 0, loads) << version << "\n" << run.output;
    // The left side is true when the message is absent, so it must equal loads: absent for 16.78,
    // present for 17.0.
    EXPECT_EQ(run.output.find("the add-in declined to load") == std::string::npos, loads)
        << run.output;
  }
}

}  // namespace
