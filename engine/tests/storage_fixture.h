#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteConnection.h"
#include "pf/test/TempDir.h"

namespace OZ::Store::test {

// Notices as a listener saw them, batch by batch.
class RecordingListener : public ChangeListener {
 public:
  void onChanges(Library&, const std::vector<ChangeNotice>& notices) override {
    batches.push_back(notices);
  }
  std::vector<ChangeNotice> all() const {
    std::vector<ChangeNotice> out;
    for (const auto& b : batches)
      out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  std::vector<std::vector<ChangeNotice>> batches;
};

inline StyledText plain(const std::wstring& text) {
  return StyledText(text);
}

inline RecordData sampleRecord(const std::wstring& title, const std::wstring& author = L"Doe, Jane",
                               const std::wstring& year = L"2021") {
  RecordData r;
  r.refType = 17;
  r.setField(Fields::kTitle, plain(title));
  r.setField(Fields::kAuthor, plain(author));
  r.setField(Fields::kYear, plain(year));
  return r;
}

// Takes a closed library file back to the form version 4 of the engine wrote,
// records and all: without the lists and triggers of the words a large batch
// edit leaves to the idle turns, with the word triggers of that version.
inline void takeBackToVersion4(const std::filesystem::path& path) {
  const std::filesystem::path model = path.parent_path() / "version 4 model.ozk";
  ASSERT_TRUE(Library::createAtVersion(model, 4).isOk());
  std::string triggers;
  {
    SqliteConnection db;
    ASSERT_TRUE(db.open(model, true, false).isOk());
    SqliteStatement st;
    ASSERT_TRUE(db.prepare("SELECT sql FROM sqlite_master WHERE name IN"
                           " ('record_fts_au', 'record_fts_ad')",
                           st)
                    .isOk());
    ASSERT_TRUE(st.each("read", [&] { triggers += std::string(st.columnText(0)) + ";\n"; }).isOk());
  }
  std::error_code ec;
  std::filesystem::remove(model, ec);
  std::filesystem::remove_all(Library::dataFolderFor(model), ec);
  SqliteConnection db;
  ASSERT_TRUE(db.open(path, false, false).isOk());
  std::string sql = "DROP TRIGGER record_fts_au; DROP TRIGGER record_fts_ad;";
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot)
    if (Fields::isIndexed(Fields::idAtSlot(slot)))
      sql += " DROP TRIGGER fts_stale_keep_" + Schema::columnName(Fields::idAtSlot(slot)) + ";";
  sql +=
      " DROP TABLE fts_stale; DROP TABLE fts_stale_text;"
      " UPDATE meta SET value=4 WHERE key='schema_version';\n";
  ASSERT_TRUE(db.exec(sql + triggers).isOk());
}

// A fresh library in a temporary folder, with a clock the test sets.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.clock = [this] { return clock; };
    ASSERT_TRUE(Library::create(libraryPath(), options, lib).isOk());
  }
  std::filesystem::path libraryPath() const { return dir.path() / "Test Library.ozk"; }
  void reopen() {
    lib.reset();
    Status status = Library::open(libraryPath(), options, lib);
    ASSERT_TRUE(status.isOk()) << status.message();
  }
  RecNo add(RecordData r) {
    Status status = lib->records().create(r);
    EXPECT_TRUE(status.isOk()) << status.message();
    return r.recno;
  }

  pf::test::TempDir dir{"storage-test"};
  std::int64_t clock = 1'600'000'000;
  LibraryOptions options;
  std::unique_ptr<Library> lib;
};

}  // namespace OZ::Store::test
