#include <gtest/gtest.h>

#include <filesystem>

#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/builtin/BuiltInStyles.h"
#include "pf/test/TempDir.h"

using namespace Ovalith;

namespace {

std::filesystem::path Resources() {
  return std::filesystem::path(REFLOOM_SOURCE_DIR) / "resources";
}

}  // namespace

// The files delivered are what the generator makes, and each reads back as itself.
TEST(BuiltInStyles, ResourceFilesAreWhatTheGeneratorMakes) {
  for (const BuiltInStyles::NamedStyle& named : BuiltInStyles::MakeBuiltInStyles()) {
    const std::string name = StylePaths::FromWide(named.name).string();
    SCOPED_TRACE(name);
    const std::string bytes = StyleFile::ToBytes(named.style);
    EXPECT_TRUE(pf::test::readFile(Resources() / "Styles" / (name + ".ozs")) == bytes)
        << "run stylegen resources/Styles resources/OZDefaultStyle.ozs";
    BibStyleRec read;
    ASSERT_TRUE(StyleFile::ReadStyle(Resources() / "Styles" / (name + ".ozs"), read,
                                     StyleFile::Codes::kStyleOnly));
    EXPECT_TRUE(StyleFile::ToBytes(read) == bytes);
    EXPECT_FALSE(read.info.fullName.empty());
  }
  EXPECT_TRUE(pf::test::readFile(Resources() / "OZDefaultStyle.ozs") ==
              StyleFile::ToBytes(BuiltInStyles::MakeDefaultStyle()));
  EXPECT_TRUE(pf::test::readFile(Resources() / "Summary Display.ozs") ==
              StyleFile::ToBytes(BuiltInStyles::MakeSummaryLayout()));
  EXPECT_FALSE(std::filesystem::exists(Resources() / "Styles" / "Summary Display.ozs"));
}

// Every style file the application brings, read and saved again, is the same file byte for
// byte: whatever the reader derives, the writer puts back where the file had it.
TEST(BuiltInStyles, EveryDeliveredStyleSavesBackIdentically) {
  pf::test::TempDir dir("builtin-resave");
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Resources())) {
    if (entry.path().extension() != ".ozs") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    BibStyleRec style;
    ASSERT_TRUE(StyleFile::ReadStyle(entry.path(), style, StyleFile::Codes::kStyleOnly));
    const auto saved = dir / "saved.ozs";
    ASSERT_TRUE(StyleFile::SaveStyle(saved, style));
    EXPECT_TRUE(pf::test::readFile(saved) == pf::test::readFile(entry.path()));
  }
  EXPECT_GE(files, 11);
}
