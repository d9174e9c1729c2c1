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
}
