// The placeholder that an expanded compressed library leaves beside its data
// folder: when it stands for the library carried in that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "HVServices/FieldIds.h"
#include "engine/src/services/library/ExpandedLibrary.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/LibraryFiles.h"
#include "engine/testsupport/ConversionSupport.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;

namespace {

using F = HVServices::Fields;

using OZ::Compressed::ExpandedLibrary;

using conversion_test::kGenerator;

class ExpandedLibraryTest : public ::testing::Test {
 protected:
  // An older library carried in the data folder of `library`.
  void carryOlderLibrary(const fs::path& library) {
    conversion_test::LegacySpec spec;
    spec.path = dir / "legacy.ozk";
    spec.generation = 6;
    conversion_test::LegacyRecord r;
    r.id = 3;
    r.fields = {{F::kTitle, "Carried"}};
    spec.records = {r};
    ASSERT_TRUE(conversion_test::writeLegacyLibrary(kGenerator, spec));
    const fs::path carried =
        OZ::Store::Library::snapshotPath(OZ::Store::Library::dataFolderFor(library));
    fs::create_directories(carried.parent_path());
    fs::rename(spec.path, carried);
  }
  std::int32_t generationOf(const fs::path& path) {
    bool classified = false;
    std::int32_t generation = 0;
    EXPECT_TRUE(ExpandedLibrary::LibraryState(path, classified, generation).isOk());
    return classified ? generation : 0;
  }

  pf::test::TempDir dir{"expanded-library"};
};

TEST_F(ExpandedLibraryTest, AnEmptyOrMissingFileStandsForTheLibraryItsDataFolderCarries) {
  const fs::path library = dir / "Lib.ozk";
  carryOlderLibrary(library);
  EXPECT_EQ(generationOf(library), 6);  // missing
  dir.write("Lib.ozk", "");
  EXPECT_EQ(generationOf(library), 6);  // empty placeholder

  // The conversion reads the carried library and does not keep it.
  ASSERT_EQ(ExpandedLibrary::ConvertLibrary(library.c_str(), (dir / "Lib-converted.ozk").c_str(),
                                            nullptr, 0),
            0);
  EXPECT_EQ(generationOf(dir / "Lib-converted.ozk"), OZ::Store::LibraryFiles::kGeneration);
  EXPECT_FALSE(fs::exists(dir / "Lib-converted.Data" / "Snapshot"));
  std::unique_ptr<OZ::Store::Library> lib;
  ASSERT_TRUE(OZ::Store::Library::open(dir / "Lib-converted.ozk", {}, lib).isOk());
  OZ::Store::RecordData record;
  ASSERT_TRUE(lib->records().read(3, record).isOk());
  EXPECT_EQ(record.field(F::kTitle)->text(), L"Carried");
}

TEST_F(ExpandedLibraryTest, ALibraryFileOrALinkedCarriedLibraryStandsForNothingElse) {
  // A file with contents is a library of its own, whatever its folder carries.
  const fs::path library = dir / "Full.ozk";
  carryOlderLibrary(library);
  dir.write("Full.ozk", "not empty");
  EXPECT_TRUE(ExpandedLibrary::CarriedLibrary(library).empty());
  EXPECT_EQ(generationOf(library), 0);

  // A carried library that is a link could stand for any file: not taken.
  const fs::path linked = dir / "Linked.ozk";
  carryOlderLibrary(dir / "Elsewhere.ozk");
  const fs::path carried =
      OZ::Store::Library::snapshotPath(OZ::Store::Library::dataFolderFor(linked));
  fs::create_directories(carried.parent_path());
  fs::create_symlink(
      OZ::Store::Library::snapshotPath(OZ::Store::Library::dataFolderFor(dir / "Elsewhere.ozk")),
      carried);
  EXPECT_TRUE(ExpandedLibrary::CarriedLibrary(linked).empty());
  EXPECT_NE(ExpandedLibrary::ConvertLibrary(linked.c_str(), (dir / "Out.ozk").c_str(), nullptr, 0),
            0);
  EXPECT_FALSE(fs::exists(dir / "Out.ozk"));
}

}  // namespace
