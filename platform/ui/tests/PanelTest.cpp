/*
 * Runs open and save panels modally against a scripted user agent that answers in place of a user.
 * A test queues the questions it expects with their answers, runs the panel, then checks the
 * result, the chosen paths and the questions recorded. A refused choice does not end the panel: it
 * asks again, so the script needs a further answer after each refusal. The files chosen are
 * written to a directory of the fixture, and a delegate class shows how names are completed and
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"
#include "platform/ui/tests/UiFixture.h"

namespace fs = std::filesystem;

namespace {

using pf::test::Ask;

class PanelTest : public uitest::UiTest {
 protected:
  PanelTest() {
    dir.write("libs/Refs.ozk", "x");
    dir.write("libs/Notes.txt", "x");
    dir.write("libs/Typed", "x");  // a library known by its type code only
    dir.write("libs/Mine.OZK", "x");
    fs::create_directories(dir / "libs/Folder");
    // The result is kept because a file system may be unable to store type codes; the test that
    // relies on them skips itself then.
    typedOk = pf::FileInfo::setTypeCode((dir / "libs/Typed").string(), pf::fourcc("OZDB"));
  }
  bool typedOk = false;
};

TEST_F(PanelTest, OpenPanelTakesOnlyFilesOfItsAllowedTypes) {
  if (!typedOk) GTEST_SKIP() << "the file system keeps no type codes here";
  struct Case {
    const char* name;
    const char* file;
    bool accepted;
    // Only "Notes.txt" makes the agent object as well; the folder and the missing file are refused
    // by the panel alone.
    std::size_t scriptFailures;  // the scripted agent's own judgement of the choice
  };
  const Case cases[] = {
      {"extension", "libs/Refs.ozk", true, 0},
      {"extension in another case", "libs/Mine.OZK", true, 0},
      {"type code", "libs/Typed", true, 0},
      {"other type", "libs/Notes.txt", false, 1},
      {"a folder", "libs/Folder", false, 0},
      {"missing", "libs/None.ozk", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, so that the count checked below belongs to that row.
    faults.clear();
    pf::test::ScriptedUserAgent ua;
    ua.expect(Ask::openPanel()).choose(dir / c.file);
    if (!c.accepted) ua.expect(Ask::openPanel()).cancel();  // the panel stays up and asks again
    auto panel = pf::make<pf::OpenPanel>();
    // Plain entries are extensions and quoted ones four-character type codes; a file matching any
    // one of them will do.
    panel->setAllowedFileTypes({"ozk", "'OZDB'", "ozkx", "'OZKX'", "ozkp"});
    panel->setMessage(u"Select a Reference Library");
    long r = 0;
    // Collects the failures reported while the panel runs, so the one expected for "Notes.txt" can
    // be counted instead of failing this test.
    auto scriptFailures = uitest::failuresOf([&] { r = panel->runModal(); });
    EXPECT_EQ(scriptFailures.size(), c.scriptFailures);
    EXPECT_EQ(r, c.accepted ? pf::PanelOK : pf::PanelCancel);
    // One fault for a refused choice, none for an accepted one.
    EXPECT_EQ(faults.size(), c.accepted ? 0u : 1u);
    if (c.accepted) {
      ASSERT_EQ(panel->URLs().size(), 1u);
      EXPECT_EQ(panel->URLs()[0].filePath(), (dir / c.file).string());
    }
    EXPECT_EQ(ua.asked()[0].messageText, "Select a Reference Library");
    EXPECT_EQ(ua.asked()[0].allowedTypes.size(), 5u);
  }
  // The last row is a refused one, so its fault would otherwise stay in the fixture's list.
  faults.clear();
}

TEST_F(PanelTest, FolderPanelChoosesOneFolderAndNoFiles) {
  // Two of the three answers below are meant to be refused, and each refusal leaves a fault.
  expectFaults = true;
  pf::test::ScriptedUserAgent ua;
  ua.expect(Ask::openPanel()).choose(dir / "libs/Refs.ozk");
  // Both are folders, but multiple selection is off, so the pair is refused as a whole.
  ua.expect(Ask::openPanel()).choose(dir / "libs/Folder").choose(dir / "libs");
  ua.expect(Ask::openPanel()).choose(dir / "libs/Folder");
  auto panel = pf::make<pf::OpenPanel>();
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(false);
  panel->setMessage(u"Where is the Styles folder?");
  EXPECT_EQ(panel->runModal(), pf::PanelOK);
  EXPECT_EQ(faults.size(), 2u);  // a file, then two folders
  ASSERT_EQ(panel->URLs().size(), 1u);
  EXPECT_EQ(panel->filename(), pf::String::literal((dir / "libs/Folder").string()));
  // The question tells the agent what may be chosen, so a dialog offers folders only.
  for (const pf::Question& q : ua.asked()) {
    EXPECT_TRUE(q.canChooseDirectories);
    EXPECT_FALSE(q.canChooseFiles);
    EXPECT_FALSE(q.allowsMultipleSelection);
  }
}

// The new-library panel's rules: the extension follows the package check box, and names
// that would reuse a package are refused.
class LibraryNamer : public pf::Responder, public pf::OpenSavePanelDelegate {
 public:
  bool asPackage = false;
  // Every path the panel asked about, in order, so a test can check that it was the finished name.
  std::vector<std::string> validated;
  // Returns the name to use in place of the typed one. With asPackage set, "New" has no extension
  // and becomes "New.ozkp", while "New.ozk" loses its last four characters first and becomes
  // "New.ozkp" too. A name that already ends as wanted passes unchanged.
  std::optional<pf::String> panel_userEnteredFilename_confirmed(pf::SavePanel&,
                                                                const pf::String& name,
                                                                bool) override {
    std::string n = name.displayUtf8();
    std::string want = asPackage ? ".ozkp" : ".ozk";
    auto ext = fs::path(n).extension().string();
    if (ext != want) {
      // Only the two library extensions are replaced; any other ending counts as part of the name,
      // so "v1.2" becomes "v1.2.ozk".
      if (ext == ".ozk" || ext == ".ozkp") n = n.substr(0, n.size() - ext.size());
      n += want;
    }
    return pf::String::literal(n);
  }
  // Anything already at the path makes the name invalid, a directory as much as a file, which
  // covers packages.
  std::optional<bool> panel_isValidFilename(pf::SavePanel&, const pf::String& path) override {
    validated.push_back(path.displayUtf8());
    return !fs::exists(fs::path(path.displayUtf8()));
  }
};

TEST_F(PanelTest, SavePanelNameGoesThroughTheDelegate) {
  struct Case {
    const char* name;
    const char* typed;
    bool package;
    const char* chosen;
  };
  const Case cases[] = {
      {"plain", "New", false, "libs/New.ozk"},
      {"package", "New", true, "libs/New.ozkp"},
      {"package from a library name", "New.ozk", true, "libs/New.ozkp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::test::ScriptedUserAgent ua;
    auto namer = pf::make<LibraryNamer>();
    auto panel = pf::make<pf::SavePanel>();
    panel->setDelegate(namer.get());
    panel->setAllowedFileTypes({"ozk", "ozkp"});
    panel->setTitle(u"New Reference Library");
    auto box = pf::make<pf::Button>(pf::Rect(0, 0, 150, 20), u"Save as package");
    box->setButtonType(pf::ButtonType::Switch);
    panel->setAccessoryView(box);
    // The callback runs while the panel is modal and before the chosen name reaches the delegate,
    // so ticking the box there still decides the extension.
    ua.expect(Ask::savePanel().title(u"New Reference Library"))
        .choose(dir / "libs" / c.typed)
        .during([&] {
          // The user ticks the check box while the panel is up.
          auto* p = dynamic_cast<pf::SavePanel*>(app().modalWindow());
          // Inside the lambda a failed ASSERT returns from the lambda only; the test itself runs
          // on.
          ASSERT_NE(p, nullptr);
          if (c.package) static_cast<pf::Button*>(p->accessoryView())->performClick();
          namer->asPackage = box->state() == pf::OnState;
        });
    EXPECT_EQ(panel->runModal(), pf::PanelOK);
    EXPECT_EQ(panel->filename(), pf::String::literal((dir / c.chosen).string()));
    // One entry: the path was checked once, after the delegate had completed the name.
    EXPECT_EQ(namer->validated, std::vector<std::string>{(dir / c.chosen).string()});
    EXPECT_TRUE(ua.asked()[0].hasAccessory);
  }
}

TEST_F(PanelTest, RefusedNameKeepsThePanelUp) {
  pf::test::ScriptedUserAgent ua;
  auto namer = pf::make<LibraryNamer>();
  namer->asPackage = false;
  // A directory with the name that "Taken" turns into, so the delegate answers that it is not
  // valid and the panel asks a second time.
  fs::create_directories(dir / "libs/Taken.ozk");
  auto panel = pf::make<pf::SavePanel>();
  panel->setDelegate(namer.get());
  ua.expect(Ask::savePanel()).choose(dir / "libs/Taken");
  ua.expect(Ask::savePanel()).choose(dir / "libs/Free");
  EXPECT_EQ(panel->runModal(), pf::PanelOK);
  EXPECT_EQ(panel->filename(), pf::String::literal((dir / "libs/Free.ozk").string()));
}

TEST_F(PanelTest, ReplacingAFileIsConfirmed) {
  struct Case {
    const char* name;
    const char* answer;
    long result;
  };
  const Case cases[] = {{"replace", "Replace", pf::PanelOK}, {"keep", "Cancel", pf::PanelCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::test::ScriptedUserAgent ua;
    // No delegate is set, so the panel completes the name itself: "Notes" becomes "Notes.txt",
    // which the fixture has written.
    ua.expect(Ask::savePanel()).choose(dir / "libs/Notes");
    ua.expect(Ask::alert().message(u"\"Notes.txt\" already exists. Do you want to replace it?"))
        .click(c.answer);
    // Declining the replacement goes back to the panel, not out of it, so the script has to cancel
    // the panel as well.
    if (c.result == pf::PanelCancel) ua.expect(Ask::savePanel()).cancel();
    auto panel = pf::make<pf::SavePanel>();
    panel->setAllowedFileTypes({"txt", "rtf"});  // the first type is added
    EXPECT_EQ(panel->runModal(), c.result);
    if (c.result == pf::PanelOK) {
      EXPECT_EQ(panel->URL()->filePath(), (dir / "libs/Notes.txt").string());
    } else {
      EXPECT_FALSE(panel->URL());
    }
  }
}

// With no scripted agent in place nobody can answer, so the panel must return by itself, and must
// not stay visible or modal afterwards.
TEST_F(PanelTest, HeadlessAgentCancelsPanels) {
  auto panel = pf::make<pf::OpenPanel>();
  EXPECT_EQ(panel->runModal(), pf::PanelCancel);
  EXPECT_TRUE(panel->URLs().empty());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(app().modalWindow(), nullptr);
}

}  // namespace
