// The companion programs run as a user runs them: refloom-convert turns a library of an
// older generation into a current one and refuses what it cannot convert, with a clear
// message and exit status; refloom-dictionary teaches the user's dictionary, which the
// desktop's spelling programs then read.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "engine/testsupport/ConversionSupport.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace {

namespace fs = std::filesystem;
using F = HVServices::Fields;
using Ovalith::CBasePtr;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs the built program through the shell. Paths are quoted because the test library's name holds
// a space, and the error stream is joined to the output so that refusals can be searched for as
// well.
pf::test::CommandResult Convert(const std::vector<fs::path>& paths) {
  std::string command = pf::test::shellQuoted(REFLOOM_CONVERT);
  for (const fs::path& p : paths)
    command += " " + pf::test::shellQuoted(p.string());
  return pf::test::runCommand(command + " 2>&1");
}

// Makes engine text comparable with plain literals: null gives an empty string, and a character
// outside ASCII becomes "?", so a mismatch shows instead of being lost.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text)
    out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
  return out;
}

// A library of generation 6: two references (one in the trash), a group and an attached file.
fs::path OldLibrary(const pf::test::TempDir& dir) {
  conversion_test::LegacySpec spec;
  spec.path = dir / "Field Notes.ozk";
  spec.generation = 6;
  spec.libraryId = "0b7c2a4e-9d1f-4e6a-8c3b-5f2d1e0a9b87";
  conversion_test::LegacyRecord a;
  a.id = 3;
  a.fields = {{F::kTitle, "Moraine ridges of the upper valley"},
              {F::kYear, "1987"},
              {F::kFileAttachments, "internal-pdf://1/ridges.pdf"}};
  conversion_test::LegacyRecord b;
  b.id = 8;
  // The trashed record lets the test see whether the conversion keeps the trash apart from the
  // library's own references.
  b.trash = true;
  b.fields = {{F::kTitle, "Esker survey"}};
  spec.records = {a, b};
  spec.groups = {{1, "Glacial landforms", {3}}};
  spec.files = {{"PDF/1/ridges.pdf", "%PDF-1.4 ridges"}};
  EXPECT_TRUE(conversion_test::writeLegacyLibrary(REFLOOM_LEGACY_LIBRARY_GENERATOR, spec));
  return spec.path;
}

// The program converts in a process of its own; the test then loads the engine itself and opens
// the result, so what is checked is the file on disk and not the program's report alone.
TEST(LibraryConverter,
     TurnsALibraryOfAnOlderGenerationIntoACurrentOneWithItsReferencesGroupsAndFiles) {
  pf::test::TempDir dir("refloom-convert");
  const fs::path old = OldLibrary(dir);
  // No second path is given, so the target name has to come from AppDelegate::convertedName.
  const auto run = Convert({old});
  ASSERT_EQ(run.status, 0) << run.output;
  const fs::path converted = dir / "Field Notes-Converted.ozk";
  EXPECT_TRUE(Contains(run.output,
                       "converted: " + old.string() + " (generation 6) -> " + converted.string()))
      << run.output;

  ASSERT_TRUE(apptest::LoadEngineBundle());
  bool classified = false;
  std::int32_t generation = 0;
  ASSERT_EQ(GetDatabaseExtension()->GetLibraryState(converted.c_str(), &classified, &generation),
            0);
  EXPECT_TRUE(classified);
  // The test asks only that the generation has changed, and so does not depend on the number of
  // the current one.
  EXPECT_NE(generation, 6);
  CBasePtr<HVServices::IDatabase> library;
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(converted.c_str(), 0, library.Out()), 0);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(library->GetAllRecords(all.Out()), 0);
  // Two references were written, ids 3 and 8; the list leaves out the trashed one, which is looked
  // for in the trash database below.
  ASSERT_EQ(all->GetCount(), 1) << "the other reference is in the trash";
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(GetRecordParser()->ParseRecordAt(all.get(), 0, record.Out()), 0);
  CBasePtr<HVServices::IWideString> title;
  ASSERT_EQ(record->GetFieldText(F::kTitle, title.Out()), 0);
  EXPECT_EQ(Narrow(title->c_str()), "Moraine ridges of the upper valley");
  CBasePtr<HVServices::IDatabase> trash;
  ASSERT_EQ(library->GetTrashDatabase(GetDatabaseService(), trash.Out()), 0);
  CBasePtr<HVServices::IRecordList> binned;
  ASSERT_EQ(trash->GetAllRecords(binned.Out()), 0);
  EXPECT_EQ(binned->GetCount(), 1);
  CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(library->GetGroups(groups.Out()), 0);
  CBasePtr<HVServices::IStringList> ids;
  ASSERT_EQ(groups->GetGroupIdsByName("Glacial landforms", 3, ids.Out()), 0);
  // One id shows that the group came over by name and still holds its single member.
  EXPECT_EQ(ids->size(), 1u);
  // The attachment must lie at the same relative path in the new library's data folder, with its
  // bytes unchanged.
  EXPECT_EQ(pf::test::readFile(apptest::DataFolderOf(library.get()) / "PDF/1/ridges.pdf"),
            "%PDF-1.4 ridges");
  (void)library->Close();
  // The old library is only read.
  EXPECT_TRUE(fs::is_regular_file(old));
}

// Sets up one file for each way a conversion can be refused, runs the program on each in turn, and
// last looks for files that a refusal may have left or altered.
TEST(LibraryConverter, RefusesWhatItCannotConvertWithItsReasonAndStatus) {
  pf::test::TempDir dir("refloom-convert");
  // A library of generation 6 that lost its fields' table.
  const fs::path damaged = OldLibrary(dir);
  // The file stays a readable SQLite database and lacks just one table, so it passes the file
  // checks and is refused by the engine. The quoted path serves here as a Python string literal,
  // and the printed word proves that the script ran to its end.
  const std::string drop = pf::test::pythonOutput(
      "import sqlite3\ndb = sqlite3.connect(" + pf::test::shellQuoted(damaged.string()) +
      ")\ndb.execute('DROP TABLE ref_fields')\ndb.commit()\nprint('dropped')\n");
  ASSERT_EQ(drop, "dropped");
  // The length 16 is given because the SQLite header ends in a zero byte, at which a string made
  // from the bare literal would stop. After the header come 4000 bytes that form no database.
  const fs::path garbage =
      dir.write("Garbage.ozk", std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a'));
  const fs::path text = dir.write("Notes.ozk", "not a library at all\n");
  ASSERT_TRUE(apptest::LoadEngineBundle());
  // The current library is made by the engine itself and closed before the program opens it from
  // another process.
  CBasePtr<HVServices::IDatabase> current;
  ASSERT_TRUE(apptest::CreateLibrary(dir / "Current.ozk", current));
  (void)current->Close();
  // The damaged library already has the name "Field Notes.ozk" in the first directory, so the
  // intact one goes into a second.
  pf::test::TempDir other("refloom-convert");
  const fs::path taken = OldLibrary(other);
  // This file stands in for one of the user's; its text is compared at the end to show that it was
  // not overwritten.
  dir.write("Taken-Converted.ozk", "someone's file");

  struct Case {
    const char* what;
    std::vector<fs::path> paths;
    int status;
    std::string says;
  };
  // The statuses are AppDelegate's: 1 refused, 2 a bad command line, 3 current already. The
  // missing library and the name in the way are answered before the engine loads, and the empty
  // command line is answered in main.
  const Case cases[] = {
      {"a damaged library",
       {damaged},
       1,
       "refloom-convert: the library \"Field Notes.ozk\" is damaged"},
      {"a file that is no library", {text}, 1, "is not a Refloom library that can be converted"},
      {"a file that only looks like a database", {garbage}, 1, "is not a Refloom library"},
      {"a current library", {dir / "Current.ozk"}, 3, "is in the current format already"},
      {"a name in the way",
       {taken, dir / "Taken-Converted.ozk"},
       1,
       "exists already; give another name"},
      {"no library", {dir / "Missing.ozk"}, 1, "there is no library at"},
      {"no argument", {}, 2, "usage: refloom-convert LIBRARY [CONVERTED]"},
  };
  for (const Case& c : cases) {
    const auto run = Convert(c.paths);
    // The case's name and the program's output go with each failure, as the loop runs on through
    // all the cases.
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.output;
    EXPECT_TRUE(Contains(run.output, c.says)) << c.what << ": " << run.output;
  }
  // Nothing of a refused conversion is left.
  EXPECT_FALSE(fs::exists(dir / "Field Notes-Converted.ozk"));
  // The garbage file gets past the checks on names, so this shows that the engine's refusal left
  // no target behind.
  EXPECT_FALSE(fs::exists(dir / "Garbage-Converted.ozk"));
  EXPECT_EQ(pf::test::readFile(dir / "Taken-Converted.ozk"), "someone's file");
}

// The configuration folder is moved into the temporary directory, so the test writes to a
// dictionary of its own and not to that of the user running it. LANG settles the language and with
// it the file name en_US.dic.
TEST(DictionaryLoader, TeachesTheUsersDictionaryWhichTheDesktopsSpellingProgramsRead) {
  pf::test::TempDir dir("refloom-dictionary");
  pf::test::ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string().c_str());
  env.set("LANG", "en_US.UTF-8");
  // The lone byte 0xF6 is not valid UTF-8, so the file is read as Windows-1252. "Heading" has no
  // tab and is passed over, and the last line has no line end, which leaves 3 terms.
  const fs::path terms =
      dir.write("Glaciology.txt", "Sandur\t3\nJ\xF6kulhlaup\t1\nHeading\nSolifluction\t2");
  // No line has a tab, so this is a word file: the leading 2 is dropped as the count and "/S" is
  // cut off, which leaves 2 terms.
  const fs::path words = dir.write("words.dic", "2\ndrumlinoid/S\nkamelike\n");
  // With --headless no alert opens, which would otherwise wait for someone to close it.
  const auto run = pf::test::runCommand(pf::test::shellQuoted(REFLOOM_DICTIONARY) + " --headless " +
                                        pf::test::shellQuoted(terms.string()) + " " +
                                        pf::test::shellQuoted(words.string()) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(
      Contains(run.output, "Glaciology.txt: Successfully added 3 terms to system dictionary."))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "words.dic: Successfully added 2 terms to system dictionary."))
      << run.output;
  const fs::path dictionary = dir / "config/enchant/en_US.dic";
  // The words stand in the order they were taught, and the accented letter has become the two
  // UTF-8 bytes C3 B6.
  EXPECT_EQ(pf::test::readFile(dictionary),
            "Sandur\nJ\xC3\xB6kulhlaup\nSolifluction\ndrumlinoid\nkamelike\n");
  // Taught again, a word is counted and not written twice.
  const auto again =
      pf::test::runCommand(pf::test::shellQuoted(REFLOOM_DICTIONARY) + " --headless " +
                           pf::test::shellQuoted(words.string()) + " 2>&1");
  // The number is that of the file's terms, so it is 2 again although the dictionary does not
  // grow.
  EXPECT_TRUE(Contains(again.output, "Successfully added 2 terms")) << again.output;
  EXPECT_EQ(pf::test::readFile(dictionary),
            "Sandur\nJ\xC3\xB6kulhlaup\nSolifluction\ndrumlinoid\nkamelike\n");

  // The desktop's spelling library reads the same list.
  if (pf::test::runCommand("command -v enchant-2 >/dev/null").status == 0) {
    // With -l the program lists only the words it does not know; that the invented word alone
    // comes back shows that the two taught ones were found. The check is passed over where
    // enchant-2 is not installed.
    const auto misspelt = pf::test::runCommand(
        "printf 'Solifluction kamelike frobnitzery\\n' | XDG_CONFIG_HOME=" +
        pf::test::shellQuoted((dir / "config").string()) + " enchant-2 -d en_US -l");
    EXPECT_EQ(misspelt.output, "frobnitzery\n");
  }

  // A file that cannot be read is said, and the others are still taught.
  const auto missing =
      pf::test::runCommand(pf::test::shellQuoted(REFLOOM_DICTIONARY) + " --headless " +
                           pf::test::shellQuoted((dir / "none.txt").string()) + " 2>&1");
  // The status has to be 1 even though the program ran to its end, so a calling script can notice
  // the unread file.
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.output, "refloom-dictionary: the file \"" +
                                           (dir / "none.txt").string() + "\" cannot be read"))
      << missing.output;
}

}  // namespace
