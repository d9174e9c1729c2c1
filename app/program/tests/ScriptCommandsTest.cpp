// The script commands on open libraries, as the program receives them from refloom-script:
// records and fields, searching and groups, formatting and export, a library's own commands.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HVServices/IDatabase.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/ScriptingFixture.h"
#include "app/scripting/Window/ScriptCommand.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "formats/requests/ScriptDictionary.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Pasteboard.h"

namespace scripttest {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items)
    out += (out.size() > 1 ? "," : "") + Quoted(item);
  return out + "]";
}

// Every command of the dictionary that refloom-script offers is one the program carries
// out: none is answered "no such script command".
TEST(ScriptDictionaryInTheProgram, EveryScriptCommandHasItsClass) {
  for (const Requests::ScriptCommandSpec& spec : Requests::ScriptCommands()) {
    if (spec.eventClass != Requests::kScriptClass) continue;  // open and quit: core events
    Requests::ScriptRequest request;
    request.spec = &spec;
    EXPECT_TRUE(Refloom::Scripting::ScriptCommand::Make(std::move(request)))
        << spec.name << " " << spec.className;
  }
}

TEST_F(ScriptingTest, RecordsAndFieldsAreReadAndWrittenByName) {
  OZRecord article = MakeRecord(L"Quillfeather, Annabel", L"2019", L"Tidal sediment");
  CStyledString bold(L"Bold title");
  bold.runs[0].face = kStyleBold;
  article.SetField(F::kTitle, bold);
  // A field the journal article's type does not use, holding text, and one holding none.
  article.SetField(F::kEdition, CStyledString(L"Second"));
  openLibrary("Fields.ozk", {article});
  const std::string one = id("Fields.ozk", 0);

  // One answer per identifier: an identifier of no open record answers the empty text.
  const pf::ae::Event xml = run("record-xml", {one, "9:999", one});
  const pf::ae::Descriptor* list = xml.param(pf::ae::kKeyDirectObject);
  ASSERT_TRUE(list && list->isList());
  ASSERT_EQ(list->count(), 3u);
  EXPECT_NE(list->items()[0].toText()->find("Quillfeather"), std::string::npos);
  EXPECT_EQ(list->items()[1].toText(), "");

  const std::string names = json("field-list", {one});
  EXPECT_NE(names.find("\"Journal\""), std::string::npos) << "an empty field the type uses";
  EXPECT_NE(names.find("\"Edition\""), std::string::npos) << "holding text, by its generic name";
  EXPECT_EQ(names.find("\"Number of Volumes\""), std::string::npos) << "empty and not the type's";

  EXPECT_EQ(json("field", {"rEfErEnCe TyPe", "--record-id", one}), "\"Journal Article\"");
  EXPECT_EQ(json("field", {"title", "--record-id", one}), "\"Bold title\"");
  EXPECT_EQ(json("field", {"Colour", "--record-id", one}), "null");
  EXPECT_EQ(json("set-field", {"Colour", "--record-id", one, "--contents", "blue"}), "null");

  // A write answers what it was given and stores it without the old text's styles.
  EXPECT_EQ(json("set-field", {"Title", "--record-id", one, "--contents", "Plain again"}),
            "\"Plain again\"");
  LibraryDocument& lib = *dynamic_cast<LibraryDocument*>(dc().documents().front().get());
  OZRecord stored;
  lib.readRecord_record(one.c_str(), &stored);
  EXPECT_EQ(stored.GetField(F::kTitle).text, L"Plain again");
  for (int r = 0; r < stored.GetField(F::kTitle).runs.GetSize(); ++r)
    EXPECT_EQ(stored.GetField(F::kTitle).runs[r].face, 0);

  // A record rewritten from its XML, and a new one made in the library and selected.
  std::string recordXml = *list->items()[0].toText();
  const std::size_t at = recordXml.find("Quillfeather");
  recordXml.replace(at, 12, "Brightwater");
  EXPECT_EQ(json("write-record", {recordXml, "--rec-id", one}), "null");
  EXPECT_EQ(json("field", {"Author", "--record-id", one}), "\"Brightwater, Annabel\"");
  const std::int64_t before = lib.recordCount();
  EXPECT_EQ(json("create-record", {"--in", "Fields"}), "null");
  EXPECT_EQ(lib.recordCount(), before) << "without a record nothing is added";
  EXPECT_EQ(json("create-record", {"--with", recordXml, "--in", "Fields.ozk"}), "null");
  EXPECT_EQ(lib.recordCount(), before + 1);
}

TEST_F(ScriptingTest, ADeleteAcrossTwoLibrariesTellsEachOfItsOwnRecords) {
  LibraryDocument& a = openLibrary("A.ozk", {MakeRecord(L"Ames, R.", L"2001", L"One"),
                                             MakeRecord(L"Bell, O.", L"2002", L"Two")});
  LibraryDocument& b = openLibrary("B.ozk", {MakeRecord(L"Cole, P.", L"2003", L"Three")});
  EXPECT_EQ(json("get", {"shown", "--document", "A"}), List({id("A.ozk", 0), id("A.ozk", 1)}));
  EXPECT_EQ(json("delete", {id("A.ozk", 0), id("B.ozk", 0)}), "null");
  EXPECT_EQ(a.recordCount(), 1);
  EXPECT_EQ(b.recordCount(), 0);
  // Each window stopped showing its deleted record.
  EXPECT_EQ(json("get", {"shown", "--document", "A"}), List({id("A.ozk", 1)}));
  EXPECT_EQ(json("get", {"shown", "--document", "B"}), "[]");
}

TEST_F(ScriptingTest, FindAndGetGoByTheirWordsWhateverTheirCase) {
  LibraryDocument& lib =
      openLibrary("Search.ozk", {MakeRecord(L"Quillfeather, A.", L"2019", L"Salt marsh"),
                                 MakeRecord(L"Quillfeather, B.", L"2020", L"Salt flats"),
                                 MakeRecord(L"Moss, T.", L"2021", L"Salt meadows")});
  openLibrary("Other.ozk", {MakeRecord(L"Quillfeather, C.", L"2018", L"Estuaries")});
  const std::string q1 = id("Search.ozk", 0), q2 = id("Search.ozk", 1), m = id("Search.ozk", 2);
  // Every open library, front to back (the one opened last is in front).
  EXPECT_EQ(json("find", {"Quillfeather", "--field", "Author"}),
            List({id("Other.ozk", 0), q1, q2}));
  EXPECT_EQ(json("find", {""}), "[]");
  // The list shows two of the three; the third is hidden; the first selected.
  EXPECT_EQ(json("library-select", {q1, m, "--document", "Search"}), "null");
  EXPECT_EQ(json("highlight", {q1, "--window", "Search"}), "null");
  EXPECT_EQ(json("find", {"Salt", "--constraint", "hidden"}), List({q2}));
  EXPECT_EQ(json("find", {"Salt", "--constraint", "HIGHLIGHTED"}), List({q1}));
  EXPECT_EQ(json("find", {"Salt", "--constraint", "shown"}), List({q1, m}));
  EXPECT_EQ(json("find", {"Salt", "--constraint", "whatever"}), List({q1, q2, m}));
  EXPECT_EQ(json("get", {"Shown", "--document", "Search"}), List({q1, m}));
  EXPECT_EQ(json("get", {"hidden", "--document", "Search"}), List({q2}));
  EXPECT_EQ(json("get", {"several", "--document", "Search"}), "null");
  // The show command makes the list show exactly these.
  EXPECT_EQ(json("show", {q2, "--window", "Search.ozk"}), "null");
  EXPECT_EQ(lib.shownRecordCount(), 1);
  // A query goes to the engine as written, in one library or in all.
  EXPECT_EQ(json("query", {"Quillfeather", "--document", "Other"}), List({id("Other.ozk", 0)}));
  // A library no open library answers to is an error, not an empty answer.
  const pf::ae::Event missing = run("get", {"all", "--document", "Gone"});
  EXPECT_EQ(missing.errorNumber(), Requests::kScriptNoSuchObject);
}

TEST_F(ScriptingTest, GroupsArePostedAndReadByExactNameAndKind) {
  openLibrary("Groups.ozk",
              {MakeRecord(L"Ames, R.", L"2001", L"One"), MakeRecord(L"Bell, O.", L"2002", L"Two")});
  const std::string one = id("Groups.ozk", 0), two = id("Groups.ozk", 1);
  EXPECT_EQ(
      json("post", {one, two, "--window", "Groups", "--group", "Reading", "--type", "custom"}),
      "null");
  EXPECT_EQ(json("get-group", {"Reading", "--type", "CUSTOM", "--window", "Groups"}),
            List({one, two}));
  EXPECT_EQ(json("get-group", {"reading", "--type", "CUSTOM", "--window", "Groups"}), "[]");
  EXPECT_EQ(json("get-group", {"Reading", "--type", "AUTOMATIC", "--window", "Groups"}), "[]");
  EXPECT_EQ(json("get-group", {"Reading"}), "null") << "without a window";
  // The default group, an automatic one.
  EXPECT_EQ(json("post", {one, "--window", "Groups"}), "null");
  EXPECT_EQ(json("get-group", {"--type", "automatic", "--window", "Groups"}), List({one}));
  const std::string groups = json("get-groups", {"--window", "Groups"});
  EXPECT_NE(groups.find("\"Reading\""), std::string::npos) << groups;
  EXPECT_NE(groups.find("\"AppleScript Group\""), std::string::npos) << groups;
  EXPECT_EQ(json("get-groups", {"--type", "CUSTOM", "--rec-id", two, "--window", "Groups"}),
            List({"Reading"}));
  // An identifier of no record lists every group of the kind.
  EXPECT_NE(json("get-groups", {"--type", "CUSTOM", "--rec-id", "7:7", "--window", "Groups"})
                .find("Reading"),
            std::string::npos);
}

TEST_F(ScriptingTest, ImportsTakeTheFirstFileAndShowWhatCameIn) {
  LibraryDocument& lib = openLibrary("Imports.ozk", {MakeRecord(L"Ames, R.", L"2001", L"One")});
  pf::test::TempDir files("script-import");
  const fs::path ris = files.path() / "two.ris";
  std::ofstream(ris) << "TY  - JOUR\nAU  - Tarn, Elin\nPY  - 2020\nTI  - Fjords\nER  - \n"
                        "TY  - JOUR\nAU  - Vale, Ivo\nPY  - 2022\nTI  - Moraines\nER  - \n";
  const fs::path other = files.path() / "other.ris";
  std::ofstream(other) << "TY  - JOUR\nAU  - Wren, Ada\nTI  - Eskers\nER  - \n";
  const pf::ae::Event imported = run("import", {ris.string(), "--document", "Imports"});
  const pf::ae::Descriptor* got = imported.param(pf::ae::kKeyDirectObject);
  ASSERT_TRUE(got && got->isList());
  EXPECT_EQ(got->count(), 2u);
  EXPECT_EQ(lib.shownRecordCount(), 2);
  // A list of files: the first alone.
  pf::ae::Event both(Requests::kScriptClass, pf::fourcc("impt"), pf::ae::Descriptor());
  pf::ae::Descriptor paths = pf::ae::Descriptor::list();
  paths.append(pf::ae::Descriptor::fromText(other.string()));
  paths.append(pf::ae::Descriptor::fromText(ris.string()));
  both.putParam(pf::ae::kKeyDirectObject, paths);
  both.putParam(pf::fourcc("docu"), pf::ae::Descriptor::fromText("Imports"));
  pf::ae::Event reply = pf::ae::Event::replyTo(both);
  EXPECT_EQ(Refloom::Scripting::HandleScriptCommand(both, reply), 0);
  EXPECT_EQ(reply.param(pf::ae::kKeyDirectObject)->count(), 1u);
  EXPECT_EQ(lib.recordCount(), 4);
  // A file that cannot be read is said.
  const fs::path garbage = files.path() / "garbage.bin";
  std::ofstream(garbage) << std::string(64, '\x01');
  const pf::ae::Event refused = run("library-import", {garbage.string(), "--document", "Imports"});
  EXPECT_NE(refused.errorNumber(), 0);
  EXPECT_EQ(lib.recordCount(), 4);
}

TEST_F(ScriptingTest, FormattingAndExportKeepTheStyleAndTheFileWhole) {
  openLibrary("Format.ozk", {MakeRecord(L"Ames, Ruth", L"2001", L"Rivers of salt")});
  const std::string one = id("Format.ozk", 0);
  Ovalith::ScopedOutputStyle current(L"Vancouver");
  EXPECT_EQ(json("unformatted", {one}), "\"{Ames, 2001 #1}\"");
  const std::string rtf = *run("formatted", {one}).param(pf::ae::kKeyDirectObject)->toText();
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  for (unsigned char c : rtf)
    EXPECT_LT(c, 128) << "RTF of 7-bit characters";

  // The XML of no record is the frame alone; of the record, its fields.
  const std::string frame = *run("export", {"9:999"}).param(pf::ae::kKeyDirectObject)->toText();
  EXPECT_NE(frame.find("<xml><records></records></xml>"), std::string::npos) << frame;
  const std::string xml = *run("export", {one}).param(pf::ae::kKeyDirectObject)->toText();
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("Rivers of salt"), std::string::npos);

  // A bibliography in another style into a longer file: nothing of it stays after the RTF,
  // and the current style is the one it was.
  pf::test::TempDir dir("script-bibliography");
  const fs::path file = dir.path() / "bib.rtf";
  std::ofstream(file) << std::string(100000, 'x');
  EXPECT_EQ(json("format-bibliography", {one, "--style", "APA 7th", "--file", file.string()}),
            "null");
  const std::string written = pf::test::readFile(file);
  EXPECT_EQ(written.find('x' + std::string(20, 'x')), std::string::npos);
  EXPECT_NE(pf::test::runCommand("pandoc -f rtf -t plain " + pf::test::shellQuoted(file.string()))
                .output.find("Ames, R. (2001). Rivers of salt."),
            std::string::npos);
  EXPECT_EQ(Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle(), L"Vancouver");
  // A style that does not exist is an error the script hears, and the style stays.
  EXPECT_NE(run("format-bibliography", {one, "--style", "No Such Style"}).errorNumber(), 0);
  EXPECT_EQ(Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle(), L"Vancouver");
  // A file that cannot be written is said.
  EXPECT_NE(
      run("format-bibliography", {one, "--file", (dir.path() / "no/such/folder.rtf").string()})
          .errorNumber(),
      0);
  // Without a file: the clipboard, plain text first, then RTF.
  EXPECT_EQ(json("format-bibliography", {one}), "null");
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  EXPECT_EQ(board->types(),
            (std::vector<std::string>{pf::Pasteboard::kStringType, pf::Pasteboard::kRtfType}));
  EXPECT_NE(board->stringForType(pf::Pasteboard::kStringType)->find("Ames R. Rivers of salt"),
            std::string::npos);
}

TEST_F(ScriptingTest, TheOutputStylesAreListedCountedAndNamedByIndex) {
  const std::string all = json("output-styles", {});
  EXPECT_NE(all.find("\"APA 7th\""), std::string::npos) << all;
  // As many as the list names (the shipped styles), the first first, none past the last.
  const nlohmann::json list = nlohmann::json::parse(all);
  ASSERT_TRUE(list.is_array());
  ASSERT_GE(list.size(), 10u);
  EXPECT_EQ(json("output-style-count", {}), std::to_string(list.size()));
  EXPECT_EQ(json("output-style", {std::to_string(list.size())}), "null");
  EXPECT_EQ(json("output-style", {"0"}), list[0].dump());
  EXPECT_EQ(json("output-style", {std::to_string(list.size() - 1)}), list.back().dump());
}

TEST_F(ScriptingTest, ALibrarysOwnCommandsSelectShowExportAndWrite) {
  LibraryDocument& lib = openLibrary("Own.ozk", {MakeRecord(L"Ames, R.", L"2001", L"One"),
                                                 MakeRecord(L"Bell, O.", L"2002", L"Two")});
  const std::string one = id("Own.ozk", 0), two = id("Own.ozk", 1);
  EXPECT_EQ(json("library-select", {two, "--document", "Own"}), "null");
  EXPECT_EQ(json("get", {"shown", "--document", "Own"}), List({two}));
  EXPECT_EQ(json("library-highlight", {two, "--document", "Own"}), "null");
  EXPECT_EQ(json("get", {"selected", "--document", "Own"}), List({two}));
  // Highlighting one that is not shown leaves the selection as it was.
  EXPECT_EQ(json("library-highlight", {one, "--document", "Own"}), "null");
  EXPECT_EQ(json("get", {"selected", "--document", "Own"}), List({two}));
  const std::string xml = json("library-export", {"--document", "Own"});
  EXPECT_NE(xml.find("One"), std::string::npos);
  EXPECT_NE(xml.find("Two"), std::string::npos);
  // Writing over a record answers its identifier; a new one answers the new identifier.
  std::string record = *run("record-xml", {one}).param(pf::ae::kKeyDirectObject)->toText();
  record.replace(record.find(">One<"), 5, ">Uno<");
  EXPECT_EQ(json("library-write", {record, "--record-id", one, "--document", "Own"}), List({one}));
  EXPECT_EQ(json("field", {"Title", "--record-id", one}), "\"Uno\"");
  const pf::ae::Event added = run("library-write", {record, "--document", "Own"});
  ASSERT_EQ(added.param(pf::ae::kKeyDirectObject)->count(), 1u);
  EXPECT_NE(*added.param(pf::ae::kKeyDirectObject)->items()[0].toText(), one);
  EXPECT_EQ(lib.recordCount(), 3);
}

}  // namespace
}  // namespace scripttest
