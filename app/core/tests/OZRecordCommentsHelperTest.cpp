/*
 * Exercises adding, reading, changing and deleting comments on a stored record. The fixture stores
 * one titled record in the test library and keeps its id, from which the tests build their
 * helpers. The calls depend on each other: the id that AddComment hands out is the key for the
 * later read, update and delete.
 */
#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecordCommentsHelper.h"

#include <gtest/gtest.h>

#include "HVServices/ResultCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/tests/StorageEngineFixture.h"

namespace {

using F = HVServices::Fields;

class OZRecordComments : public StorageEngineFixture {
 protected:
  void SetUp() override {
    StorageEngineFixture::SetUp();
    OZRecord r;
    r.SetField(F::kTitle, L"Commented");
    id = StoreXML(db.get(), nullptr, r, false);
  }
  std::string id;
};

TEST_F(OZRecordComments, AddReadChangeAndDelete) {
  OZRecordCommentsHelper helper(db.get(), id.c_str());
  ASSERT_TRUE(helper.HasComments());
  OZRecordComment c;
  CStyleRunElement bold;
  // Length 4 covers the whole of "Good", so the comparison after reading back checks styling as
  // well as text.
  bold.length = 4;
  bold.face = 1;
  CStyledString text(L"Good");
  text.runs[0] = bold;
  c.Set(99, 100, 200, L"alice", nullptr, text);
  std::uint64_t newId = 0;
  ASSERT_EQ(helper.AddComment(c, newId), 0);
  EXPECT_GT(newId, 0u);
  EXPECT_NE(newId, 99u);  // the comment's own id is ignored

  OZRecordComment read;
  ASSERT_EQ(helper.GetComment(newId, read), 0);
  EXPECT_EQ(read.id, newId);
  EXPECT_EQ(read.created, 100u);
  EXPECT_EQ(read.modified, 200u);
  EXPECT_EQ(read.attribute1, L"alice");
  EXPECT_EQ(read.attribute2, L"");
  EXPECT_EQ(read.text, text);

  const std::uint64_t later = 300;
  // A null argument leaves that part as it was: only the modified time moves, from 200 to 300.
  ASSERT_EQ(helper.UpdateComment(newId, nullptr, &later, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(helper.GetComment(newId, read), 0);
  EXPECT_EQ(read.modified, 300u);
  EXPECT_EQ(read.text, text);
  EXPECT_EQ(read.attribute1, L"alice");
  // An update that names nothing to change is an error, not a silent success.
  EXPECT_EQ(helper.UpdateComment(newId, nullptr, nullptr, nullptr, nullptr, nullptr),
            HVServices::kErrGeneric);

  ASSERT_EQ(helper.DeleteComment(newId), 0);
  // A failed read must also reset its output, which still holds the comment read before.
  EXPECT_NE(helper.GetComment(newId, read), 0);
  EXPECT_EQ(read.id, 0u);
  EXPECT_TRUE(read.text.IsEmpty());
}

TEST_F(OZRecordComments, TextWithoutRunsIsKeptAndFailuresGiveNoId) {
  OZRecordCommentsHelper helper(db.get(), id.c_str());
  OZRecordComment c;
  c.text.text = L"no runs here";
  std::uint64_t newId = 0;
  ASSERT_EQ(helper.AddComment(c, newId), 0);
  OZRecordComment read;
  ASSERT_EQ(helper.GetComment(newId, read), 0);
  EXPECT_EQ(read.text.text, L"no runs here");

  // Keeps the part of the id before the colon and adds another record number, which names a record
  // the same library does not have.
  const std::string ghost = id.substr(0, id.find(':')) + ":777";
  OZRecordCommentsHelper none(db.get(), ghost.c_str());
  EXPECT_FALSE(none.HasComments());
  // Starts at 5 so that the zero below shows AddComment clearing the id on failure.
  newId = 5;
  EXPECT_EQ(none.AddComment(c, newId), HVServices::kErrGeneric);
  EXPECT_EQ(newId, 0u);
  OZRecordCommentsHelper nothing(nullptr, nullptr);
  EXPECT_EQ(nothing.DeleteComment(1), HVServices::kErrGeneric);
}

}  // namespace
