// The add-in's calls reaching a real running application: this test plays the add-in,
// the program runs with a library open.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "mfc/CUserException.h"
#include "pf/AppPreferences.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/TestRuntime.h"
#include "wordaddin/link/CAEDispatchDriver.h"
#include "wordaddin/link/WTServer.h"

namespace {

namespace fs = std::filesystem;
using programtest::kProgram;

class WordLink : public ::testing::Test {
 protected:
  WordLink() {
    WT::Link::CAEDispatchDriver::SetReporter(
        [this](const std::wstring& message) { reported_.push_back(message); });
  }
  ~WordLink() override { WT::Link::CAEDispatchDriver::SetReporter(nullptr); }

  fs::path MakeLibrary() {
    const fs::path library = home_.path() / "Sample.ozk";
    auto made = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    pf::AppPreferences prefs(home_.path() / ".config/Refloom");
    EXPECT_TRUE(prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1),
                                    Refloom::kApplicationDomain));
    EXPECT_TRUE(prefs.writeAppValue("DefaultLibraries",
                                    pf::Value(pf::Value::Array{pf::Value(library.string())}),
                                    Refloom::kApplicationDomain));
    return library;
  }

  std::unique_ptr<programtest::RunningProgram> Start() {
    auto program = std::make_unique<programtest::RunningProgram>(
        std::vector<std::string>{kProgram, "--run-for", "600"});
    EXPECT_TRUE(program->waitForLine("libraries open after launch")) << program->out();
    return program;
  }

  apptest::ScopedHome home_;
  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TestRuntime runtime_;
  std::vector<std::wstring> reported_;
};

TEST_F(WordLink, TheAddinListsLibrariesAndCopesWithTheApplicationAwayAndBack) {
  const fs::path library = MakeLibrary();
  WT::WTServer server;

  // Not running: the add-in says so and nothing is sent.
  bool refused = false;
  try {
    server.GetLibList();
  } catch (CUserException* e) {
    e->Delete();
    refused = true;
  }
  EXPECT_TRUE(refused);
  ASSERT_EQ(reported_.size(), 1u);

  {
    auto program = Start();
    EXPECT_TRUE(server.CanService());
    const std::vector<CString> libraries = server.GetLibList();
    ASSERT_EQ(libraries.size(), 1u) << program->out();
    EXPECT_NE(std::wstring(libraries[0].View()).find(L"Sample.ozk"), std::wstring::npos);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(), 0);
  }

  refused = false;
  try {
    server.GetLibList();
  } catch (CUserException* e) {
    e->Delete();
    refused = true;
  }
  EXPECT_TRUE(refused);

  // Started again, the same server object reaches the new process.
  auto again = Start();
  EXPECT_EQ(server.GetLibList().size(), 1u);
  again->signal(SIGTERM);
  again->wait();
}

}  // namespace
