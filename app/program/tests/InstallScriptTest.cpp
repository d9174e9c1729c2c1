// scripts/install makes the program a desktop program of the user: its entry and the types
// of its library files in the user's XDG folders, naming the program it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/program/tests/ProgramTestSupport.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace {

namespace fs = std::filesystem;
using programtest::Contains;

const fs::path kInstall = fs::path(REFLOOM_SOURCE_DIR) / "scripts" / "install";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InstallScript, InstallsTheEntryAndTheLibraryTypesForTheGivenProgram) {
  pf::test::TempDir dir{"refloom-install"};
  pf::test::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").string());
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  // A program in a folder with a space is named in quotes, as desktop entries want.
  const fs::path program = dir / "my build" / "refloom";
  fs::create_directories(program.parent_path());
  fs::copy_file(programtest::kProgram, program);
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);

  auto run =
      programtest::RunProgram({"/bin/bash", kInstall.string(), "--no-build", program.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string entry = ReadFile(dir / "data" / "applications" / "refloom.desktop");
  EXPECT_TRUE(Contains(entry, "Exec=\"" + program.string() + "\" %F\n")) << entry;
  for (const char* type :
       {"application/x-refloom-library;", "application/x-refloom-compressed-library;",
        "application/x-refloom-library-package;"})
    EXPECT_TRUE(Contains(entry, type)) << type;
  const fs::path types = dir / "data" / "mime" / "packages" / "refloom.xml";
  auto valid = programtest::RunProgram({"/usr/bin/xmllint", "--noout", types.string()});
  EXPECT_EQ(valid.status, 0) << valid.err;
  const std::string xml = ReadFile(types);
  for (const char* glob : {"\"*.ozk\"", "\"*.ozkx\"", "\"*.ozkp\""})
    EXPECT_TRUE(Contains(xml, glob)) << glob;
}

TEST(InstallScript, RefusesAProgramPathTheEntryWouldReadAsCode) {
  pf::test::TempDir dir{"refloom-install"};
  pf::test::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").string());
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  const fs::path program = dir / "$(touch pwned)" / "refloom";
  fs::create_directories(program.parent_path());
  fs::copy_file(programtest::kProgram, program);

  auto run =
      programtest::RunProgram({"/bin/bash", kInstall.string(), "--no-build", program.string()});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(Contains(run.err, "move the tree to a plain path")) << run.err;
  EXPECT_FALSE(fs::exists(dir / "data" / "applications" / "refloom.desktop"));
}

}  // namespace
