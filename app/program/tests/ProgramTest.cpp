#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/program/ReferenceTypeTableBackup.h"
#include "app/program/RefloomProgram.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "pf/AppPreferences.h"
#include "pf/Value.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = REFLOOM_PROGRAM;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Program : public ::testing::Test {
 protected:
  // The launch rule 1 with "DefaultLibraries" naming the given libraries, in the
  // sandbox's preference store, as another program would leave them.
  void WriteLaunchPreferences(const std::vector<fs::path>& libraries) {
    pf::AppPreferences prefs(home.path() / ".config/Refloom");
    pf::Value::Array paths;
    for (const auto& p : libraries)
      paths.emplace_back(p.string());
    ASSERT_TRUE(prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1),
                                    Refloom::kApplicationDomain));
    ASSERT_TRUE(prefs.writeAppValue("DefaultLibraries", pf::Value(std::move(paths)),
                                    Refloom::kApplicationDomain));
  }

  apptest::ScopedHome home;
};

TEST_F(Program, MakesASampleLibraryAndOpensItByTheLaunchRule) {
  const fs::path library = home.path() / "Sample.ozk";
  auto made = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_TRUE(Contains(made.out, "with 4 references")) << made.out;
  EXPECT_TRUE(fs::exists(library));

  // A second time the path is taken: nothing is overwritten.
  auto again = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(Contains(again.out, "exists already")) << again.out;

  WriteLaunchPreferences({library});
  auto run = programtest::RunProgram({kProgram, "--quit-after-launch"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::string& out = run.out;
  for (const std::string& line :
       {std::string("engine: loaded"), "library: opened " + library.string(),
        std::string("launch rule 1: 1 library opened"),
        "open: " + library.string() + " (4 references)", std::string("shutdown:"),
        std::string("Refloom quit")})
    EXPECT_TRUE(Contains(out, line)) << "missing \"" << line << "\" in\n" << out;
  EXPECT_LT(out.find("engine: loaded"), out.find("library: opened"));
  EXPECT_LT(out.find("open: "), out.find("shutdown:"));
  // The default content files reach the user's folder once it exists.
  EXPECT_FALSE(fs::exists(home.appSupport() / "Refloom" / "OZDefaultStyle.ozs"));
}

TEST_F(Program, QuitsCleanlyOnSigterm) {
  programtest::RunningProgram program({kProgram, "--run-for", "600"});
  ASSERT_TRUE(program.waitForLine("libraries open after launch")) << program.out();
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(Contains(program.out(), "shutdown:")) << program.out();
  EXPECT_TRUE(Contains(program.out(), "Refloom quit")) << program.out();
}

TEST_F(Program, AMissingEngineEndsInUnableToLoad) {
  pf::test::TempDir resources;
  const auto run = [&] {
    pf::test::ScopedEnv env("REFLOOM_RESOURCE_DIR", resources.path().c_str());
    return programtest::RunProgram({kProgram, "--quit-after-launch"});
  }();
  EXPECT_EQ(run.status, 1);
  const std::string bundle = (resources.path() / "OZCore.bundle").string();
  EXPECT_TRUE(Contains(run.out, "engine: unable to load " + bundle)) << run.out;
  // The headless agent took the alert's default button.
  EXPECT_TRUE(Contains(run.err, "Unable to load: " + bundle)) << run.err;
  EXPECT_TRUE(Contains(run.out, "Refloom quit")) << run.out;
  EXPECT_FALSE(Contains(run.out, "launch rule")) << run.out;
}

TEST_F(Program, RefusesABadCommandLine) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{kProgram, "--run-for"},
                                               {kProgram, "--run-for", "soon"},
                                               {kProgram, "--frobnicate"},
                                               {kProgram, "--make-sample-library"}}) {
    auto run = programtest::RunProgram(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_TRUE(Contains(run.out, "usage:")) << run.out;
  }
  EXPECT_EQ(programtest::RunProgram({kProgram, "--help"}).status, 0);
}

TEST(CommandLine, ReadsOptionsAndFiles) {
  const char* argv[] = {"refloom", "--run-for", "2.5", "a.ozk", "--quit-after-launch", "b.ozk"};
  Refloom::CommandLine cl = Refloom::ParseCommandLine(6, argv);
  EXPECT_TRUE(cl.error.empty());
  EXPECT_EQ(cl.runFor, 2.5);
  EXPECT_TRUE(cl.quitAfterLaunch);
  EXPECT_EQ(cl.files, (std::vector<std::string>{"a.ozk", "b.ozk"}));
}

TEST(ReferenceTypeTable, ABackupIsMadeOnceAndNeverReplaced) {
  pf::test::TempDir support;
  EXPECT_FALSE(Refloom::BackUpReferenceTypeTable(support.path()));  // no table yet
  support.write("Refloom/RefTypeTable.xml", "<table version=1/>");
  EXPECT_TRUE(Refloom::BackUpReferenceTypeTable(support.path()));
  EXPECT_EQ(pf::test::readFile(support / "Refloom/RefTypeTable.OLD.xml"), "<table version=1/>");
  support.write("Refloom/RefTypeTable.xml", "<table version=2/>");
  EXPECT_FALSE(Refloom::BackUpReferenceTypeTable(support.path()));
  EXPECT_EQ(pf::test::readFile(support / "Refloom/RefTypeTable.OLD.xml"), "<table version=1/>");
}

}  // namespace
