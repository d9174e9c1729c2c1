// Conversion of libraries of older generations through extension 102, the way
// the document controller asks for it: the format query, then the conversion
// to a new file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IProgress.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "engine/src/conversion/LegacyLibrary.h"
#include "engine/src/conversion/LibraryConverter.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/LibraryFiles.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/tests/engine_test_support.h"
#include "engine/testsupport/ConversionSupport.h"
#include "pf/FileOps.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;
using conversion_test::LegacyRecord;
using conversion_test::LegacySpec;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

using conversion_test::kGenerator;

// Every file and folder under a path with its contents, to show that a
// conversion left its source, or a destination it refused, exactly as it was.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_regular_file() ? pf::test::readFile(it->path()) : std::string("<dir>");
  }
  return out;
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    out.insert(e.path().filename().string());
  return out;
}

using engine_test::CancellingProgress;

// File operations whose n-th move (or every copy) fails, as a full or
// read-only disk would make them.
class FailingOps : public pf::FileOps {
 public:
  int failMove = 0;  // fail the n-th move (1-based); 0 never
  bool failCopies = false;
  int moves = 0;
  int moveNoReplace(const std::string& from, const std::string& to) override {
    if (++moves == failMove) return EIO;
    return pf::FileOps::moveNoReplace(from, to);
  }
  int copyFile(const std::string& from, const std::string& to) override {
    if (failCopies) return ENOSPC;
    return pf::FileOps::copyFile(from, to);
  }
  int copyTree(const std::string& from, const std::string& to) override {
    if (failCopies) return ENOSPC;
    return pf::FileOps::copyTree(from, to);
  }
};

class ConversionTest : public engine_test::EngineRequestTest {
 protected:
  // A library of the given generation with three records (numbers 2, 5 and 9,
  // the last in the trash), two attachments and a note in its data folder.
  LegacySpec sample(int generation, const std::string& name = "Old Papers") {
    LegacySpec spec;
    spec.path = dir / (name + ".ozk");
    spec.generation = generation;
    spec.nextId = 12;
    if (generation >= 5) spec.libraryId = "5f0e1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b";
    const bool flat = generation < 5;
    LegacyRecord a;
    a.id = 2;
    a.type = 17;
    a.added = 1'000'000'000;
    a.modified = 1'100'000'000;
    a.fields = {{F::kTitle, "Caf\u00e9 culture \u2013 \u201Cnotes\u201D for \u20ac5"},
                {F::kAuthor, "M\u00fcller, Hans\rRoe, Rick"},
                {F::kYear, "1999"},
                {F::kFileAttachments, flat ? "internal-pdf://a.pdf\rhttp://example.org/paper"
                                           : "internal-pdf://1/a.pdf\rhttp://example.org/paper"}};
    LegacyRecord b;
    b.id = 5;
    b.type = 13;
    b.fields = {{F::kTitle, "Second"},
                {F::kAbstract, "An abstract."},
                {F::kRating, "4"},
                {F::kRead, "1"},
                {F::kFileAttachments, flat ? "internal-pdf://b.pdf" : "internal-pdf://7/b.pdf"}};
    LegacyRecord c;
    c.id = 9;
    c.trash = true;
    c.fields = {{F::kTitle, "Thrown away"}};
    spec.records = {a, b, c};
    if (generation >= 6) spec.groups = {{1, "Reading", {2, 5}}, {2, "Empty", {}}};
    spec.files = {{flat ? "PDF/a.pdf" : "PDF/1/a.pdf", "first file"},
                  {flat ? "PDF/b.pdf" : "PDF/7/b.pdf", "second file"},
                  {"Notes/readme.txt", "kept"}};
    return spec;
  }
  fs::path write(const LegacySpec& spec) {
    EXPECT_TRUE(conversion_test::writeLegacyLibrary(kGenerator, spec)) << spec.path;
    return spec.path;
  }
  HVServices::HVResult convert(const fs::path& from, const fs::path& to,
                               HVServices::IProgress* progress = nullptr) {
    return extension->ConvertLibrary(from.c_str(), to.c_str(), progress, 0);
  }
  // Nothing of a conversion to `to` is left in its folder: no file, no data
  // folder, no half-built temporary.
  void expectNothingLeft(const fs::path& to, const std::set<std::string>& before) {
    EXPECT_FALSE(fs::exists(to));
    EXPECT_FALSE(fs::exists(OZ::Store::Library::dataFolderFor(to)));
    EXPECT_EQ(names(to.parent_path()), before);
  }

  pf::test::TempDir dir{"conversion-test"};
};

TEST_F(ConversionTest, FormatQueryTellsOlderGenerationsFromCurrentLibrariesAndOtherFiles) {
  const fs::path current = dir / "Current.ozk";
  CBasePtr<HVServices::IDatabase> db;
  ASSERT_EQ(service->CreateDatabase(current.c_str(), 0, db.Out()), 0);
  ASSERT_EQ(db->Close(), 0);
  db = nullptr;
  const fs::path text = dir.write("notes.ozk", "plain text, not a library");

  struct Case {
    fs::path path;
    bool classified;
    std::int32_t generation;
  };
  std::vector<Case> cases = {
      {write(sample(1, "Gen1")), true, 1},
      {write(sample(5, "Gen5")), true, 5},
      {write(sample(6, "Gen6")), true, 6},
      {current, true, OZ::Store::LibraryFiles::kGeneration},
      {text, false, 0},
  };
  for (const Case& c : cases) {
    bool classified = !c.classified;
    std::int32_t generation = -1;
    EXPECT_EQ(extension->GetLibraryState(c.path.c_str(), &classified, &generation), 0) << c.path;
    EXPECT_EQ(classified, c.classified) << c.path;
    EXPECT_EQ(generation, c.generation) << c.path;
  }
  bool classified = true;
  std::int32_t generation = 0;
  EXPECT_NE(extension->GetLibraryState((dir / "missing.ozk").c_str(), &classified, &generation), 0);
  EXPECT_FALSE(classified);
}

class ConversionOfGeneration : public ConversionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConversionOfGeneration, CarriesRecordsNumbersTrashGroupsAndDataFolder) {
  const int generation = GetParam();
  const fs::path from = write(sample(generation));
  const auto sourceBefore = snapshot(dir.path());
  const fs::path to = dir / "New Papers.ozk";

  CBasePtr<CancellingProgress> progress(new CancellingProgress(1000));
  ASSERT_EQ(convert(from, to, progress.get()), 0) << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(progress->begun, 1);
  EXPECT_EQ(progress->ended, 1);
  EXPECT_EQ(progress->max, 3);

  // The source is only read.
  auto after = snapshot(dir.path());
  for (const auto& [rel, contents] : sourceBefore) {
    ASSERT_TRUE(after.count(rel)) << rel;
    EXPECT_EQ(after[rel], contents) << rel;
  }
  // Beside it only the new library and its data folder: no temporaries.
  EXPECT_EQ(names(dir.path()), (std::set<std::string>{"Old Papers.ozk", "Old Papers.Data",
                                                      "New Papers.ozk", "New Papers.Data"}));

  bool classified = false;
  std::int32_t newGeneration = 0;
  ASSERT_EQ(extension->GetLibraryState(to.c_str(), &classified, &newGeneration), 0);
  EXPECT_TRUE(classified);
  EXPECT_EQ(newGeneration, OZ::Store::LibraryFiles::kGeneration);

  std::unique_ptr<OZ::Store::Library> lib;
  OZ::Store::Status status = OZ::Store::Library::open(to, {}, lib);
  ASSERT_TRUE(status.isOk()) << status.message();
  auto& records = lib->records();
  std::vector<OZ::Store::RecNo> inLibrary, inTrash;
  ASSERT_TRUE(records.list(OZ::Store::RecordScope::Library, inLibrary).isOk());
  ASSERT_TRUE(records.list(OZ::Store::RecordScope::Trash, inTrash).isOk());
  EXPECT_EQ(inLibrary, (std::vector<OZ::Store::RecNo>{2, 5}));
  EXPECT_EQ(inTrash, (std::vector<OZ::Store::RecNo>{9}));

  OZ::Store::RecordData a;
  ASSERT_TRUE(records.read(2, a).isOk());
  EXPECT_EQ(a.refType, 17);
  EXPECT_EQ(a.added, 1'000'000'000);
  EXPECT_EQ(a.modified, 1'100'000'000);
  // Windows-1252 text of the first generation arrives as the same characters.
  EXPECT_EQ(a.field(F::kTitle)->text(), L"Caf\u00e9 culture \u2013 \u201Cnotes\u201D for \u20ac5");
  EXPECT_EQ(a.field(F::kAuthor)->text(), L"M\u00fcller, Hans\rRoe, Rick");
  EXPECT_EQ(a.field(F::kYear)->text(), L"1999");

  OZ::Store::RecordData b;
  ASSERT_TRUE(records.read(5, b).isOk());
  EXPECT_EQ(b.refType, 13);
  EXPECT_EQ(b.field(F::kAbstract)->text(), L"An abstract.");
  EXPECT_EQ(b.field(F::kRating)->text(), L"4");

  // Attachments: in the data folder under the new name, and links to them.
  const fs::path data = OZ::Store::Library::dataFolderFor(to);
  const std::string aFolder = "1";
  const std::string bFolder = generation < 5 ? "2" : "7";
  EXPECT_EQ(a.field(F::kFileAttachments)->text(),
            OZ::Store::TextCodec::toWide("ozdata:" + aFolder + "/a.pdf\rhttp://example.org/paper"));
  EXPECT_EQ(b.field(F::kFileAttachments)->text(),
            OZ::Store::TextCodec::toWide("ozdata:" + bFolder + "/b.pdf"));
  EXPECT_EQ(pf::test::readFile(data / "PDF" / aFolder / "a.pdf"), "first file");
  EXPECT_EQ(pf::test::readFile(data / "PDF" / bFolder / "b.pdf"), "second file");
  EXPECT_EQ(pf::test::readFile(data / "Notes/readme.txt"), "kept");

  // Deleted numbers of the old library are never given out again.
  OZ::Store::RecordData fresh;
  fresh.setField(F::kTitle, OZ::Store::StyledText(L"Added after conversion"));
  ASSERT_TRUE(records.create(fresh).isOk());
  EXPECT_EQ(fresh.recno, 12);

  if (generation >= 5) {
    EXPECT_EQ(lib->uuid(), "5f0e1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b");
  }
  OZ::Groups::GroupStore groups(*lib);
  std::vector<std::int64_t> ids;
  ASSERT_TRUE(groups.ids(3, ids).isOk());
  if (generation >= 6) {
    ASSERT_EQ(ids.size(), 2u);
    OZ::Groups::GroupInfo info;
    ASSERT_TRUE(groups.info(ids[0], info).isOk());
    EXPECT_EQ(info.name, "Reading");
    std::vector<OZ::Store::RecNo> members;
    ASSERT_TRUE(groups.members(ids[0], OZ::Store::RecordScope::Library, members).isOk());
    EXPECT_EQ(members, (std::vector<OZ::Store::RecNo>{2, 5}));
  } else {
    EXPECT_TRUE(ids.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, ConversionOfGeneration, ::testing::Values(1, 5, 6),
                         [](const auto& instance) {
                           return "Generation" + std::to_string(instance.param);
                         });

TEST_F(ConversionTest, ARefusedOrFailedConversionLeavesSourceAndDestinationAsTheyWere) {
  const fs::path from = write(sample(6));
  const auto sourceBefore = snapshot(dir.path());

  // A library already at the destination, or only its data folder, is never replaced.
  {
    const fs::path to = dir.write("Taken.ozk", "someone's library");
    dir.write("Taken.Data/keep.txt", "theirs");
    const auto before = snapshot(dir.path());
    EXPECT_EQ(convert(from, to), HVServices::kErrCannotReplaceOpenDatabase);
    EXPECT_EQ(snapshot(dir.path()), before);
    fs::remove(to);
    EXPECT_EQ(convert(from, to), HVServices::kErrCannotReplaceOpenDatabase);
    EXPECT_EQ(pf::test::readFile(dir / "Taken.Data/keep.txt"), "theirs");
    EXPECT_FALSE(fs::exists(to));
    fs::remove_all(dir / "Taken.Data");
  }
  const std::set<std::string> before = names(dir.path());
  const fs::path to = dir / "Converted.ozk";

  // A copy of the data folder that fails (a full disk).
  {
    FailingOps ops;
    ops.failCopies = true;
    pf::test::ScopedService<pf::FileOps> use(ops);
    EXPECT_NE(convert(from, to), 0);
    expectNothingLeft(to, before);
  }
  // The last step, naming the library file, fails after its data folder took its name.
  {
    FailingOps ops;
    ops.failMove = 2;
    pf::test::ScopedService<pf::FileOps> use(ops);
    EXPECT_NE(convert(from, to), 0);
    expectNothingLeft(to, before);
  }
  // The user cancels.
  {
    LegacySpec big = sample(5, "Big");
    for (int i = 20; i < 320; ++i) {
      LegacyRecord r;
      r.id = i;
      r.fields = {{F::kTitle, "Record " + std::to_string(i)}};
      big.records.push_back(r);
    }
    const fs::path bigPath = write(big);
    const std::set<std::string> withBig = names(dir.path());
    CBasePtr<CancellingProgress> progress(new CancellingProgress(1));
    EXPECT_EQ(convert(bigPath, to, progress.get()), HVServices::kErrCancelled);
    EXPECT_EQ(progress->ended, 1);
    expectNothingLeft(to, withBig);
    fs::remove(bigPath);
    fs::remove_all(dir / "Big.Data");
  }
  // A damaged old library.
  {
    LegacySpec spec = sample(5, "Damaged");
    const fs::path damaged = write(spec);
    {
      OZ::Store::SqliteConnection db;
      ASSERT_TRUE(db.open(damaged, false, false).isOk());
      ASSERT_TRUE(db.exec("DROP TABLE ref_fields").isOk());
    }
    const std::set<std::string> withDamaged = names(dir.path());
    EXPECT_EQ(convert(damaged, to), HVServices::kErrDatabaseDamaged);
    expectNothingLeft(to, withDamaged);
    fs::remove(damaged);
    fs::remove_all(dir / "Damaged.Data");
  }
  // A library in the current format, and a file that is no library.
  {
    const fs::path current = dir / "Current.ozk";
    CBasePtr<HVServices::IDatabase> db;
    ASSERT_EQ(service->CreateDatabase(current.c_str(), 0, db.Out()), 0);
    ASSERT_EQ(db->Close(), 0);
    db = nullptr;
    EXPECT_EQ(convert(current, to), HVServices::kErrVersionNotSupported);
    EXPECT_EQ(convert(dir.write("plain.txt", "text"), to), HVServices::kErrConversionFailed);
    EXPECT_FALSE(fs::exists(to));
    EXPECT_EQ(convert(from, from), HVServices::kErrCannotReplaceOpenDatabase);
  }
  // Through all of it the old library never changed.
  auto after = snapshot(dir.path());
  for (const auto& [rel, contents] : sourceBefore) {
    ASSERT_TRUE(after.count(rel)) << rel;
    EXPECT_EQ(after[rel], contents) << rel;
  }
  // And it still converts.
  ASSERT_EQ(convert(from, to), 0) << ozcore::CEngineCall::LastMessage();
  EXPECT_TRUE(fs::exists(OZ::Store::Library::dataFolderFor(to) / "PDF/7/b.pdf"));
}

TEST(ConversionLinks, OldAttachmentLinksBecomeDataFolderLinks) {
  const std::map<std::wstring, std::int64_t> numbers = {{L"a.pdf", 3}};
  struct Case {
    std::wstring line;
    std::int32_t generation;
    std::wstring expected;
  };
  for (const Case& c : std::vector<Case>{
           {L"internal-pdf://a.pdf", 1, L"ozdata:3/a.pdf"},
           {L"internal-pdf://gone.pdf", 1, L"ozdata:0/gone.pdf"},
           {L"internal-pdf://4/b c.pdf", 5, L"ozdata:4/b c.pdf"},
           {L"internal-pdf://4/b.pdf", 6, L"ozdata:4/b.pdf"},
           {L"file:///home/u/x.pdf", 5, L"file:///home/u/x.pdf"},
           {L"http://example.org/internal-pdf://x", 1, L"http://example.org/internal-pdf://x"},
           {L"", 5, L""},
       })
    EXPECT_EQ(OZ::Convert::LibraryConverter::convertLink(c.line, c.generation, numbers), c.expected)
        << OZ::Store::TextCodec::toUtf8(c.line);
}

}  // namespace
