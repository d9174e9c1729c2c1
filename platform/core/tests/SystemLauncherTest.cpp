#include "pf/SystemLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "pf/test/TempDir.h"

namespace {

TEST(SystemLauncher, StartsAProgramWithOneArgumentAndNoShell) {
  pf::test::TempDir dir{"launcher"};
  const auto marker = dir.path() / "argument";
  const auto program =
      dir.write("program",
                "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument.tmp\"\n"
                "mv \"$(dirname \"$0\")/argument.tmp\" \"$(dirname \"$0\")/argument\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  pf::SystemLauncher launcher;
  // Shell characters in the argument stay text: no shell reads it.
  const std::string argument = "https://example.org/a b; touch pwned";
  ASSERT_TRUE(launcher.launch(program, argument));
  for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(marker));
  std::ifstream in(marker);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, argument);

  EXPECT_FALSE(launcher.launch("relative/program", "x"));
  EXPECT_FALSE(launcher.launch(dir.path() / "no-such-program", "x"));
  EXPECT_TRUE(launcher.applicationCopies("org.example.Unknown").empty());
  EXPECT_FALSE(launcher.applicationCopies("org.mozilla.firefox").empty());
}

}  // namespace
