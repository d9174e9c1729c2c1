// wordhost plays a user typing: edits at the caret one keystroke at a time, with the host's
// run loop running between keystrokes and through pauses, on the host's clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Timer.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"
#include "platform/word/host/Typing.h"

namespace pf::word {
namespace {

// Runs every row of the table through handles and then parse. Good rows must come back with each
// field as listed, bad ones with no step and a filled error text.
TEST(TypingScript, ReadsEachCommandAndRefusesMalformedOnes) {
  using K = TypingStep::Kind;
  struct Case {
    const char* line;
    bool good;
    K kind;
    double seconds;
    // Holds the caret position for a caret row and the number of keystrokes for a backspace row.
    std::int32_t count;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"type {Ahmed, 2019 #3}", true, K::Type, 0, 0, u"{Ahmed, 2019 #3}"},
      {"type  two spaces ", true, K::Type, 0, 0, u" two spaces "},
      {"type a\\rb\\tc\\\\d", true, K::Type, 0, 0, u"a\rb\tc\\d"},
      {"type caf\xc3\xa9", true, K::Type, 0, 0, u"caf\u00e9"},
      {"type ", false, K::Type, 0, 0, u""},
      {"type a\\n", false, K::Type, 0, 0, u""},
      {"type \xff", false, K::Type, 0, 0, u""},
      {"pause 1.5", true, K::Pause, 1.5, 0, u""},
      {"pause -1", false, K::Pause, 0, 0, u""},
      {"pause soon", false, K::Pause, 0, 0, u""},
      {"pause nan", false, K::Pause, 0, 0, u""},
      {"pause 1 2", false, K::Pause, 0, 0, u""},
      {"keystroke 0.2", true, K::Keystroke, 0.2, 0, u""},
      {"keystroke", false, K::Keystroke, 0, 0, u""},
      {"caret at 120", true, K::CaretAt, 0, 120, u""},
      {"caret at -3", false, K::CaretAt, 0, 0, u""},
      {"backspace 3", true, K::Backspace, 0, 3, u""},
      {"backspace 9999999999", false, K::Backspace, 0, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Malformed lines are claimed as well, so that parse gets to report them with an error of its
    // own.
    EXPECT_TRUE(TypingPlayer::handles(c.line));
    std::string error;
    const auto step = TypingPlayer::parse(c.line, &error);
    ASSERT_EQ(step.has_value(), c.good) << error;
    if (!step) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(step->kind, c.kind);
    // Fields a kind does not use must stay at zero or empty, which is why all of them are compared
    // whatever the kind.
    EXPECT_EQ(step->seconds, c.seconds);
    EXPECT_EQ(step->count, c.count);
    EXPECT_EQ(step->text, c.text);
  }
  // The other script commands stay theirs.
  for (const char* other : {"caret after Cited", "run TA.Stamp", "save out.docx", "typed x"})
    EXPECT_FALSE(TypingPlayer::handles(other)) << other;
}

// Checks timing as well as text: a repeating timer on the host's run loop records what it sees
// while the player types and pauses, and the totals at the end show that no time passed
// unaccounted for.
TEST(TypingScript, PlaysKeystrokesAndPausesOnTheHostsClockAndRunLoop) {
  pf::test::TestRuntime trt;
  pf::Clock& clock = trt.runtime().clock();
  Application app;
  auto doc = app.add();
  // Eleven characters, to which the document adds its closing paragraph mark; position 10 is just
  // before the full stop.
  doc->content()->setText(u"Cited here.");

  // What an add-in's idle check would see: the text whenever the user has been idle a second.
  struct Seen {
    double at;
    std::u16string text;
  };
  std::vector<Seen> idle;
  int checks = 0;
  const double start = clock.monotonic();
  // The callback holds references to locals of this test, so the timer is invalidated before they
  // go.
  auto timer = pf::Timer::make(0.25, true, [&](pf::Timer&) {
    ++checks;
    if (clock.idleSeconds() >= 1.0)
      idle.push_back({clock.monotonic() - start, doc->content()->text()});
  });
  trt.runtime().mainRunLoop().addTimer(timer, {pf::RunLoop::Default});

  TypingPlayer player(trt.runtime(), app);
  // A failed assertion in here leaves only the lambda: the failure is recorded, but the lines
  // after the call still run.
  auto play = [&](const std::string& line) {
    std::string error;
    const auto step = TypingPlayer::parse(line, &error);
    ASSERT_TRUE(step) << error;
    const std::string why = player.play(*step);
    ASSERT_TRUE(why.empty()) << line << ": " << why;
  };
  // Sets the wait for the keystrokes that follow and takes no time itself, as the total checked
  // below shows.
  play("keystroke 0.2");
  play("caret at 10");
  play("type  {Ahmed}");  // eight keystrokes, 1.6 s, never a second idle
  EXPECT_TRUE(idle.empty());
  EXPECT_EQ(doc->content()->text(), u"Cited here {Ahmed}.\r");
  // Runs the clock from 1.6 s to 3.1 s. A full second of idleness is reached at 2.4 s, and the
  // next check on the quarter second falls at 2.5 s.
  play("pause 1.5");
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(idle.front().text, u"Cited here {Ahmed}.\r");
  // The last keystroke was at 1.4 s: the first check a second after it saw the text.
  EXPECT_GE(idle.front().at, 1.4 + 1.0);
  // The check can lag the full second by less than one timer period.
  EXPECT_LT(idle.front().at, 1.4 + 1.0 + 0.25);
  // Starts afresh, as the next keystroke comes at 3.1 s, ahead of the check at 3.25 s, and ends
  // the idleness.
  idle.clear();
  play("backspace 3");  // "}", "d", "e"
  play("type \\r");
  EXPECT_EQ(doc->content()->text(), u"Cited here {Ahm\r.\r");
  EXPECT_TRUE(idle.empty());
  // Eight keystrokes, the pause, then three backspaces and a return at 0.2 s each make 3.9 s. The
  // tolerance is for rounding in the repeated sums.
  EXPECT_NEAR(clock.monotonic() - start, 1.6 + 1.5 + 0.8, 1e-9);
  // 3.9 / 0.25 is 15.6, cut to 15 whole periods.
  EXPECT_EQ(checks, static_cast<int>((1.6 + 1.5 + 0.8) / 0.25));

  // A caret past the text and typing with no document are refused, and nothing changes.
  EXPECT_NE(player.play({TypingStep::Kind::CaretAt, 0, 500, {}}), "");
  doc->close();
  EXPECT_EQ(player.play({TypingStep::Kind::Type, 0, 0, u"x"}), "no document to type into");
  timer->invalidate();
}

// Takes the same commands through the wordhost program: a document saved here is edited by a
// script in another process, and the file that process saves is read back.
TEST(Wordhost, PlaysATypingScriptThenSaves) {
  pf::test::TempDir dir{"pfword-typing"};
  {
    Application app;
    app.add()->content()->setText(u"Cited here.");
    app.activeDocument()->saveAs(dir / "in.docx");
  }
  // With a keystroke time of 0 the typing adds no waits. The four backspaces take away " #3}" and
  // the last line types " #4}" in its place.
  const auto script =
      dir.write("typing.txt",
                "keystroke 0\ncaret at 10\ntype  {Ahmed, 2019 #3}\npause 0.05\nbackspace 4\n"
                "type  #4}\n");
  using pf::test::shellQuoted;
  // The error stream is joined to the output so that a failed run shows its messages in the
  // assertion.
  const auto r =
      pf::test::runCommand(std::string(WORDHOST) + " " + shellQuoted((dir / "in.docx").string()) +
                           " --script " + shellQuoted(script.string()) + " --save " +
                           shellQuoted((dir / "out.docx").string()) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  Application app;
  EXPECT_EQ(app.open(dir / "out.docx")->content()->text(), u"Cited here {Ahmed, 2019 #4}.\r");

  // The text has 11 characters, so 11 is the last place a caret can go, and the script must stop
  // the program with status 1.
  const auto bad = dir.write("bad.txt", "caret at 99\n");
  const auto refused = pf::test::runCommand(
      std::string(WORDHOST) + " " + shellQuoted((dir / "in.docx").string()) + " --script " +
      shellQuoted(bad.string()) + " --save " + shellQuoted((dir / "out.docx").string()) + " 2>&1");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("caret at 99: the main text ends at 11"), std::string::npos)
      << refused.output;
}

}  // namespace
}  // namespace pf::word
