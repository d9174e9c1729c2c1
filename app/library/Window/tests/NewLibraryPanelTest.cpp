// The new-library panel: names, the package form, and the names it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/NibFault.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"

namespace fs = std::filesystem;
using pf::test::Ask;

namespace {

using documenttest::S;

// Clicks the panel's "save as package" check box while the panel is up.
void clickPackageBox() {
  // The panel is the modal window only while it runs, so this function has to be passed to
  // during() and not called before or after run().
  auto* panel = dynamic_cast<pf::SavePanel*>(pf::Application::shared().modalWindow());
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->accessoryView(), nullptr);
  // Only direct subviews of the accessory view are looked at, and each button among them is
  // clicked.
  for (const auto& v : panel->accessoryView()->subviews())
    if (auto* box = dynamic_cast<pf::Button*>(v.get())) box->performClick();
}

// The nibs are registered before any panel runs, since the check box comes from one of them. The
// scripted agent plays the user: each expected panel or alert is queued before run() is called.
class NewLibraryPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    NewLibraryPanel::registerNibs(pf::NibRegistry::shared());
  }
  // With no directory given, the panel starts in the temporary home folder. An empty result means
  // that the user cancelled.
  std::optional<pf::String> run(const fs::path& directory = {}) {
    return NewLibraryPanel::runPickerWithTitle_forDirectory_file(
        pf::String(u"New Reference Library"), S(directory.empty() ? home.path() : directory),
        pf::String(u"Untitled Library"));
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(NewLibraryPanelTest, TheNameGetsTheExtensionOfTheChosenForm) {
  struct Case {
    const char* typed;
    bool package;
    fs::path expected;  // relative to the folder
  };
  // A library extension that was typed is not doubled, and its case is kept, as in "Refs.OZK". The
  // check box decides the form, not the typed extension: "Refs.ozkp" with the box clear becomes
  // the plain "Refs.ozk".
  for (const Case& c :
       {Case{"Refs", false, "Refs.ozk"}, Case{"Refs", true, "Refs.ozkp/Refs.ozk"},
        Case{"Refs.ozk", true, "Refs.ozkp/Refs.ozk"}, Case{"Refs.OZK", false, "Refs.OZK"},
        Case{"Refs.ozkp", false, "Refs.ozk"}}) {
    SCOPED_TRACE(std::string(c.typed) + (c.package ? " as package" : ""));
    // A package round leaves its folder on disk. Without this removal the next package round would
    // meet the "already exists" alert in place of a result.
    fs::remove_all(home.path() / "Refs.ozkp");
    auto& e = agent.expect(Ask::savePanel().title("New Reference Library"));
    // One click is enough in each package round, because the box starts out clear every time the
    // picker is run.
    if (c.package) e.during(clickPackageBox);
    e.choose(home.path() / c.typed);
    auto chosen = run();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->displayUtf8(), (home.path() / c.expected).string());
    if (c.package) {
      // The picker itself has made the package folder by the time it returns; the caller gets the
      // path of the library file inside it.
      EXPECT_TRUE(fs::is_directory(home.path() / "Refs.ozkp"));
    }
    ASSERT_FALSE(agent.asked().empty());
    EXPECT_EQ(agent.asked().back().allowedTypes, (std::vector<std::string>{"ozk", "ozkp"}));
    EXPECT_TRUE(agent.asked().back().hasAccessory);
  }
}

TEST_F(NewLibraryPanelTest, AnExistingPackageIsRefusedWithTheAlertAndTheUserChoosesAgain) {
  fs::create_directories(home.path() / "Refs.ozkp");
  agent.expect(Ask::savePanel()).during(clickPackageBox).choose(home.path() / "Refs");
  agent
      .expect(
          Ask::alert()
              .title("The package \"" + (home.path() / "Refs.ozkp").string() + "\" already exists")
              .message("The package name you selected is already in use.  Please select a "
                       "different name, or try to save the database as non-package."))
      .reply(1);
  // The box is not clicked again here, yet the result is a package: the choice lasts from the
  // refused panel to the next one within the same run.
  agent.expect(Ask::savePanel()).choose(home.path() / "Other");
  auto chosen = run();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->displayUtf8(), (home.path() / "Other.ozkp/Other.ozk").string());
}

TEST_F(NewLibraryPanelTest, ANameThatWouldReuseADataFolderIsAskedAbout) {
  // Only the data folder exists, without a Refs.ozk beside it, so the question is raised by the
  // folder and not by a library of that name.
  home.write("Refs.Data/PDF/1/a.pdf", "someone's file");
  // No keeps the panel open.
  agent.expect(Ask::savePanel()).choose(home.path() / "Refs");
  agent
      .expect(Ask::alert()
                  .title("The folder \"Refs.Data\" already exists")
                  .message("A library with this name would use the existing data folder and the "
                           "files in it. "
                           "Do you want to use this name?"))
      .click("No");
  agent.expect(Ask::savePanel()).cancel();
  EXPECT_FALSE(run());
  // Yes takes the name.
  agent.expect(Ask::savePanel()).choose(home.path() / "Refs");
  agent.expect(Ask::alert()).click("Yes");
  auto chosen = run();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->displayUtf8(), (home.path() / "Refs.ozk").string());
}

TEST_F(NewLibraryPanelTest, ALongNameIsRefusedWithoutAnAlertAndCancelGivesNothing) {
  // 260 characters are more than the 255 that common file systems allow in one name, even before
  // an extension is added. No alert is queued, just the second panel that follows the refusal.
  agent.expect(Ask::savePanel()).choose(home.path() / std::string(260, 'n'));
  agent.expect(Ask::savePanel()).cancel();
  EXPECT_FALSE(run());
}

TEST_F(NewLibraryPanelTest, ThePanelNeverStartsInsideAPackageAndWorksWithoutItsCheckBox) {
  fs::create_directories(home.path() / "Old.ozkp");
  // While this object lives the panel's nib fails to load, so the panel comes up without its
  // accessory view and the plain form is used.
  pf::test::NibFault fault(NewLibraryPanel::kNibName);
  agent.expect(Ask::savePanel()).choose(home.path() / "Plain");
  auto chosen = run(home.path() / "Old.ozkp");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->displayUtf8(), (home.path() / "Plain.ozk").string());
  ASSERT_EQ(agent.asked().size(), 1u);
  // The run was started in Old.ozkp, but the panel was shown its parent folder.
  EXPECT_EQ(agent.asked()[0].directory, home.path().string());
  EXPECT_FALSE(agent.asked()[0].hasAccessory);
  EXPECT_EQ(agent.asked()[0].nameFieldValue, "Untitled Library");
}

}  // namespace
