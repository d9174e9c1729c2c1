// The dialogs of compressed libraries in windows, answered through the user
// agent, and an expansion driven through them against the real engine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/CompressedLibraryExpanding.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/Document/CompressedLibraryWindowUI.h"
#include "app/library/Window/Document/LibraryWindowParts.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/NibRegistry.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using Ovalith::CP::v20::CPath;
using pf::test::Ask;

namespace {

// The library's CPath holds its own text form, so the checks turn it into a std::filesystem path
// by way of UTF-8 and compare that with paths built from the temporary folder.
fs::path fspath(const CPath& p) {
  std::string utf8;
  (void)p.copy_ansi_item_checked(CPath::item_path, utf8, Ovalith::CP::enc_utf8);
  return utf8;
}

class CompressedLibraryWindowUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that is already set, so a resource folder given from
    // outside wins over the build's own.
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    NewLibraryPanel::registerNibs(pf::NibRegistry::shared());
    // Install hands back the dialogs that were in place. They are kept because the installed
    // pointer is shared by the whole process, and TearDown must put it back for the tests that
    // follow.
    previous = ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());
  }
  void TearDown() override { ICompressedLibraryUI::Install(previous); }

  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir{"compressed-window"};
  ICompressedLibraryUI* previous = nullptr;
};

TEST_F(CompressedLibraryWindowUITest, TheSavePanelAsksForAnArchiveInTheProposedPlace) {
  auto& ui = CompressedLibraryWindowUI::Shared();
  // Answers are queued before the call they belong to, because the prompt asks and returns within
  // that one call.
  agent.expect(Ask::savePanel().title("Save as Compressed Library (*.ozkx)"))
      .choose(dir / "Mine.ozkx");
  CPath path;
  ASSERT_TRUE(ui.PromptCompressedLibrary(CPath(dir.path().string()), L"Papers.ozkx", path));
  EXPECT_EQ(fspath(path), dir / "Mine.ozkx");
  ASSERT_EQ(agent.asked().size(), 1u);
  const pf::Question& q = agent.asked().back();
  EXPECT_EQ(q.allowedTypes, std::vector<std::string>{"ozkx"});
  EXPECT_EQ(q.directory, dir.path().string());
  EXPECT_EQ(q.nameFieldValue, "Papers.ozkx");

  // A cancelled panel gives false, and the caller must go by that result rather than by the path.
  agent.expect(Ask::savePanel()).cancel();
  CPath none;
  EXPECT_FALSE(ui.PromptCompressedLibrary(CPath(dir.path().string()), L"Papers.ozkx", none));
}

TEST_F(CompressedLibraryWindowUITest, AlertsAnswerTheIndexOfTheButtonPressed) {
  auto& ui = CompressedLibraryWindowUI::Shared();
  agent.expect(Ask::alert().message("Question?").informative("Details")).click("Yes");
  // The result is a position in the list passed in: with No at 0 and Yes at 1, pressing Yes gives
  // 1.
  EXPECT_EQ(ui.Alert(L"Question?", L"Details", {L"No", L"Yes"}), 1);
  agent.expect(Ask::alert().message("Told.")).click("OK");
  // With an empty button list the alert still offers OK, and pressing it counts as index 0.
  EXPECT_EQ(ui.Alert(L"Told.", L"", {}), 0);
}

TEST_F(CompressedLibraryWindowUITest, TheApplicationPartsInstallTheWindowDialogs) {
  // Takes out what SetUp installed, so the check below can pass only if the registration itself
  // puts the window dialogs in.
  ICompressedLibraryUI::Install(nullptr);
  Refloom::OZApplicationParts parts;
  Refloom::LibraryWindow::RegisterApplicationParts(parts);
  EXPECT_EQ(&ICompressedLibraryUI::Current(), &CompressedLibraryWindowUI::Shared());
}

TEST_F(CompressedLibraryWindowUITest, ExpandingBesideALibraryOfThatNameAsksAndOffersThePicker) {
  ASSERT_TRUE(apptest::LoadEngineBundle());
  // A library whose data folder carries it, packed by the zip tool.
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "here");
  CBasePtr<HVServices::IDatabase> lib;
  ASSERT_TRUE(apptest::CreateLibrary(dir / "src/Lib.ozk", lib));
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(GetRecordParser()->NewRecord(lib.get(), record.Out()), 0);
  HVServices::IFormatServiceCallback::TextAttributes plain{};
  ASSERT_EQ(record->BeginField(3), 0);
  ASSERT_EQ(record->AddFieldText(3, L"Packed", plain), 0);
  ASSERT_EQ(record->EndField(3), 0);
  CBasePtr<HVServices::IString> key;
  ASSERT_EQ(record->Save(0, key.Out()), 0);
  // The record has to be on disk before zip reads the data folder, so the flush is checked while
  // the library is still open.
  ASSERT_EQ(lib->Flush(), 0);
  (void)lib->Close();
  const fs::path archive = dir / "here" / "Lib.ozkx";
  // The shell changes into Lib.Data first and zips ".", so the archive's entries are relative to
  // the data folder and do not carry its name.
  ASSERT_EQ(std::system(("cd '" + (dir / "src/Lib.Data").string() + "' && zip -q -r '" +
                         archive.string() + "' .")
                            .c_str()),
            0);
  CBasePtr<HVServices::IDatabase> existing;
  // This library takes the name the expansion would use beside the archive, which is what brings
  // up the question. It holds no record, so it can be told from the expanded one.
  ASSERT_TRUE(apptest::CreateLibrary(dir / "here/Lib.ozk", existing));
  (void)existing->Close();

  const std::string target = (dir / "here" / "Lib.ozk").string();
  // The two answers are queued in the order they are needed: No to replacing leads on to the save
  // panel, where another place is chosen.
  agent
      .expect(Ask::alert()
                  .message(target + " already exists.\rDo you want to replace it?")
                  .informative("A file or folder with the same name already exists in here. "
                               "Replacing it will overwrite its current contents."))
      .click("No");
  agent.expect(Ask::savePanel().title("Expand Compressed Library")).choose(dir / "here" / "Copy");
  CPath library;
  ASSERT_TRUE(ExpandCompressedLibrary(CPath(archive.string()), true, library));
  // The panel's answer was "Copy" without an extension; the expansion adds .ozk and reports the
  // full name.
  EXPECT_EQ(fspath(library), dir / "here" / "Copy.ozk");
  EXPECT_EQ(agent.asked()[0].buttons.size(), 2u);
  EXPECT_EQ(agent.asked()[0].buttons[0].title, "No");

  CBasePtr<HVServices::IDatabase> copy;
  // Opening the result through the engine and finding one record shows that the packed data
  // arrived, and not just a file of the right name.
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(fspath(library).c_str(), 0, copy.Out()), 0);
  EXPECT_EQ(copy->GetRecordCount(), 1);
  (void)copy->Close();
}

}  // namespace
