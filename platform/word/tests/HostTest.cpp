// wordhost loads an add-in bundle, hands it the application, reads its ribbon, resolves its
// callbacks by name and runs its commands, in this process and as a program of its own.

#include <gtest/gtest.h>

#include "pf/test/Ask.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Host.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
#include "pf/word/Selection.h"
#include "pf/word/Variable.h"

namespace pf::word {
namespace {

// Exercises the add-in host at two levels: through the Host class in this process, and through the
// wordhost program, judged by its exit status, its output and the document it saves. Both use the
// same small test bundle, whose TA.Stamp inserts a citation field and counts it in a document
// variable, and whose TA.Ask shows a dialog before it adds a footnote. In process a scripted agent
// answers that dialog, and its reply has to be queued before the press; wordhost takes the answer
// from a file.
TEST(Host, LoadsTheAddinAndRunsItsRibbonCommands) {
  pf::test::TestRuntime trt;
  pf::test::ScriptedUserAgent agent;
  Application app;
  // Locals are destroyed in reverse order, so the host goes before the application and the runtime
  // it was given.
  Host host(trt.runtime(), app);
  auto doc = app.add();
  doc->content()->setText(u"Cited here.");
  // Position 10 is just before the full stop of the 11 characters, so the stamp comes out as
  // "Cited here(Test 2024).".
  app.selection()->setRange(10, 10);
  std::string error;
  ASSERT_TRUE(host.loadAddin(TEST_ADDIN_BUNDLE, 0, &error)) << error;
  // The count includes TW.Other, which is hidden but still defined.
  ASSERT_EQ(host.controls().size(), 3u);
  EXPECT_TRUE(host.visible("TA.Stamp"));
  EXPECT_FALSE(host.visible("TW.Other"));  // the other source's control
  EXPECT_EQ(host.label("TA.Stamp"), u"Stamp (0)");
  EXPECT_EQ(host.label("TA.Ask"), u"Ask");  // no callback: the definition's label

  ASSERT_TRUE(host.press("TA.Stamp", &error)) << error;
  EXPECT_EQ(doc->content()->text(), u"Cited here(Test 2024).\r");
  auto fields = doc->content()->fields();
  ASSERT_EQ(fields.size(), 1u);
  // The content's text shows the field's result alone; its code is read through the field.
  EXPECT_EQ(fields[0]->code()->text(), u" ADDIN OZ.CITE <Refloom/> ");
  // The label follows this count, from "Stamp (0)" to "Stamp (1)", and the one invalidation is the
  // add-in's word that the label has changed.
  EXPECT_EQ(doc->variable(u"TA.Stamps")->value(), u"1");
  EXPECT_EQ(host.label("TA.Stamp"), u"Stamp (1)");
  EXPECT_EQ(host.invalidations("TA.Stamp"), 1);
  EXPECT_FALSE(host.press("TW.Other", &error));
  EXPECT_EQ(error, "control TW.Other is hidden");

  // The add-in's dialog goes to the host's agent.
  agent.expect(pf::test::Ask::any().message("Insert a note?")).reply(1002);
  // The press succeeds on either answer: 1002 leaves the document without a note, 1001 adds one.
  ASSERT_TRUE(host.press("TA.Ask", &error)) << error;
  EXPECT_EQ(doc->noteCount(StoryType::Footnotes), 0);
  agent.expect(pf::test::Ask::any().message("Insert a note?")).reply(1001);
  ASSERT_TRUE(host.press("TA.Ask", &error)) << error;
  EXPECT_EQ(doc->noteCount(StoryType::Footnotes), 1);

  // The stamp was one undo step.
  EXPECT_TRUE(doc->undo());  // the note
  // Undo takes the newest change first, so the note has to go before the stamp can.
  EXPECT_TRUE(doc->undo());  // the stamp
  EXPECT_EQ(doc->content()->text(), u"Cited here.\r");
  host.unloadAddin();
  EXPECT_FALSE(host.addinLoaded());
}

TEST(Host, RefusesWhatIsNotAnAddin) {
  pf::test::TestRuntime trt;
  Application app;
  Host host(trt.runtime(), app);
  pf::test::TempDir dir{"pfword-host"};
  std::string error;
  EXPECT_FALSE(host.loadAddin(dir / "Missing.bundle", 0, &error));
  // A directory that exists but holds nothing shows that a path being there is not enough to load
  // it.
  std::filesystem::create_directories(dir / "Empty.bundle");
  EXPECT_FALSE(host.loadAddin(dir / "Empty.bundle", 0, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Wordhost, RunsAddinCommandsFromItsCommandLineAndScriptThenSaves) {
  pf::test::TempDir dir{"pfword-wordhost"};
  {
    // The scope ends this application before wordhost, a separate process, opens the file.
    Application app;
    auto doc = app.add();
    doc->content()->setText(u"A sentence to cite");
    doc->saveAs(dir / "in.docx");
  }
  const auto script = dir.write("script.txt", "# one ribbon command a line\nrun TA.Ask\n");
  const auto answers = dir.write("answers.txt", "button OK\n");
  using pf::test::shellQuoted;
  // The 2>&1 folds the error stream into the output, so messages are found whichever stream they
  // went to.
  const auto r = pf::test::runCommand(
      std::string(WORDHOST) + " " + shellQuoted((dir / "in.docx").string()) + " --addin " +
      shellQuoted(TEST_ADDIN_BUNDLE) + " --run TA.Stamp --script " + shellQuoted(script.string()) +
      " --answers " + shellQuoted(answers.string()) + " --save " +
      shellQuoted((dir / "out.docx").string()) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("ran TA.Stamp"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("asked word-processor dialog message=\"Insert a note?\""),
            std::string::npos)
      << r.output;
  Application app;
  auto out = app.open(dir / "out.docx");
  // The literal is split after \x02, the footnote's reference mark, because a hex escape takes in
  // every hex digit that follows: "\x02A" would be the single character 0x2A.
  EXPECT_EQ(out->content()->text(),
            u"(Test 2024)\x02"
            u"A sentence to cite\r");
  EXPECT_EQ(out->variable(u"TA.Stamps")->value(), u"1");
  // Fatal, because the next line fetches the note by number, and notes count from 1.
  ASSERT_EQ(out->noteCount(StoryType::Footnotes), 1);
  EXPECT_EQ(out->note(StoryType::Footnotes, 1)->range()->text(), u"Asked.");

  const auto bad =
      pf::test::runCommand(std::string(WORDHOST) + " " + shellQuoted((dir / "in.docx").string()) +
                           " --addin " + shellQuoted(TEST_ADDIN_BUNDLE) + " --run TA.Nothing 2>&1");
  // A command that cannot be run exits with 1; a wrong option, tested further down, exits with 2.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("no control TA.Nothing"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace pf::word

namespace pf::word {
namespace {

TEST(Wordhost, HelpListsTheOptionsTheFormsOfAnswersAndTheAddinsVisibleCommands) {
  using pf::test::shellQuoted;
  const auto alone = pf::test::runCommand(std::string(WORDHOST) + " --help 2>&1");
  ASSERT_EQ(alone.status, 0) << alone.output;
  for (const char* piece :
       {"--answers FILE", "button TITLE", "1001 OK", "--run CONTROL[:TEXT]", "With --addin BUNDLE"})
    EXPECT_NE(alone.output.find(piece), std::string::npos) << piece << "\n" << alone.output;

  const auto withAddin = pf::test::runCommand(std::string(WORDHOST) + " --help --addin " +
                                              shellQuoted(TEST_ADDIN_BUNDLE) + " 2>&1");
  ASSERT_EQ(withAddin.status, 0) << withAddin.output;
  const std::string& out = withAddin.output;
  // The searches below start at this heading, so that words in the general help cannot satisfy
  // them.
  const std::size_t list = out.find("The add-in's commands");
  ASSERT_NE(list, std::string::npos) << out;
  EXPECT_NE(out.find("Stamp", list), std::string::npos) << out;
  EXPECT_NE(out.find("Ask", list), std::string::npos) << out;
  EXPECT_EQ(out.find("Other source", list), std::string::npos) << "hidden: " << out;
  EXPECT_EQ(out.find("loaded "), std::string::npos) << "help runs nothing: " << out;

  const auto wrong = pf::test::runCommand(std::string(WORDHOST) + " --frobnicate 2>&1");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.output.find("usage: wordhost"), std::string::npos) << wrong.output;
}

}  // namespace
}  // namespace pf::word

namespace pf::word {
namespace {

// Started without an add-in, the word processor loads the one installed in its startup
// folder, as it does at its own start: the user's folder, or the one it is told.
TEST(Wordhost, LoadsTheAddinOfItsStartupFolder) {
  using pf::test::shellQuoted;
  pf::test::TempDir dir{"pfword-startup"};
  // Set in this process and inherited by wordhost, so both work out the same startup folder inside
  // the temporary directory.
  pf::test::ScopedEnv env("XDG_DATA_HOME", (dir / "data").string().c_str());
  EXPECT_EQ(Host::startupFolder(), dir / "data/wordhost/Startup");
  {
    Application app;
    app.add()->saveAs(dir / "in.docx");
  }
  // No --addin is passed, so TA.Stamp can come only from a startup folder.
  const auto run = [&](const std::string& options) {
    return pf::test::runCommand(std::string(WORDHOST) + " " +
                                shellQuoted((dir / "in.docx").string()) + " --run TA.Stamp " +
                                options + " 2>&1");
  };
  // Nothing installed: no add-in, so no control either.
  const auto none = run("");
  EXPECT_NE(none.output.find("no control TA.Stamp"), std::string::npos) << none.output;

  std::filesystem::create_directories(Host::startupFolder());
  // A bundle is a directory tree; without the recursive option only its top-level files would be
  // copied.
  std::filesystem::copy(TEST_ADDIN_BUNDLE, Host::startupFolder() / "TestAddin.bundle",
                        std::filesystem::copy_options::recursive);
  // A folder that is no bundle is passed over.
  std::filesystem::create_directories(Host::startupFolder() / "Empty.bundle");
  const auto loaded = run("");
  EXPECT_EQ(loaded.status, 0) << loaded.output;
  EXPECT_NE(loaded.output.find("loaded " + (Host::startupFolder() / "TestAddin.bundle").string()),
            std::string::npos)
      << loaded.output;
  EXPECT_NE(loaded.output.find("ran TA.Stamp"), std::string::npos) << loaded.output;

  // The add-in is still installed in the user's folder, so its silence here shows that the option
  // replaces that folder and does not add to it.
  const auto other = run("--startup-folder " + shellQuoted((dir / "elsewhere").string()));
  EXPECT_EQ(other.output.find("ran TA.Stamp"), std::string::npos) << other.output;

  const auto version = pf::test::runCommand(std::string(WORDHOST) + " --version");
  // Compared whole, unlike the other outputs, so the version must be the only thing printed.
  EXPECT_EQ(version.output, "16.0\n");
}

}  // namespace
}  // namespace pf::word
