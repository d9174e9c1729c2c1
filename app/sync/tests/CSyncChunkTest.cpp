#include "app/sync/Sync/CSyncChunk.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <stdexcept>

namespace {

TEST(CSyncChunkTest, BothGuidSettersFillOneListAndEmptyGuidsAddNothing) {
  CSyncChunk item;
  item.SetGuids("deleted-1");
  item.SetGroupGuids("group-2");
  item.SetGroupGuids("");
  EXPECT_EQ(item.GetSizeGroupGuids(), 2);
  std::string guid;
  ASSERT_TRUE(item.GetGroupGuids(guid, 1));
  EXPECT_EQ(guid, "group-2");
  ASSERT_TRUE(item.GetGuids(guid, 0));
  EXPECT_EQ(guid, "deleted-1");
  EXPECT_THROW(item.GetGuids(guid, -1), std::out_of_range);
  EXPECT_THROW(item.GetGuids(guid, 2), std::out_of_range);
}

TEST(CSyncChunkTest, ResourcesKeepTheFirstItemOfAGuid) {
  CSyncChunk item;
  CSyncChunk::FileItem first;
  first.name = L"first.pdf";
  CSyncChunk::FileItem second;
  second.name = L"second.pdf";
  item.SetFileInfo("file-1", first);
  item.SetFileInfo("file-1", second);
  item.SetFileInfo("", second);
  CSyncChunk::FileMap files;
  ASSERT_TRUE(item.GetFileInfo(files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at("file-1").name, L"first.pdf");
  CSyncChunk::FigureMap figures{{"kept", first}};
  EXPECT_FALSE(item.GetFigureInfo(figures));
  EXPECT_EQ(figures.size(), 1u);  // unchanged
  item.ClearFile("file-1");
  EXPECT_EQ(item.GetSizeFileGuids(), 0);
}

TEST(CSyncChunkTest, FlagsAreExactlyTheTextOne) {
  struct Case {
    const wchar_t* text;
    bool set;
  } cases[] = {{L"1", true}, {L"1 ", false}, {L"11", false}, {L"", false}, {L"true", false}};
  for (const Case& c : cases) {
    CSyncChunk item;
    item.SetBiblioContentUpdated(c.text);
    item.SetIsShared(c.text);
    item.SetDeleted(std::string(c.text, c.text + std::wcslen(c.text)));
    EXPECT_EQ(item.GetBiblioContentUpdated(), c.set) << c.text;
    EXPECT_EQ(item.GetIsShared(), c.set) << c.text;
    EXPECT_EQ(item.GetDeleted(), c.set) << c.text;
  }
}

TEST(CSyncChunkTest, WireGroupTypesMapToTheEnginesKinds) {
  struct Case {
    const char* wire;
    std::int32_t kind;
  } cases[] = {{"1", 3}, {"2", 4}, {"3", 8}, {"", 3}, {"9", 3}, {"02", 3}};
  for (const Case& c : cases) {
    CSyncChunk item;
    item.SetType(std::string(c.wire));
    EXPECT_EQ(item.GetGroupType(), c.kind) << c.wire;
  }
}

TEST(CSyncChunkTest, TimesAreTheLeadingNumberOfTheirText) {
  CSyncChunk item;
  EXPECT_EQ(item.GetUpdated(), 0);
  item.SetUpdated(L"-1700000000000x");
  EXPECT_EQ(item.GetUpdated(), -1700000000000);
  item.SetTrashUpdatedTimestamp(L"  42");
  EXPECT_EQ(item.GetTrashUpdatedTimestamp(), 42);
  item.SetRatingUpdatedTimestamp(L"later");
  EXPECT_EQ(item.GetRatingUpdatedTimestamp(), 0);
  item.SetUpdateSequenceNum("123456789012");
  EXPECT_EQ(item.GetUpdateSequenceNum(), 123456789012);
}

TEST(CSyncChunkTest, LinesSplitAtCarriageReturns) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"a\r\rb", {L"a", L"", L"b"}}, {L"a\r", {L"a"}}, {L"\r", {L""}}, {L"", {}},
      {L"a\rb", {L"a", L"b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> lines{L"kept"};
    CSyncChunk::SetMultiple(c.text, lines);
    std::vector<std::wstring> expected{L"kept"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, expected);
  }
}

TEST(CSyncChunkTest, ForeignKeysNeedBothDesktopKeysAndEmptyTextsChangeNothing) {
  CSyncChunk item;
  CSyncChunk::ForeignKeyList keys;
  item.SetForeignKeysForRecord(L"", L"", L"web-db", L"web-7");
  EXPECT_FALSE(item.GetForeignKeysForRecord(keys));
  item.SetForeignKeysForRecord(L"desk-db", L"12", L"", L"");
  ASSERT_TRUE(item.GetForeignKeysForRecord(keys));
  EXPECT_EQ(keys.ozwDbId, L"web-db");
  EXPECT_EQ(keys.refloomRecordId, L"12");
}

TEST(CSyncChunkTest, ClearKeepsKindPositionAndComments) {
  CSyncChunk item;
  item.SetType(kChunkGroupSet);
  item.SetPosition("3");
  item.SetGuid("set-1");
  item.SetName("Seasons");
  item.Clear();
  std::string text;
  EXPECT_FALSE(item.GetGuid(text));
  EXPECT_FALSE(item.GetName(text));
  EXPECT_EQ(item.GetType(), kChunkGroupSet);
}

TEST(CSyncChunkTest, AnItemNamesItsOwnGuidAndAReferenceAlsoItsResources) {
  CSyncChunk reference;
  reference.SetType(kChunkReference);
  reference.SetGuid("ref-1");
  reference.SetFileInfo("file-1", {});
  reference.SetFigureInfo("fig-1", {});
  EXPECT_TRUE(reference == std::string("ref-1"));
  EXPECT_TRUE(reference == std::string("file-1"));
  EXPECT_TRUE(reference == std::string("fig-1"));
  EXPECT_FALSE(reference == std::string("REF-1"));

  CSyncChunk deleted;
  deleted.SetType(kChunkExpungedReferences);
  deleted.SetGuids("a");
  deleted.SetGuids("b");
  EXPECT_TRUE(deleted == std::string("b"));

  CSyncChunk group;
  group.SetType(kChunkGroup);
  group.SetGuid("g");
  group.SetFileInfo("file-1", {});
  EXPECT_FALSE(group == std::string("file-1"));
}

}  // namespace
