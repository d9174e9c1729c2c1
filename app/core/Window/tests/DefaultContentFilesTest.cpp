#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/core/Window/OZApplicationDelegate.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;
using pf::test::readFile;

// The application's resources in a folder of the test's own, so that a test can play an
// application update by changing them.
struct ResourceFolder {
  ResourceFolder() {
    dir.write("OZDefaultStyle.ozs", "style v1\n");
    setenv("REFLOOM_RESOURCE_DIR", dir.path().c_str(), 1);
  }
  ~ResourceFolder() { setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 1); }
  pf::test::TempDir dir;
};

class DefaultContentFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder); }

  void refresh() { delegate->copyResourceToFolder_name_extension(folder, "OZDefaultStyle", "ozs"); }
  std::string userCopy() const { return readFile(folder / "OZDefaultStyle.ozs"); }
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.find("backup") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  apptest::ScopedHome home;
  ResourceFolder resources;
  pf::test::TestRuntime runtime;
  fs::path folder = home.appSupport() / "Refloom";
  pf::Ref<OZApplicationDelegate> delegate = pf::make<OZApplicationDelegate>();
};

TEST_F(DefaultContentFiles, TheUsersEditsAreNeverLost) {
  refresh();  // missing: installed
  EXPECT_EQ(userCopy(), "style v1\n");
  refresh();  // unchanged: left alone
  EXPECT_EQ(userCopy(), "style v1\n");
  EXPECT_TRUE(backups().empty());

  home.write(".local/share/Refloom/OZDefaultStyle.ozs", "style v1 with my edits\n");
  refresh();  // the user's edits of the installed file stay, at every launch
  refresh();
  EXPECT_EQ(userCopy(), "style v1 with my edits\n");
  EXPECT_TRUE(backups().empty());

  resources.dir.write("OZDefaultStyle.ozs", "style v2\n");
  refresh();  // the application brings a new file: the edited copy is kept beside it
  EXPECT_EQ(userCopy(), "style v2\n");
  ASSERT_EQ(backups(), (std::vector<std::string>{"OZDefaultStyle backup.ozs"}));
  EXPECT_EQ(readFile(folder / "OZDefaultStyle backup.ozs"), "style v1 with my edits\n");

  resources.dir.write("OZDefaultStyle.ozs", "style v3\n");
  refresh();  // an unedited copy simply follows the application
  EXPECT_EQ(userCopy(), "style v3\n");
  EXPECT_EQ(backups().size(), 1u);
}

TEST_F(DefaultContentFiles, ACopyOfUnknownOriginIsKeptAsABackup) {
  home.write(".local/share/Refloom/OZDefaultStyle.ozs", "someone's style\n");
  home.write(".local/share/Refloom/OZDefaultStyle backup.ozs", "an older backup\n");
  refresh();
  EXPECT_EQ(userCopy(), "style v1\n");
  EXPECT_EQ(backups(),
            (std::vector<std::string>{"OZDefaultStyle backup 2.ozs", "OZDefaultStyle backup.ozs"}));
  EXPECT_EQ(readFile(folder / "OZDefaultStyle backup 2.ozs"), "someone's style\n");
  EXPECT_EQ(readFile(folder / "OZDefaultStyle backup.ozs"), "an older backup\n");
}

TEST_F(DefaultContentFiles, NothingIsMadeWithoutTheFolderOrTheResource) {
  fs::remove_all(folder);
  refresh();
  EXPECT_FALSE(fs::exists(folder));
  fs::create_directories(folder);
  delegate->copyResourceToFolder_name_extension(folder, "OZDefaultFilter", "ozf");
  EXPECT_TRUE(fs::is_empty(folder));
  // The folder the delegate uses is "Refloom" in the application-support folder.
  EXPECT_EQ(delegate->reflomAppSupportFolderURL(), folder);
}

}  // namespace
