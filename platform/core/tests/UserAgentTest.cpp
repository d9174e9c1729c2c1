/*
 * Puts questions to the two agents that answer in place of a user. DefaultAnswerAgent picks an
 * answer from the question's kind and logs it; ScriptedUserAgent becomes the current agent while
 * it lives and answers from a queue of expectations. The script reports a wrong or leftover
 * question as a test failure, so those tests intercept gtest's failures and inspect them.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/DefaultAnswerAgent.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"

namespace {

// Builds the alert shared by the tests. The default and cancel responses repeat the codes of the
// OK and Cancel buttons, so a result of 1000 or 1001 tells which one was taken.
pf::Question alert() {
  pf::Question q;
  q.kind = pf::Question::Kind::Alert;
  q.messageText = "Refloom";
  q.informativeText = "Disk full";
  q.buttons = {{"OK", 1000, "\r"}, {"Cancel", 1001, "\x1b"}};
  q.defaultResponse = 1000;
  q.cancelResponse = 1001;
  return q;
}

TEST(DefaultAnswerAgentTest, AnswersByKind) {
  pf::test::TestRuntime t;
  std::vector<std::string> lines;
  // The sink writes to the local vector by reference, so the agent must not log through it after
  // this test ends.
  t.runtime().setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  pf::DefaultAnswerAgent agent(t.runtime());

  EXPECT_EQ(agent.ask(alert()).response, 1000);

  pf::Question panel;
  panel.kind = pf::Question::Kind::SavePanel;
  panel.cancelResponse = 0;
  EXPECT_EQ(agent.ask(panel).response, 0);

  pf::Question modal;
  modal.kind = pf::Question::Kind::ModalWindow;
  // The button whose key is return counts as the default, wherever it stands in the list, so
  // "Continue" is clicked and not "Skip".
  modal.buttons = {{"Skip", 3, ""}, {"Continue", 7, "\r"}};
  auto a = agent.ask(modal);
  EXPECT_EQ(a.clickTitle, "Continue");
  modal.buttons[1].enabled = false;  // a disabled default is left to the program
  EXPECT_EQ(agent.ask(modal).clickTitle, "");

  pf::Question session;
  session.kind = pf::Question::Kind::ModalSession;
  EXPECT_EQ(agent.ask(session).response, pf::ModalResponseContinue);

  pf::Question stalled;
  stalled.kind = pf::Question::Kind::Stalled;
  EXPECT_TRUE(agent.ask(stalled).abort);

  // The modal window was asked twice, once with its default disabled, which makes six questions
  // from five kinds.
  EXPECT_EQ(lines.size(), 6u);  // one log line per question
}

TEST(ScriptedUserAgentTest, AnswersInOrderAndRunsDuringActions) {
  pf::test::TestRuntime t;
  pf::test::ScriptedUserAgent ua;
  bool during = false;
  // Expectations are used up in the order they are added. Clicking a title gives that button's
  // response, 1001 for Cancel, while reply hands over its number even if no button has it, as 1002
  // below shows.
  ua.expect(pf::test::Ask::alert().message(u"Refloom").informative("Disk full"))
      .click(u"Cancel")
      .during([&] { during = true; });
  ua.expect(pf::test::Ask::alert()).reply(1002);
  EXPECT_EQ(pf::UserAgent::current().ask(alert()).response, 1001);
  EXPECT_TRUE(during);
  EXPECT_EQ(pf::UserAgent::current().ask(alert()).response, 1002);
  EXPECT_EQ(ua.asked().size(), 2u);
  EXPECT_EQ(ua.pending(), 0u);
}

TEST(ScriptedUserAgentTest, UnexpectedQuestionFailsAndIsCancelled) {
  pf::test::TestRuntime t;
  ::testing::TestPartResultArray failures;
  // Declared outside the intercepted block so that the answer can be checked after gtest's normal
  // reporting is back.
  pf::Answer a;
  {
    ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    {
      // Nothing is expected here, so the question itself is the first failure.
      pf::test::ScriptedUserAgent ua;
      a = pf::UserAgent::current().ask(alert());
    }
    {
      pf::test::ScriptedUserAgent ua;
      // This expectation is never met, and the failure is raised when the agent goes out of scope.
      // The inner braces make that happen while the catcher still intercepts.
      ua.expect(pf::test::Ask::session("progressWindow"));
    }
  }
  ASSERT_EQ(failures.size(), 2);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("unexpected question: alert"),
            std::string::npos);
  EXPECT_NE(std::string(failures.GetTestPartResult(1).message())
                .find("expected question never asked: modal session nib=\"progressWindow\""),
            std::string::npos);
  // An unexpected question still gets an answer, its cancel response, so the code that asked can
  // go on.
  EXPECT_EQ(a.response, 1001);
}

TEST(ScriptedUserAgentTest, ChosenFileMustBeOfAnAllowedType) {
  pf::test::TestRuntime t;
  pf::Question panel;
  panel.kind = pf::Question::Kind::OpenPanel;
  panel.allowedTypes = {"ozk", "'OZDB'"};
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // Declared after the catcher and therefore destroyed before it, so a complaint raised at the
    // end of the script is caught as well.
    pf::test::ScriptedUserAgent ua;
    ua.expect(pf::test::Ask::openPanel()).choose("/tmp/Library.ozk");
    ua.expect(pf::test::Ask::openPanel()).choose("/tmp/notes.txt");
    EXPECT_EQ(pf::UserAgent::current().ask(panel).urls,
              (std::vector<std::string>{"file:///tmp/Library.ozk"}));
    (void)pf::UserAgent::current().ask(panel);
  }
  // Exactly one failure means that the .ozk file was accepted and only the .txt file, whose
  // extension is not in the list, was rejected.
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("notes.txt"),
            std::string::npos);
}

}  // namespace
