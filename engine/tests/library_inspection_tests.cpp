// Looking at a library without opening it for work (the format query, the
// recovery of a damaged library) leaves its folder exactly as it was, and a
// library of an older generation opened directly is refused as a version the
// engine does not open, not as a damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/LibraryFiles.h"
#include "engine/tests/engine_test_support.h"
#include "engine/testsupport/ConversionSupport.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

using conversion_test::kGenerator;

// Every entry under a folder with its bytes: what "as it was" means here.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_regular_file() ? pf::test::readFile(it->path()) : std::string("<dir>");
  }
  return out;
}

// The names under a folder, then every file's bytes: a difference shows as names first.
void ExpectUnchanged(const std::map<std::string, std::string>& before,
                     const std::map<std::string, std::string>& after, const std::string& when) {
  std::vector<std::string> namesBefore, namesAfter;
  for (const auto& [name, bytes] : before)
    namesBefore.push_back(name);
  for (const auto& [name, bytes] : after)
    namesAfter.push_back(name);
  ASSERT_EQ(namesAfter, namesBefore) << when;
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(after.at(name) == bytes) << name << " changed " << when;
}

class LibraryInspection : public engine_test::EngineRequestTest {
 protected:
  // A closed library of the current format with one record.
  fs::path current(const std::string& name) {
    const fs::path path = dir / name;
    CBasePtr<HVServices::IDatabase> db;
    EXPECT_EQ(service->CreateDatabase(path.c_str(), 0, db.Out()), 0);
    EXPECT_EQ(db->Close(), 0);
    return path;
  }
  fs::path legacy(int generation, const std::string& name, bool withFiles) {
    conversion_test::LegacySpec spec;
    spec.path = dir / name;
    spec.generation = generation;
    if (generation >= 5) spec.libraryId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    conversion_test::LegacyRecord r;
    r.id = 1;
    r.fields = {{F::kTitle, "An old title"}};
    spec.records = {r};
    if (withFiles) spec.files = {{"Notes/readme.txt", "kept"}};
    EXPECT_TRUE(conversion_test::writeLegacyLibrary(kGenerator, spec)) << spec.path;
    return spec.path;
  }

  pf::test::TempDir dir{"inspection-test"};
};

TEST_F(LibraryInspection, TheFormatQueryLeavesEveryKindOfFileAsItFoundIt) {
  struct Case {
    fs::path path;
    bool classified;
    std::int32_t generation;
  };
  // Names with the characters that mean something in an address.
  const Case cases[] = {
      {current("Current.ozk"), true, OZ::Store::LibraryFiles::kGeneration},
      {current("What? #1 100% & more.ozk"), true, OZ::Store::LibraryFiles::kGeneration},
      {legacy(1, "Gen1.ozk", true), true, 1},
      {legacy(6, "Gen6 ?immutable=0.ozk", false), true, 6},
      {dir.write("notes.ozk", "plain text, not a library"), false, 0},
  };
  const auto before = contents(dir.path());
  ASSERT_FALSE(before.empty());
  for (const Case& c : cases) {
    bool classified = !c.classified;
    std::int32_t generation = -1;
    ASSERT_EQ(extension->GetLibraryState(c.path.c_str(), &classified, &generation), 0) << c.path;
    EXPECT_EQ(classified, c.classified) << c.path;
    EXPECT_EQ(generation, c.generation) << c.path;
    ExpectUnchanged(before, contents(dir.path()), "after asking about " + c.path.string());
  }
}

TEST_F(LibraryInspection, AQueryAboutAnOpenLibrarySeesItAndItsLogGoesWithIt) {
  const fs::path path = current("Open.ozk");
  const auto closed = contents(dir.path());
  CBasePtr<HVServices::IDatabase> db;
  ASSERT_EQ(service->OpenDatabase(path.c_str(), 0, db.Out()), 0);
  bool classified = false;
  std::int32_t generation = 0;
  ASSERT_EQ(extension->GetLibraryState(path.c_str(), &classified, &generation), 0);
  EXPECT_TRUE(classified);
  EXPECT_EQ(generation, OZ::Store::LibraryFiles::kGeneration);
  ASSERT_EQ(db->Close(), 0);
  ExpectUnchanged(closed, contents(dir.path()), "after the library closed");
}

TEST_F(LibraryInspection, RecoveringFromALibraryLeavesItsFolderButForTheNewLibrary) {
  const fs::path source = current("Damaged.ozk");
  auto before = contents(dir.path());
  std::int64_t recovered = -1;
  const fs::path target = dir / "Recovered" / "Damaged-Recovered.ozk";
  fs::create_directories(target.parent_path());
  ASSERT_EQ(
      extension->RecoverRecords(source.c_str(), target.wstring().c_str(), nullptr, &recovered), 0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(recovered, 0);
  auto after = contents(dir.path());
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("Recovered"); });
  ExpectUnchanged(before, after, "after the recovery");
}

TEST_F(LibraryInspection, ALibraryNobodyMayWriteIsReadWithoutLeavingAnything) {
  const fs::path path = current("Locked.ozk");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = contents(dir.path());
  CBasePtr<HVServices::IDatabase> db;
  ASSERT_EQ(service->OpenDatabase(path.c_str(), 0, db.Out()), 0)
      << ozcore::CEngineCall::LastMessage();
  bool readOnly = false;
  ASSERT_EQ(extension->IsReadOnly(db.get(), &readOnly), 0);
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(db->GetRecordCount(), 0);
  ASSERT_EQ(db->Close(), 0);
  ExpectUnchanged(before, contents(dir.path()), "after the read-only library closed");
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

class OlderGenerationOpened : public LibraryInspection,
                              public ::testing::WithParamInterface<int> {};

TEST_P(OlderGenerationOpened, IsAVersionTheEngineDoesNotOpenAndStaysUntouched) {
  const int generation = GetParam();
  // One with its data folder, one without (which a rebuild would otherwise make).
  for (bool withFiles : {true, false}) {
    const fs::path path = legacy(generation, "Old" + std::to_string(withFiles) + ".ozk", withFiles);
    const auto before = contents(dir.path());
    CBasePtr<HVServices::IDatabase> db;
    EXPECT_EQ(service->OpenDatabase(path.c_str(), 0, db.Out()),
              HVServices::kErrVersionNotSupported);
    EXPECT_FALSE(db);
    EXPECT_NE(ozcore::CEngineCall::LastMessage().find("older version"), std::string::npos)
        << ozcore::CEngineCall::LastMessage();
    for (std::int32_t rebuild : {0, 1}) {
      EXPECT_EQ(extension->OpenDatabase(service, path.c_str(), 0, nullptr, rebuild, db.Out()),
                HVServices::kErrVersionNotSupported)
          << "rebuild " << rebuild;
      EXPECT_FALSE(db);
    }
    ExpectUnchanged(before, contents(dir.path()), "after the refused opens");
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, OlderGenerationOpened, ::testing::Values(1, 5, 6),
                         [](const auto& instance) {
                           return "Generation" + std::to_string(instance.param);
                         });

TEST_F(LibraryInspection, AFileThatIsNoLibraryIsStillDamaged) {
  const fs::path text = dir.write("Broken.ozk", std::string(4096, 'x'));
  CBasePtr<HVServices::IDatabase> db;
  EXPECT_EQ(service->OpenDatabase(text.c_str(), 0, db.Out()), HVServices::kErrDatabaseDamaged);
}

}  // namespace
