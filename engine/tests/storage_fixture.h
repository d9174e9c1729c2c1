#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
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
