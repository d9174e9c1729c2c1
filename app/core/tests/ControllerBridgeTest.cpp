/*
 * Checks how a controller's alert calls turn into an alert with buttons and an answer code, and
 * how preferences are read and written by number. A Display call builds an AlertContent and hands
 * it to the current presenter, which gives back the code of the pressed button or nothing.
 * AlertRecorder installs itself as that presenter for the fixture's tests, while a later test
 * leaves the default in place and scripts a user agent. The presenter is set by a free function,
 * not per controller, so the recorder has to take itself out when it is destroyed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Controllers/MessageTypeButtons.h"
#include "app/core/tests/ControllerTestSupport.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"

namespace {

using Controller::AlertContent;

TEST(ControllerBridge, SplittingAlertTexts) {
  // The text is split once, at a pair of equal line breaks: the second case splits at \r\r and
  // keeps the later \n\n in the informative part. In \r\n\r\n no two equal characters stand side
  // by side, so that text stays whole.
  struct Case {
    const wchar_t* text;
    const wchar_t* message;
    const wchar_t* informative;
  } cases[] = {
      {L"Delete it?\n\nThis cannot be undone.", L"Delete it?", L"This cannot be undone."},
      {L"First\r\rSecond\n\nThird", L"First", L"Second\n\nThird"},
      {L"Line one\r\n\r\nLine two", L"Line one\r\n\r\nLine two", L""},
      {L"Plain", L"Plain", L""},
      {L"\r\r", L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring message, informative;
    Controller::_split_message(c.text, message, informative);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(informative, c.informative);
  }
}

// Records the alerts the bridge shows and presses a chosen button.
class AlertRecorder {
 public:
  AlertRecorder() {
    // The lambda holds this, so the recorder must stay at its address for as long as it is the
    // presenter.
    Controller::SetAlertPresenter([this](const AlertContent& c) -> std::optional<std::int32_t> {
      shown.push_back(c);
      // An empty answer stands for an alert that could not be made. The content is recorded before
      // this, so a test can still look at it.
      if (!made) return std::nullopt;
      return c.buttons.at(press).result;
    });
  }
  ~AlertRecorder() { Controller::SetAlertPresenter(nullptr); }

  std::vector<AlertContent> shown;
  std::size_t press = 0;
  bool made = true;
};

class ControllerBridgeAlerts : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the runtime outlives the rest, the
  // owner outlives the controller that points to it, and the recorder goes first.
  pf::test::TestRuntime runtime;
  ProbeOwner owner;
  ProbeBridge controller{&owner};
  AlertRecorder alerts;
};

TEST_F(ControllerBridgeAlerts, StandardButtonSets) {
  // Each type gives a fixed list of answer codes, default button first. Types 3 and 4 show that
  // order matters: 4 has the codes of 2 turned round. Types 0 and 9 both give a lone OK.
  struct Case {
    std::int32_t type;
    std::vector<std::int32_t> codes;
    const wchar_t* firstTitle;
  } cases[] = {
      {1, {1, 2}, L"OK"},    {2, {6, 7}, L"Yes"}, {3, {6, 7, 2}, L"Yes"}, {4, {7, 6}, L"No"},
      {5, {4, 2}, L"Retry"}, {0, {1}, L"OK"},     {9, {1}, L"OK"},
  };
  for (const auto& c : cases) {
    alerts.shown.clear();
    // A value that is none of the button codes, so a result left unwritten would be noticed.
    std::int32_t result = -5;
    EXPECT_TRUE(controller.DisplayWarning(L"Sure?", result, c.type));
    ASSERT_EQ(alerts.shown.size(), 1u);
    std::vector<std::int32_t> codes;
    for (const auto& b : alerts.shown[0].buttons)
      codes.push_back(b.result);
    EXPECT_EQ(codes, c.codes) << c.type;
    EXPECT_EQ(alerts.shown[0].buttons[0].title, c.firstTitle);
    EXPECT_EQ(result, c.codes[0]);  // the default button was pressed
    EXPECT_EQ(alerts.shown[0].style, 0);
  }
  std::int32_t result = 0;
  // The style tells the three calls apart: 0 for the warning above, 2 for an error and 1 for a
  // plain message.
  controller.DisplayError(L"x", result, 1);
  EXPECT_EQ(alerts.shown.back().style, 2);
  controller.DisplayMessage(L"x", result, 1);
  EXPECT_EQ(alerts.shown.back().style, 1);
}

TEST_F(ControllerBridgeAlerts, LongInformativeTextScrolls) {
  std::int32_t result = 0;
  // The first two returns separate title and informative text and are not counted. Eight more keep
  // the plain form and nine bring the scrolling one.
  const std::wstring eight = L"Title\r\r" + std::wstring(8, L'\r') + L"end";
  controller.DisplayMessage(eight, result, 0);
  EXPECT_FALSE(alerts.shown.back().scrolling);
  const std::wstring nine = L"Title\r\r" + std::wstring(9, L'\r') + L"end";
  controller.DisplayMessage(nine, result, 0);
  EXPECT_TRUE(alerts.shown.back().scrolling);
  EXPECT_EQ(alerts.shown.back().messageText, L"Title");
  // Only returns count towards scrolling; even thirty line feeds leave the alert in its plain
  // form.
  const std::wstring feeds = L"Title\n\n" + std::wstring(30, L'\n') + L"end";
  controller.DisplayMessage(feeds, result, 0);
  EXPECT_FALSE(alerts.shown.back().scrolling);
}

TEST_F(ControllerBridgeAlerts, CustomButtonsInBothForms) {
  std::int32_t result = 0;
  // Presses the second button. Custom buttons answer 1000 plus their index, so Replace gives 1001
  // and a first button gives 1000.
  alerts.press = 1;
  EXPECT_TRUE(controller.DisplayErrorCustom(L"Pick", result, {L"Keep", L"Replace"}));
  EXPECT_EQ(alerts.shown.back().buttons.size(), 2u);
  EXPECT_EQ(alerts.shown.back().buttons[1].title, L"Replace");
  EXPECT_EQ(result, 1001);
  // Twelve returns after the separator are over the limit of eight, so this call takes the
  // scrolling form.
  const std::wstring scrolling = L"Pick\r\r" + std::wstring(12, L'\r');
  EXPECT_TRUE(controller.DisplayWarningCustom(scrolling, result, {L"A", L"B", L"C", L"D"}));
  EXPECT_TRUE(alerts.shown.back().scrolling);
  EXPECT_EQ(alerts.shown.back().buttons.size(), 3u);  // titles after the third are ignored
  EXPECT_EQ(result, 1001);
  // An empty second title is left out.
  alerts.press = 0;
  controller.DisplayMessageCustom(L"Pick", result, {L"Only", L""});
  EXPECT_EQ(alerts.shown.back().buttons.size(), 1u);
  EXPECT_EQ(result, 1000);
}

TEST_F(ControllerBridgeAlerts, AlertThatCannotBeMade) {
  alerts.made = false;
  std::int32_t result = 42;
  EXPECT_TRUE(controller.DisplayError(L"Short", result, 2));
  EXPECT_EQ(result, 42);  // the standard form writes nothing
  // The nine returns select the scrolling form. Both calls return true although no alert was made,
  // so the return value does not tell a caller that nobody answered.
  EXPECT_TRUE(controller.DisplayError(L"Long\r\r" + std::wstring(9, L'\r'), result, 2));
  EXPECT_EQ(result, 6);  // the scrolling form answers the first code
}

TEST_F(ControllerBridgeAlerts, StringIdAlertsLoadTheirText) {
  std::int32_t result = 0;
  // The explicit std::int64_t selects the overload that takes a string id instead of a text.
  EXPECT_TRUE(controller.DisplayError(std::int64_t{1018}, result, 1));
  EXPECT_EQ(alerts.shown.back().messageText, L"Service Error: Sharing Violation");
}

TEST(ControllerBridge, AlertsGoToTheUserAgentByDefault) {
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  ProbeOwner owner;
  ProbeBridge controller(&owner);
  agent
      .expect(
          pf::test::Ask::alert().message("Remove the group?").informative("It has 3 references."))
      .click("Yes");
  std::int32_t result = 0;
  // Type 4 lists No (7) before Yes (6). Clicking Yes by its title must therefore give 6, not the
  // default button's code.
  EXPECT_TRUE(controller.DisplayWarning(L"Remove the group?\n\nIt has 3 references.", result, 4));
  EXPECT_EQ(result, 6);
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_EQ(agent.asked()[0].buttons[0].title, "No");  // type 4: "No" is the default
  EXPECT_EQ(agent.asked()[0].buttons[0].keyEquivalent, "\r");
}

TEST(ControllerBridge, Preferences) {
  pf::test::TestRuntime runtime;
  ProbeOwner owner;
  ProbeBridge controller(&owner);
  std::int64_t width = 0;
  EXPECT_TRUE(controller.GetPreference(0, width));
  EXPECT_EQ(width, 200);
  EXPECT_TRUE(controller.SetPreference(0, std::int64_t{0x1'0000'012C}));  // low 32 bits: 300
  EXPECT_TRUE(controller.GetPreference(0, width));
  EXPECT_EQ(width, 300);
  // Puts back the width read at the start, so that a store outliving this test is left as it was
  // found.
  EXPECT_TRUE(controller.SetPreference(0, std::int64_t{200}));

  std::wstring confirm;
  EXPECT_TRUE(controller.GetPreference(6, confirm));
  EXPECT_EQ(confirm, L"T");
  EXPECT_TRUE(controller.SetPreference(6, std::wstring(L"F")));
  EXPECT_TRUE(controller.GetPreference(6, confirm));
  EXPECT_EQ(confirm, L"F");
  EXPECT_TRUE(controller.SetPreference(6, std::wstring(L"T")));

  // No id 5, and no boolean controller preference; a kind that does not match
  // the id's is refused rather than misread.
  std::wstring text = L"unchanged";
  EXPECT_FALSE(controller.GetPreference(5, text));
  EXPECT_EQ(text, L"unchanged");
  bool flag = true;
  EXPECT_FALSE(controller.GetPreference(1, flag));
  EXPECT_FALSE(controller.SetPreference(1, true));
  // Id 0 holds a number and id 6 a text, as the calls above show; asking for the other kind
  // returns false.
  EXPECT_FALSE(controller.GetPreference(0, text));
  EXPECT_FALSE(controller.SetPreference(6, std::int64_t{1}));
}

}  // namespace
