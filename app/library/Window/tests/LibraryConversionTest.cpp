// Libraries and packages of older formats converted through the real engine when they are
// opened, and new libraries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/library/Window/Document/PackageDocument.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/FileOps.h"
#include "pf/UserDefaults.h"
#include "pf/test/ScopedService.h"
#include "pf/ui/Button.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"

namespace {

using namespace documenttest;
using pf::test::Ask;

// The paragraph break is two carriage returns, not newlines. The same constant is handed to the
// script for libraries and for packages, so both kinds are expected to be asked about in the same
// words.
constexpr const char* kConvertQuestion =
    "This library was made by an older version of Refloom and must be converted before it can "
    "be opened. The converted library is saved as a new file; the original stays as it is.\r\r"
    "Convert the library now?";
constexpr const char* kConversionFailed =
    "The library could not be converted. The original library has not been changed.";

// SQLite's side files of a library that is, or was, open for reading.
bool sideFile(const fs::path& p) {
  // The name must be longer than the suffix, so "Lib.ozk-wal" is a side file while a file called
  // just "-wal" is not.
  const std::string name = p.filename().string();
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    if (name.size() > std::strlen(suffix) && name.ends_with(suffix)) return true;
  return false;
}

// Every item under a folder with a digest of its contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keys are paths relative to the root. "Work/Taken.Data/theirs.txt" taken from "Work" gets the
  // key "Taken.Data/theirs.txt" and a value that starts with "6:", the length of "theirs".
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Reading a library can create or remove these files without the library itself changing, so
    // counting them would make two snapshots differ for no reason.
    if (sideFile(e.path())) continue;
    // A folder has a fixed text as its contents, so an empty folder that appears or vanishes still
    // changes the snapshot.
    const std::string contents = e.is_regular_file() ? pf::test::readFile(e.path()) : "<dir>";
    // The hash is only compared with others from the same run of the program, which is all
    // std::hash promises.
    out[fs::relative(e.path(), root).string()] =
        std::to_string(contents.size()) + ":" + std::to_string(std::hash<std::string>{}(contents));
  }
  return out;
}

// Looks at the top level only, unlike snapshot(). Comparing the result with a full set therefore
// also catches a leftover backup or working file beside the expected ones.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (!sideFile(e.path())) out.insert(e.path().filename().string());
  return out;
}

// File operations in which one chosen move returns EIO without touching the disk. Every other move
// is passed on to the real one, including those after the failure, so code that puts files back
// afterwards can still do so.
class FailingMoves : public pf::FileOps {
 public:
  explicit FailingMoves(int n) : n_(n) {}
  int moveNoReplace(const std::string& a, const std::string& b) override {
    // The count starts at 1 and is never reset: with n_ = 2 the first move works, the second
    // fails, and the third onwards work again. Use a fresh object for each run.
    if (++moves_ == n_) return EIO;
    return pf::FileOps::moveNoReplace(a, b);
  }

 private:
  int n_;
  int moves_ = 0;
};

class LibraryConversion : public DocumentControllerTest {
 protected:
  // Uses EXPECT, not ASSERT, because ASSERT can only be used in a function that returns void. A
  // failed creation therefore does not stop the test by itself.
  fs::path oldLibrary(const fs::path& path, int generation) {
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(MakeOldLibrary(path, generation)) << path;
    return path;
  }
};

// The answers are scripted before open() is called, because the questions are put and answered
// inside that call. The refusal comes first, so the second opening also shows that saying no left
// the library ready to be converted later.
TEST_F(LibraryConversion, AnOldLibraryIsConvertedToANewFileOnlyWhenTheUserSaysYes) {
  const fs::path old = oldLibrary(home.path() / "Papers/Old Refs.ozk", 5);
  const auto before = snapshot(home.path() / "Papers");

  agent.expect(Ask::alert().title("Refloom").message(kConvertQuestion)).click("No");
  EXPECT_FALSE(open(old));
  EXPECT_EQ(snapshot(home.path() / "Papers"), before);

  agent.expect(Ask::alert().message(kConvertQuestion)).click("Yes");
  agent.expect(Ask::savePanel().title("Save Converted Library as"))
      .choose(home.path() / "Papers/Old Refs-Converted.ozk");
  pf::Ref<pf::Document> doc = open(old);
  // An ASSERT, since the lines below use the document without checking it for null.
  ASSERT_TRUE(dynamic_cast<LibraryDocument*>(doc.get()));
  const fs::path converted = home.path() / "Papers/Old Refs-Converted.ozk";
  EXPECT_EQ(doc->fileName(), S(converted));
  EXPECT_EQ(dynamic_cast<LibraryDocument*>(doc.get())->recordCount(), 2);
  // Proposed beside the old library under the converted name.
  const pf::Question& picker = agent.asked().back();
  // The last question asked is the save panel, so this checks what the panel proposed and not the
  // path the script chose.
  EXPECT_EQ(picker.directory, (home.path() / "Papers").string());
  EXPECT_EQ(picker.nameFieldValue, "Old Refs-Converted.ozk");
  // The old library was made as generation 5 and the new file reads as 8, the generation each
  // conversion in these tests ends at.
  EXPECT_EQ(Generation(converted), 8);
  EXPECT_TRUE(fs::exists(home.path() / "Papers/Old Refs-Converted.Data/PDF/1/a.pdf"));
  // The old library stays as it was.
  auto after = snapshot(home.path() / "Papers");
  // Only the items that were there before are compared, because the folder now also holds the
  // converted library. For an item that has gone, after[rel] yields an empty string, which never
  // equals a digest, so a missing file fails here too.
  for (const auto& [rel, contents] : before)
    EXPECT_EQ(after[rel], contents) << rel;
  EXPECT_EQ(Generation(old), 5);
}

TEST_F(LibraryConversion, AConversionThatFailsSaysSoAndChangesNothing) {
  const fs::path work = home.path() / "Work";
  const fs::path old = oldLibrary(work / "Old.ozk", 1);
  // The name the user will choose is free as a library, but its data folder already exists and
  // holds somebody's file. That is what makes the conversion fail.
  home.write("Work/Taken.Data/theirs.txt", "theirs");
  const auto before = snapshot(work);
  agent.expect(Ask::alert().message(kConvertQuestion)).click("Yes");
  agent.expect(Ask::savePanel()).choose(work / "Taken");
  // Saying yes to this question does not let the conversion replace the folder: the failure alert
  // follows, and the snapshot below shows "theirs.txt" untouched.
  agent.expect(Ask::alert().title("The folder \"Taken.Data\" already exists")).click("Yes");
  agent.expect(Ask::alert().title("Refloom").message(kConversionFailed)).reply(1);
  EXPECT_FALSE(open(old));
  EXPECT_EQ(snapshot(work), before);
  EXPECT_TRUE(dc->documents().empty());
}

TEST_F(LibraryConversion, APackageIsConvertedIntoACopyThatOpensAsAPackage) {
  const fs::path package = home.path() / "Box.ozkp";
  // The library lies inside the package folder, so opening the folder as one document has to find
  // it and notice its older generation.
  oldLibrary(package / "Box.ozk", 6);
  const auto before = snapshot(package);

  agent.expect(Ask::alert().message(kConvertQuestion)).click("Yes");
  agent.expect(Ask::savePanel().title("Save Converted Library as"))
      .choose(home.path() / "Box-Converted");
  pf::Ref<pf::Document> doc = open(package);
  ASSERT_TRUE(dynamic_cast<PackageDocument*>(doc.get()));
  // The script chose "Box-Converted" with no extension, and the document ends up at a path that
  // has ".ozkp" added.
  const fs::path copy = home.path() / "Box-Converted.ozkp";
  EXPECT_EQ(doc->fileName(), S(copy));
  EXPECT_EQ(doc->displayName().displayUtf8(), "Box-Converted.ozkp");
  EXPECT_EQ(dynamic_cast<LibraryDocument*>(doc.get())->recordCount(), 2);
  const pf::Question& panel = agent.asked().back();
  EXPECT_EQ(panel.allowedTypes, (std::vector<std::string>{"ozkp"}));
  EXPECT_EQ(panel.nameFieldValue, "Box-Converted.ozkp");
  EXPECT_EQ(panel.directory, home.path().string());

  // The copy holds the library under its old names in the current format, nothing else.
  EXPECT_EQ(names(copy), (std::set<std::string>{"Box.ozk", "Box.Data"}));
  EXPECT_EQ(Generation(copy / "Box.ozk"), 8);
  EXPECT_EQ(pf::test::readFile(copy / "Box.Data/PDF/1/a.pdf"), "attached");
  EXPECT_EQ(snapshot(package), before);
}

TEST_F(LibraryConversion, APackageInTheCurrentFormatOpensWithoutAQuestion) {
  fs::create_directories(home.path() / "Now.ozkp");
  ASSERT_TRUE(apptest::MakeLibrary(home.path() / "Now.ozkp/Now.ozk"));
  const auto before = snapshot(home.path() / "Now.ozkp");
  EXPECT_FALSE(dc->packageNeedsConversion(S(home.path() / "Now.ozkp")));
  // A library already in the current format counts as success, and the snapshot on the next line
  // shows that nothing was rewritten to get there.
  EXPECT_TRUE(dc->convertInPlace(S(home.path() / "Now.ozkp/Now.ozk")));
  EXPECT_EQ(snapshot(home.path() / "Now.ozkp"), before);
  // The reference returned by open() lives until the end of this statement, so the cast looks at a
  // live document.
  EXPECT_TRUE(dynamic_cast<PackageDocument*>(open(home.path() / "Now.ozkp").get()));
  EXPECT_TRUE(agent.asked().empty());
  // A folder without a library needs nothing, and converting it converts nothing.
  fs::create_directories(home.path() / "Empty.ozkp");
  // False from the first call means there is no conversion to do. False from the second means none
  // was done, in contrast to the package with two libraries in the next test.
  EXPECT_FALSE(dc->packageNeedsConversion(S(home.path() / "Empty.ozkp")));
  EXPECT_FALSE(dc->convertPackageContents(S(home.path() / "Empty.ozkp")));
}

TEST_F(LibraryConversion, InAPackageALibraryThatCannotBeConvertedDoesNotStopTheNext) {
  const fs::path package = home.path() / "Two.ozkp";
  oldLibrary(package / "A.ozk", 5);
  oldLibrary(package / "B.ozk", 5);
  // The backup name of A is taken: A cannot take its converted form's place.
  (void)home.write("Two.ozkp/A-backup.ozk", "someone's");
  // Read after the backup name has been occupied and before the conversion, to prove later that A
  // kept its exact bytes and not merely its generation.
  const std::string aBefore = pf::test::readFile(package / "A.ozk");
  agent.expect(Ask::alert().message(kConversionFailed)).reply(1);
  // The result is true although A failed, because B was converted. The failure of A reaches the
  // user only through the one alert scripted above.
  EXPECT_TRUE(dc->convertPackageContents(S(package)));
  EXPECT_EQ(pf::test::readFile(package / "A.ozk"), aBefore);
  EXPECT_EQ(Generation(package / "A.ozk"), 5);
  EXPECT_EQ(pf::test::readFile(package / "A-backup.ozk"), "someone's");
  EXPECT_EQ(Generation(package / "B.ozk"), 8);
  // Neither a working copy of A nor a backup of B may remain. "A-backup.ozk" is in the set only
  // because the test put it there.
  EXPECT_EQ(names(package),
            (std::set<std::string>{"A.ozk", "A.Data", "A-backup.ozk", "B.ozk", "B.Data"}));
}

TEST_F(LibraryConversion, AMoveThatFailsInPlaceLeavesTheOldLibraryAndSaysSo) {
  const fs::path work = home.path() / "Work";
  const fs::path library = oldLibrary(work / "Lib.ozk", 6);
  const auto before = snapshot(work);
  // Each pass breaks a different move, from the first to the fourth. If a conversion made fewer
  // moves than the pass number, it would succeed and the EXPECT_FALSE would report it, so the loop
  // also proves that at least four moves are made.
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE("move " + std::to_string(failing));
    FailingMoves ops(failing);
    // Declared after ops, so it is destroyed first and the replaced service never outlives the
    // object it points to.
    pf::test::ScopedService<pf::FileOps> use(ops);
    agent.expect(Ask::alert().message(kConversionFailed)).reply(1);
    EXPECT_FALSE(dc->convertInPlace(S(library)));
    // Besides proving that the move was undone, this guarantees that the next pass starts from the
    // same files as the first.
    EXPECT_EQ(snapshot(work), before);
  }
  // With no failing service in place the same library converts, so the four failures left nothing
  // behind that blocks a later attempt.
  EXPECT_TRUE(dc->convertInPlace(S(library)));
  EXPECT_EQ(Generation(library), 8);
  EXPECT_EQ(names(work), (std::set<std::string>{"Lib.ozk", "Lib.Data"}));
}

TEST_F(LibraryConversion, AConversionAKillInterruptedIsFinishedOrUndoneBeforeTheNext) {
  // Where the kill came: before the converted library began to move in, or after the old
  // library had gone to its backup.
  for (const bool swapBegan : {false, true}) {
    SCOPED_TRACE(swapBegan ? "swap begun" : "swap not begun");
    const fs::path work = home.path() / (swapBegan ? "Begun" : "NotBegun");
    const fs::path library = oldLibrary(work / "Lib.ozk", 6);
    const fs::path converted = work / "Lib-converted.ozk";
    // Calling the engine directly produces the converted library under the working name without
    // swapping it in, which is the state a kill just before the swap leaves.
    ASSERT_EQ(
        GetDatabaseExtension()->ConvertLibrary(library.c_str(), converted.c_str(), nullptr, 0), 0);
    // Only the library file is moved, not its data folder. At this point nothing exists at the
    // path that convertInPlace() is given below.
    if (swapBegan) fs::rename(library, work / "Lib-backup.ozk");

    EXPECT_TRUE(dc->convertInPlace(S(library)));
    EXPECT_EQ(Generation(library), 8);
    // Both starting points must end in the same two names, with neither the backup nor the
    // "-converted" files left over.
    EXPECT_EQ(names(work), (std::set<std::string>{"Lib.ozk", "Lib.Data"}));
    EXPECT_EQ(pf::test::readFile(work / "Lib.Data/PDF/1/a.pdf"), "attached");
  }
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(LibraryConversion, NewLibrariesAreNamedMadeAndOpened) {
  // Asked where, starting in the last folder used.
  fs::create_directories(home.path() / "Last");
  // The first panel is expected to start in this folder, because newDocument() is given no place
  // of its own.
  ASSERT_TRUE(static_cast<bool>(pf::UserDefaults::standard().setObject(
      "LastSaveDir", pf::Value((home.path() / "Last").string()))));
  agent.expect(Ask::savePanel().title("New Reference Library")).choose(home.path() / "Last/Mine");
  dc->newDocument(nullptr);
  // newDocument() hands nothing back here, so the new library is looked up in the controller's
  // list.
  ASSERT_EQ(dc->documents().size(), 1u);
  EXPECT_EQ(dc->documents()[0]->fileName(), S(home.path() / "Last/Mine.ozk"));
  EXPECT_EQ(agent.asked().back().directory, (home.path() / "Last").string());
  EXPECT_EQ(agent.asked().back().nameFieldValue, "Untitled Library");

  // As a package: the package opens.
  agent.expect(Ask::savePanel())
      .during([] {
        // This runs while the save panel is modal, so the modal window is the panel. Clicking the
        // button in its accessory view switches the choice from a plain library to a package.
        auto* panel = dynamic_cast<pf::SavePanel*>(pf::Application::shared().modalWindow());
        for (const auto& v : panel->accessoryView()->subviews())
          if (auto* box = dynamic_cast<pf::Button*>(v.get())) box->performClick();
      })
      .choose(home.path() / "Boxed");
  // The path given is an existing folder, so the panel is still shown and starts there. A path to
  // a file, as for "Named.ozk" below, is used without asking.
  pf::Ref<pf::Document> package = dc->newDocumentWithName_path(std::nullopt, S(home.path()));
  ASSERT_TRUE(dynamic_cast<PackageDocument*>(package.get()));
  EXPECT_EQ(package->fileName(), S(home.path() / "Boxed.ozkp"));
  EXPECT_EQ(agent.asked().back().directory, home.path().string());

  // A given file path is used as it is, and a library never replaces a file.
  pf::Ref<pf::Document> named =
      dc->newDocumentWithName_path(pf::String(u"Named"), S(home.path() / "Named.ozk"));
  ASSERT_TRUE(named);
  const fs::path taken = home.write("taken.ozk", "not a library");
  agent
      .expect(Ask::alert().title("Refloom").message("The library \"" + taken.string() +
                                                    "\" could not be created."))
      .reply(1);
  EXPECT_FALSE(dc->newDocumentWithName_path(std::nullopt, S(taken)));
  EXPECT_EQ(pf::test::readFile(taken), "not a library");

  // Cancelling makes nothing.
  agent.expect(Ask::savePanel()).cancel();
  EXPECT_FALSE(dc->newDocumentWithName_path(pf::String(u"Gone"), std::nullopt));
  // The three are "Mine", "Boxed" and "Named"; the refused and the cancelled attempts added no
  // document.
  EXPECT_EQ(dc->documents().size(), 3u);
}

}  // namespace
