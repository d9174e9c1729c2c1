/*
 * Runs the controller's menu actions against a live text view, a fake program launcher, a
 * recording workspace and a scripted user, then checks what each action left behind. The base
 * fixture puts the text view into a key and main window. The text commands work on the focused
 * view, so a test sets focus and selection before it acts. Pluggable parts are shared by the whole
 * process and are therefore reset around each test. The library tests extend that fixture with the
 * real engine and replace the progress window and the file picker by functions that write down
 * their calls.
 */
#include "HVServices/FieldIds.h"
#include "app/core/Window/MiscFunctionsController.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/ExternalExtensionFile.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/MiscFunctionsParts.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/ApplicationLauncher.h"
#include "pf/NotificationCenter.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScopedService.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Font.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace fs = std::filesystem;
using pf::test::Ask;

namespace {

using F = HVServices::Fields;

// A Change Case command's title, as the main menu shows it.
pf::String caseTitle(const char* action) {
  const Controller::ControllerCommand* command = Controller::FindCommand(action);
  // An action that is not in the command table gives an empty title instead of a null dereference.
  return command ? Refloom::CoreWindow::commandTitle(*command) : pf::String();
}

pf::String u(const char16_t* s) {
  return pf::String(std::u16string(s));
}

// The system's list of applications, as a test wants it, and the programs started.
class FakeLauncher : public pf::ApplicationLauncher {
 public:
  // Gives back the copies in the order they were listed, including paths that no longer exist, so
  // looking on disk is left to the controller.
  std::vector<fs::path> applicationCopies(std::string_view id) override {
    std::vector<fs::path> out;
    for (const auto& [bundle, path] : copies)
      if (bundle == id) out.push_back(path);
    return out;
  }
  bool launch(const fs::path& executable, const std::string& argument) override {
    // Path and argument are joined by one space, and expectations are written in that form. No
    // process is started, and the result reports success.
    launched.push_back(executable.string() + " " + argument);
    return true;
  }
  // A list of pairs, not a map: one bundle identifier may appear several times and the order
  // counts.
  std::vector<std::pair<std::string, fs::path>> copies;
  std::vector<std::string> launched;
};

class MiscFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from default parts, so nothing a previous test plugged in can answer here.
    MiscFunctionsParts::shared() = MiscFunctionsParts();
    window->setContentView(pf::make<pf::View>(pf::Rect{0, 0, 400, 300}));
    window->contentView()->addSubview(text);
    window->makeKeyAndOrderFront();
    window->makeMainWindow();
  }
  // Drops the functions a test has plugged in. They capture the test's locals or the fixture by
  // reference and must not be called once those are gone.
  void TearDown() override { MiscFunctionsParts::shared() = MiscFunctionsParts(); }

  // The text is set before the selection because the range counts in the new text. A range is
  // start and length: {4, 11} covers characters 4 to 14. A failed assertion here leaves only this
  // helper; the calling test goes on.
  void focus(const char16_t* content, pf::Range selection) {
    text->setString(u(content));
    ASSERT_TRUE(window->makeFirstResponder(text.get()));
    text->setSelectedRange(selection);
  }
  // The item names its action as a selector and has the controller as target, just as a menu item
  // would.
  pf::Ref<pf::MenuItem> item(const char* action) {
    auto made = pf::make<pf::MenuItem>(u(u"Item"), pf::Selector(action));
    made->setTarget(controller.get());
    return made;
  }
  // Asks the controller's validation directly, so no menu has to be built or updated.
  bool enabled(const char* action) { return controller->validateMenuItem(*item(action)); }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::Ref<MiscFunctionsController> controller = pf::make<MiscFunctionsController>();
  FakeLauncher launcher;
  // Declared after the launcher it refers to, so it is destroyed first and the service never
  // points to a dead object.
  pf::test::ScopedService<pf::ApplicationLauncher> launcherInstalled{launcher};
  pf::Ref<pf::Window> window = pf::make<pf::Window>(pf::Rect{100, 100, 400, 300});
  pf::Ref<pf::TextView> text = pf::make<pf::TextView>(pf::Rect{0, 0, 400, 300});
};

TEST_F(MiscFunctions, ChangeCaseCyclesThroughTheCaseItems) {
  // The Change Case submenu, as the main menu has it: its items by their titles in the
  // command table.
  auto menu = pf::make<pf::Menu>(u(u"Change Case"));
  // The order is the order of the cycle: the shortcut moves from each item to the next, and from
  // the last back to the first.
  const char* const actions[] = {
      "doSentenceCase:", "doLowerCase:", "doUpperCase:", "doEveryWordCase:", "doToggleCase:"};
  for (const char* action : actions) {
    auto made = menu->addItemWithTitle(caseTitle(action), pf::Selector(action));
    made->setTarget(controller.get());
  }
  // Only the first item starts with the key. From here on the controller has to hand it over after
  // each command.
  menu->itemWithTitle(caseTitle("doSentenceCase:"))->setKeyEquivalent(u"c");
  // Collects the titles of all items that have a key. Two holders would give "lowercase,
  // UPPERCASE" and none an empty text, so comparing with a single title also proves that there is
  // exactly one holder. The key and its modifiers must move together.
  auto shortcut = [&] {
    std::string holder;
    for (const auto& i : menu->items())
      if (!i->keyEquivalent().empty()) {
        EXPECT_EQ(i->keyEquivalent(), u"c");
        EXPECT_EQ(i->keyEquivalentModifierMask(), pf::ControlKeyMask | pf::CommandKeyMask)
            << i->title().displayUtf8();
        holder += (holder.empty() ? "" : ", ") + i->title().displayUtf8();
      }
    return holder;
  };
  menu->itemAtIndex(0)->setKeyEquivalentModifierMask(pf::ControlKeyMask | pf::CommandKeyMask);

  // "quick Brown" sits inside a sentence: sentence case does not capitalize it.
  focus(u"The Quick Brown fox. Jumps", {4, 11});
  // Each step works on the result of the step before. For instance, "Quick Brown" from the fourth
  // step becomes "qUICK bROWN" in the fifth, and the shortcut is then back at "Sentence case.".
  const struct {
    const char* item;
    const char16_t* text;
    const char* next;
  } steps[] = {
      {"doSentenceCase:", u"The quick brown fox. Jumps", "lowercase"},
      {"doLowerCase:", u"The quick brown fox. Jumps", "UPPERCASE"},
      {"doUpperCase:", u"The QUICK BROWN fox. Jumps", "Capitalize Each Word"},
      {"doEveryWordCase:", u"The Quick Brown fox. Jumps", "tOGGLE cASE"},
      {"doToggleCase:", u"The qUICK bROWN fox. Jumps", "Sentence case."},
  };
  for (const auto& s : steps) {
    menu->itemWithTitle(caseTitle(s.item))->performClick();
    EXPECT_EQ(text->string(), u(s.text)) << s.item;
    // The selection must survive the replacement, or the next step would change other characters.
    EXPECT_EQ(text->selectedRange(), (pf::Range{4, 11}));
    EXPECT_EQ(shortcut(), s.next) << "after " << s.item;
  }

  // Without focused text the items are disabled; with an empty selection too.
  window->makeFirstResponder(nullptr);
  // Updating the menu runs the validation again; the enabled state read below is the one set by
  // this call.
  menu->update();
  EXPECT_FALSE(menu->itemAtIndex(0)->isEnabled());
  // Length 0 at position 2 is a caret inside the word: the view has focus, but there is nothing to
  // convert.
  focus(u"words", {2, 0});
  menu->update();
  EXPECT_FALSE(menu->itemAtIndex(2)->isEnabled());
  text->setSelectedRange({0, 5});
  menu->update();
  EXPECT_TRUE(menu->itemAtIndex(2)->isEnabled());
}

TEST_F(MiscFunctions, ACaseChangeKeepsEveryCharactersLookAndChangesNothingWhenNothingChanges) {
  // The selection covers "beta gamma", characters 6 to 15.
  focus(u"alpha beta gamma", {6, 10});
  auto bold = pf::Font::systemFontOfSize(14);
  // Two separate runs lie within the selection: the font on "beta" (6 to 9) and the underline on
  // "gamma" (11 to 15). The space at 10 has neither, so a replacement that spread one look over
  // the whole range would show.
  text->textStorage().addAttribute(pf::FontAttributeName, pf::Value(bold), {6, 4});
  text->textStorage().addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), {11, 5});
  int notices = 0;
  auto observation = pf::NotificationCenter::defaultCenter().observe(
      pf::TextView::TextDidChangeNotification, pf::Value(pf::Ref<pf::Object>(text)),
      [&](const pf::Notification&) { ++notices; });

  controller->OnChangeCase(Ovalith::kCaseUpper);
  EXPECT_EQ(text->string(), u(u"alpha BETA GAMMA"));
  // One command posts one notice, although the converted range holds several attribute runs.
  EXPECT_EQ(notices, 1);
  pf::Range run;
  EXPECT_EQ(text->textStorage().attributeAt(pf::FontAttributeName, 7, &run).objectValue(),
            pf::Ref<pf::Object>(bold));
  // The run found around character 7 is still exactly {6, 4}: neither widened over its neighbours
  // nor split.
  EXPECT_EQ(run, (pf::Range{6, 4}));
  EXPECT_EQ(
      text->textStorage().attributeAt(pf::UnderlineStyleAttributeName, 12, &run).integerValue(), 1);
  EXPECT_EQ(run, (pf::Range{11, 5}));
  // Character 9 is the last letter of "BETA"; the underline of the next word has not leaked back
  // to it.
  EXPECT_TRUE(text->textStorage().attributeAt(pf::UnderlineStyleAttributeName, 9).isNull());

  // Already upper case: nothing changes, nothing is posted, wherever the selection begins.
  for (pf::Range r : {pf::Range{6, 10}, pf::Range{7, 3}, pf::Range{11, 5}}) {
    // The ranges begin at the start of the font run, inside it, and at the start of the underlined
    // run, so the check for "no change" cannot depend on where a run starts.
    text->setSelectedRange(r);
    controller->OnChangeCase(Ovalith::kCaseUpper);
  }
  EXPECT_EQ(notices, 1);

  // A text view whose delegate refuses keeps its text, selects the range again and
  // still tells of the attempt.
  class Refuse : public pf::Object, public pf::TextViewDelegate {
   public:
    std::optional<bool> textView_shouldChangeTextInRange_replacementString(
        pf::TextView&, pf::Range, const pf::String&) override {
      return false;
    }
  };
  auto refuse = pf::make<Refuse>();
  text->setDelegate(refuse.get());
  // "alpha" is still lower case, so there is a real change for the delegate to refuse; on the
  // upper-case words the command would stop before that.
  text->setSelectedRange({0, 5});
  controller->OnChangeCase(Ovalith::kCaseUpper);
  EXPECT_EQ(text->string(), u(u"alpha BETA GAMMA"));
  EXPECT_EQ(text->selectedRange(), (pf::Range{0, 5}));
  EXPECT_EQ(notices, 2);
}

TEST_F(MiscFunctions, RemoveFormattingResetsTheSelectionOrTheTypingAttributes) {
  // No focused text: nothing happens, and the command is disabled.
  controller->doRemoveFormating(nullptr);
  EXPECT_FALSE(enabled("doRemoveFormating:"));

  focus(u"Linked text", {0, 6});
  text->textStorage().addAttribute(pf::LinkAttributeName, pf::Value("https://example.org"), {0, 6});
  // The superscript covers all 11 characters while only the first 6 are selected, so its remainder
  // shows whether the reset stays within the selection.
  text->textStorage().addAttribute(pf::SuperscriptAttributeName, pf::Value(1), {0, 11});
  EXPECT_TRUE(enabled("doRemoveFormating:"));
  controller->doRemoveFormating(nullptr);
  const auto& attributes = text->textStorage().attributesAt(2);
  // What remains is a font plus underline and superscript, both stored as an explicit 0. The link
  // is gone.
  EXPECT_EQ(attributes.size(), 3u) << "every other attribute is dropped";
  // The fallback of -1 keeps a value that is not a number from passing as the expected 0.
  EXPECT_EQ(attributes.at(pf::UnderlineStyleAttributeName).integerValue(-1), 0);
  EXPECT_EQ(attributes.at(pf::SuperscriptAttributeName).integerValue(-1), 0);
  EXPECT_TRUE(attributes.at(pf::FontAttributeName).isObject());
  EXPECT_EQ(text->textStorage().attributeAt(pf::SuperscriptAttributeName, 8).integerValue(), 1)
      << "outside the selection nothing changes";

  // An empty selection changes only what typing takes.
  const pf::AttributedString before = text->textStorage();
  // The caret stands in the part that is still superscript, so a reset that reached the stored
  // text would make the comparison fail.
  text->setSelectedRange({8, 0});
  controller->doRemoveFormating(nullptr);
  EXPECT_EQ(text->textStorage(), before);
  EXPECT_EQ(text->typingAttributes().size(), 3u);
}

TEST_F(MiscFunctions, ExtensionInstallersFindTheBrowserAndPickTheAddress) {
  pf::test::TempDir apps{"browsers"};
  const fs::path chrome = apps.path() / "chrome-app";
  fs::create_directories(chrome);
  // The first Chrome entry points to a path that does not exist, so the search has to go on to the
  // second one.
  launcher.copies = {{"com.google.Chrome", apps.path() / "gone"},  // listed, no longer there
                     {"com.google.Chrome", chrome},
                     {"org.mozilla.firefox", apps.path() / "firefox-gone"}};
  const fs::path extensions = apps.path() / "extensions";
  // Makes the controller look in the test's own folder. That folder is not created here, so the
  // first case below meets a missing folder as well as a missing file.
  controller->setChromeExternalExtensionsFolder(extensions);
  const fs::path file = extensions / "pkgcbhaenmdbjlhjfofpehlkcnmcajop.json";

  // An installer is enabled when at least one listed copy exists on disk. Firefox is listed but
  // gone, and Edge is not listed at all.
  EXPECT_TRUE(enabled("doInstallPagrionExtensionForChrome:"));
  EXPECT_FALSE(enabled("doInstallPagrionExtensionForFirefox:")) << "a copy that is gone";
  EXPECT_FALSE(enabled("doInstallPagrionExtensionForEdge:"));
  EXPECT_EQ(controller->getFirstBrowserAppPath("com.google.Chrome"), chrome);

  const std::string store =
      "https://chromewebstore.google.com/detail/pagrion/pkgcbhaenmdbjlhjfofpehlkcnmcajop";
  const std::string byHand = "https://www.refloom.com/pagrion/install/";
  // Only the third case leads to the manual install page: a well-formed object whose text member
  // names an address other than Google's update service. A missing file, a folder, a number, an
  // absent member, a missing closing brace and bytes that are not text all fall back to the store.
  const struct {
    const char* content;  // null: no file; "/": a folder of that name
    std::string address;
  } cases[] = {
      {nullptr, store},
      {"/", store},
      {R"({"external_update_url": "https://updates.refloom.com/pagrion.xml"})", byHand},
      {R"({"external_update_url": "https://clients2.google.com/service/update2/crx"})", store},
      {R"({"external_update_url": 12})", store},
      {R"({"external_version": "1.0"})", store},
      {R"({"external_update_url": "https://updates.refloom.com/x.xml")", store},
      {"\xff\xfe not text", store},
  };
  for (const auto& c : cases) {
    // Removes whatever the last case left. The folder made for "/" would otherwise stand where the
    // next case writes its file.
    fs::remove_all(file);
    if (c.content && std::string(c.content) == "/")
      fs::create_directories(file);
    else if (c.content)
      apps.write("extensions/pkgcbhaenmdbjlhjfofpehlkcnmcajop.json", c.content);
    launcher.launched.clear();
    controller->doInstallPagrionExtensionForChrome(nullptr);
    // The whole list is compared, so a second launch would fail too. The program started is
    // "chrome" inside the copy that was found, with the address as its argument.
    EXPECT_EQ(launcher.launched,
              std::vector<std::string>{(chrome / "chrome").string() + " " + c.address})
        << (c.content ? c.content : "(no file)");
  }

  // Firefox is not installed: nothing starts.
  launcher.launched.clear();
  // The menu item is disabled, but the action is called directly and has to find out for itself
  // that there is no copy to start.
  controller->doInstallPagrionExtensionForFirefox(nullptr);
  EXPECT_TRUE(launcher.launched.empty());
}

TEST(ExternalExtensionFile, OnlyATextMemberOfAWellFormedObjectCounts) {
  const struct {
    const char* json;
    const char* url;  // null: none
  } cases[] = {
      {R"({"external_update_url":"https://a.example/u"})", "https://a.example/u"},
      {R"( {"a":[1,2,{"b":null}],"external_update_url":"x\/y\u00e9"} )", "x/y\xc3\xa9"},
      {R"({"external_update_url":"a","external_update_url":"b"})", "b"},
      {R"({"nested":{"external_update_url":"inner"}})", nullptr},
      {R"(["external_update_url","x"])", nullptr},
      {R"({"external_update_url":"x"} trailing)", nullptr},
      {R"({"external_update_url":"x",})", nullptr},
      {R"({"external_update_url":"bad \x escape"})", nullptr},
      {R"({"external_update_url":"\ud800"})", nullptr},
      {R"({"n": 01, "external_update_url":"x"})", nullptr},
      {R"({"n": -1.5e+3, "external_update_url":"x"})", "x"},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = ExternalUpdateURLOfJSON(c.json);
    if (c.url)
      EXPECT_EQ(got, std::optional<std::string>(c.url)) << c.json;
    else
      EXPECT_FALSE(got) << c.json;
  }
  // A hundred arrays are opened and none is closed; the parser has to come back without a value.
  std::string deep(100, '[');
  EXPECT_FALSE(ExternalUpdateURLOfJSON("{\"a\":" + deep + "}"));
}

TEST_F(MiscFunctions, UpdateCheckAndWebPages) {
  bool running = false;
  int checks = 0;
  // Both functions refer to locals of this test, so changing "running" below changes the answer at
  // once.
  MiscFunctionsParts::shared().is_check_for_updates_running = [&] { return running; };
  MiscFunctionsParts::shared().check_for_updates_sync = [&] { ++checks; };
  EXPECT_TRUE(enabled("doRefloomUpdates:"));
  running = true;
  EXPECT_FALSE(enabled("doRefloomUpdates:"));
  // Holding back a second check is the job of the validation. The action itself, called while one
  // is running, still starts the check.
  controller->doRefloomUpdates(nullptr);
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(enabled("doGoToRefloomWeb:")) << "every other item is enabled";

  // Five pages go to the workspace as they are, four through the link launcher.
  pf::test::RecordingWorkspace workspace;
  std::vector<std::wstring> launched;
  // The launcher is set for the whole process and refers to a local list, so it must be taken out
  // again before the test ends.
  SetControllerURLLauncher([&](const std::wstring& url) { launched.push_back(url); });
  controller->doWebSuppport(nullptr);
  controller->doGetQuickReferenceCard(nullptr);
  controller->doGoToRefloomUserForums(nullptr);
  controller->doInstallRefloomClick(nullptr);
  SetControllerURLLauncher(nullptr);
  // The first two actions open their pages through the workspace, the last two through the
  // launcher. Checking both lists in full shows that no page took both ways.
  ASSERT_EQ(workspace.openedURLs.size(), 2u);
  EXPECT_EQ(workspace.openedURLs[0], "https://support.refloom.com/");
  EXPECT_TRUE(workspace.openedURLs[1].ends_with(".pdf"));
  EXPECT_EQ(launched, (std::vector<std::wstring>{L"https://community.refloom.com/",
                                                 L"https://www.refloom.com/pagrion/"}));
}

// Recovering a library against the real engine.
class RecoverLibrary : public MiscFunctions {
 protected:
  void SetUp() override {
    // The base set-up comes first because it resets the shared parts; run later, it would wipe out
    // the functions plugged in below.
    MiscFunctions::SetUp();
    ASSERT_TRUE(apptest::LoadRealEngine());
    MiscFunctionsParts& parts = MiscFunctionsParts::shared();
    // Logs the prompt when the window is made, and hands back one function for showing and one for
    // hiding. The order in the log is thus the order in which the command used them.
    parts.initIndeterminateWithPrompt_makeThreaded = [this](const pf::String& prompt) {
      progressLog.push_back("made: " + prompt.displayUtf8());
      return MiscFunctionsParts::ProgressWindow{[this] { progressLog.push_back("shown"); },
                                                [this] { progressLog.push_back("hidden"); }};
    };
    parts.runPickerWithTitle_forDirectory_file =
        [this](const pf::String& title, const pf::String& folder,
               const pf::String& file) -> std::optional<pf::String> {
      // Title, suggested folder and suggested name go into one line, noted before the answer, so a
      // cancelled picker leaves its entry too.
      picked.push_back(title.displayUtf8() + "|" + folder.displayUtf8() + "|" + file.displayUtf8());
      if (!target) return std::nullopt;
      return pf::String::fromUtf8(target->string());
    };
  }
  // Builds a real library with the given number of titled records. It is closed on return unless
  // keepOpen is set; then the member "open" holds it and the test has to close it.
  fs::path makeLibrary(const std::string& name, int records, bool keepOpen = false) {
    const fs::path path = home.path() / name;
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    EXPECT_TRUE(apptest::CreateLibrary(path, db));
    for (int i = 0; i < records; ++i) {
      OZRecord r;
      r.SetField(F::kTitle, (L"Reference " + std::to_wstring(i)).c_str());
      StoreXML(db.get(), "", r, false);
    }
    if (keepOpen)
      open = db;
    else
      EXPECT_EQ(db->Close(), 0);
    return path;
  }

  std::vector<std::string> progressLog;
  std::vector<std::string> picked;
  // The picker's answer; while it is empty, the picker counts as cancelled.
  std::optional<fs::path> target;
  Ovalith::CBasePtr<HVServices::IDatabase> open;
};

TEST_F(RecoverLibrary, ARecoveredLibraryIsReportedWithItsCount) {
  const fs::path source = makeLibrary("Damaged.ozk", 3);
  target = home.path() / "Saved" / "Damaged-Recovered.ozk";
  // The target lies in another folder than the source, which keeps the suggested place and the
  // chosen place apart in the checks below.
  fs::create_directories(target->parent_path());
  pf::test::ScriptedUserAgent agent;
  agent.expect(Ask::alert().message("Recover a damaged library")).click("OK");
  agent.expect(Ask::openPanel().title("Choose the damaged library")).choose(source);
  agent
      .expect(Ask::alert()
                  .message("3 references were recovered into \"" + target->string() + "\".")
                  .informative("Open the new library to check the recovered references."))
      .click("OK");
  controller->doRecoverLibrary(nullptr);
  EXPECT_EQ(agent.pending(), 0u);
  // The picker is offered the folder of the damaged library and its name with "-Recovered" before
  // the extension: "Damaged.ozk" becomes "Damaged-Recovered.ozk". The leading bar means the title
  // was empty.
  EXPECT_EQ(picked,
            std::vector<std::string>{"|" + home.path().string() + "|Damaged-Recovered.ozk"});
  EXPECT_EQ(progressLog, (std::vector<std::string>{"made: Recovering Records", "shown", "hidden"}));
  Ovalith::CBasePtr<HVServices::IDatabase> recovered;
  // Opens the new file through the engine, so the count is that of the stored records and not just
  // the number in the message.
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(target->c_str(), 0, recovered.Out()), 0);
  EXPECT_EQ(recovered->GetRecordCount(), 3);
  EXPECT_EQ(recovered->Close(), 0);
}

TEST_F(RecoverLibrary, AFailedRecoveryIsReportedAsAFailure) {
  // The engine refuses a library that is open.
  const fs::path source = makeLibrary("Busy.ozk", 2, true);
  target = home.path() / "Busy-Recovered.ozk";
  pf::test::ScriptedUserAgent agent;
  agent.expect(Ask::alert().message("Recover a damaged library")).click("OK");
  agent.expect(Ask::openPanel()).choose(source);
  agent.expect(Ask::alert().message("The library could not be recovered.")).click("OK");
  controller->doRecoverLibrary(nullptr);
  EXPECT_EQ(agent.pending(), 0u);
  // Exactly three questions: the confirmation, the panel and the failure. A success message would
  // be a fourth.
  ASSERT_EQ(agent.asked().size(), 3u);
  EXPECT_FALSE(agent.asked().back().informativeText.empty()) << "the engine's reason is shown";
  EXPECT_FALSE(fs::exists(*target));
  EXPECT_EQ(open->Close(), 0);
}

TEST_F(RecoverLibrary, CancellingAnyQuestionEndsTheCommand) {
  const fs::path source = makeLibrary("Damaged.ozk", 1);
  {
    // Each round has its own scripted user, so the answers of one cannot serve another.
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::alert().message("Recover a damaged library")).click("Cancel");
    controller->doRecoverLibrary(nullptr);
  }
  {
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::alert().message("Recover a damaged library")).click("OK");
    agent.expect(Ask::openPanel()).cancel();
    controller->doRecoverLibrary(nullptr);
  }
  {
    // A name without extension gets the suffix at its end; the new-library panel is
    // cancelled.
    const fs::path plain = home.path() / "Damaged";
    fs::copy_file(source, plain);
    // With no extension in the name, the copy carries its type in a file attribute. The length 4
    // leaves out the closing null. Where attributes cannot be set the test is skipped from here
    // on, including the last check.
    if (::setxattr(plain.c_str(), "user.refloom.type", "OZDB", 4, 0) != 0)
      GTEST_SKIP() << "no user attributes on this file system";
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::alert().message("Recover a damaged library")).click("OK");
    agent.expect(Ask::openPanel()).choose(plain);
    controller->doRecoverLibrary(nullptr);
    // A single entry for all three rounds: the first two ended before the picker was reached.
    // "target" was never set, so this picker is cancelled.
    EXPECT_EQ(picked, std::vector<std::string>{"|" + home.path().string() + "|Damaged-Recovered"});
  }
  // Counts only "shown", so a progress window that was made but never displayed would be accepted.
  EXPECT_TRUE(std::count(progressLog.begin(), progressLog.end(), "shown") == 0);
}

}  // namespace
