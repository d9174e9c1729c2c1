/*
 * Builds bundles in temporary folders and checks loading, symbol lookup, load errors and the main
 * bundle's resources. Each test starts its own TestRuntime. The first borrows a system library, so
 * no shared object has to be built for it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "pf/Bundle.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;

// A real shared object of the system with a known export.
fs::path systemLibm() {
  // Distributions keep the library in different folders. An empty path means none of them has it,
  // and the test is skipped.
  for (const char* p : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6",
                        "/lib64/libm.so.6", "/usr/lib/libm.so.6"})
    if (fs::exists(p)) return p;
  return {};
}

TEST(BundleTest, LoadsTheSharedObjectNamedAfterTheFolderAndFindsSymbols) {
  pf::test::TestRuntime t;
  auto libm = systemLibm();
  if (libm.empty()) GTEST_SKIP() << "no libm.so.6 found";
  pf::test::TempDir dir;
  fs::create_directories(dir / "Maths.bundle");
  // The link carries the folder's name, which is how the bundle finds its executable, while its
  // content is the real library.
  fs::create_symlink(libm, dir / "Maths.bundle" / "Maths.so");
  auto b = pf::Bundle::withPath(dir / "Maths.bundle");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->executablePath().filename(), "Maths.so");
  auto cosine = reinterpret_cast<double (*)(double)>(b->symbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0), 1.0);
  EXPECT_TRUE(b->isLoaded());
  // A missing export gives null even though the library itself is loaded.
  EXPECT_EQ(b->symbol("NoSuchExport"), nullptr);
}

TEST(BundleTest, AFailedLoadIsACleanFailureWithTheLoadersText) {
  pf::test::TestRuntime t;
  pf::test::TempDir dir;
  // Plain text in place of a library: the bundle can still be created, and only loading it fails.
  dir.write("Broken.bundle/Broken.so", "this is not a shared object\n");
  auto broken = pf::Bundle::withPath(dir / "Broken.bundle");
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->load());
  EXPECT_NE(broken->loadError().find("Broken.so"), std::string::npos) << broken->loadError();
  EXPECT_EQ(broken->symbol("GetRequest"), nullptr);

  // A folder without a shared object fails with a message of its own, whereas a missing folder,
  // checked last, gives no bundle at all.
  fs::create_directories(dir / "Empty.bundle");
  auto empty = pf::Bundle::withPath(dir / "Empty.bundle");
  EXPECT_FALSE(empty->load());
  EXPECT_NE(empty->loadError().find("no such shared object"), std::string::npos);

  EXPECT_FALSE(pf::Bundle::withPath(dir / "Missing.bundle"));
}

TEST(BundleTest, MainBundleResourcesStringsAndInfoKeys) {
  pf::test::TempDir dir;
  dir.write("Resources/Info.strings", "\"CFBundleHelpBookName\" = \"Refloom Help\";\n");
  dir.write("Resources/English.lproj/Localizable.strings", "\"Open\" = \"Open…\";\n");
  dir.write("Resources/English.lproj/ContextMap.strings", "\"Library\" = \"library_window\";\n");
  // Breaks off after the equals sign, to make a malformed table.
  dir.write("Resources/English.lproj/Broken.strings", "\"x\" = ");
  dir.write("Resources/RefTypeTable.xml", "<x/>");
  // Set before the runtime starts and kept until after it ends, so the main bundle sees the test's
  // folder throughout.
  pf::test::ScopedEnv env("REFLOOM_RESOURCE_DIR", (dir / "Resources").c_str());
  {
    pf::test::TestRuntime t;
    std::vector<std::string> log;
    t.runtime().setLogSink([&](std::string_view l) { log.emplace_back(l); });
    auto main = pf::Bundle::mainBundle();
    EXPECT_EQ(main->resourcePath(), dir / "Resources");
    EXPECT_EQ(main->infoValue("CFBundleHelpBookName").stringValue(), "Refloom Help");
    EXPECT_TRUE(main->infoValue("Missing").isNull());
    EXPECT_EQ(main->localizedString("Open"), "Open…");
    // Without a default text an unknown key comes back as itself; with one, as in the "Other"
    // lookup below, the default is returned.
    EXPECT_EQ(main->localizedString("Unknown text"), "Unknown text");
    EXPECT_EQ(main->localizedString("Library", "TOC", "ContextMap"), "library_window");
    EXPECT_EQ(main->localizedString("Other", "TOC", "ContextMap"), "TOC");
    // A malformed table is logged and treated as empty.
    EXPECT_EQ(main->localizedString("x", "", "Broken"), "x");
    // Exactly one line also proves that the earlier lookups, including those of unknown keys,
    // logged nothing.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Broken.strings"), std::string::npos);
    EXPECT_EQ(main->pathForResource("RefTypeTable", "xml"), dir / "Resources" / "RefTypeTable.xml");
    // This path leads back to a file that exists, so the refusal must come from the ".." and not
    // from a failed search.
    EXPECT_FALSE(main->pathForResource("../Resources/RefTypeTable", "xml"));
    EXPECT_FALSE(main->pathForResource("RefTypeTable", "xml", ".."));
    EXPECT_FALSE(main->pathForResource("Absent", "xml"));
  }
}

}  // namespace
