#include <gtest/gtest.h>

#include <filesystem>

#include "HVServices/IReferenceType.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/RefTypesMap.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using Refloom::RefTypeFieldList;
using Refloom::RefTypesMap;

constexpr HVServices::ReferenceTypeID kJournalArticle = 17;
constexpr HVServices::ReferenceTypeID kBook = 6;
constexpr HVServices::ReferenceTypeID kGeneric = 13;
constexpr HVServices::FieldID kSecondaryTitle = 13;  // "Journal" in a journal article

// The real engine with a reference-type store of the test's own.
class RefTypesMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_NE(GetRefTypeService(), nullptr);
    ASSERT_EQ(GetRefTypeService()->LoadTable(nullptr), 0);
    Refloom::LoadRefTypesMap(map, fields);
    ASSERT_FALSE(fields.empty());
  }
  // What the engine's table says now, read into a map of its own.
  RefTypesMap Engine() {
    RefTypesMap now;
    RefTypeFieldList list;
    Refloom::LoadRefTypesMap(now, list);
    return now;
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"reftypes-map"};
  pf::test::ScopedEnv data{"XDG_DATA_HOME", dir.path().c_str()};
  RefTypesMap map;
  RefTypeFieldList fields;
};

TEST_F(RefTypesMapTest, LoadingGivesEveryTypeTheGenericFieldsAndEmptyLabelsForUnusedOnes) {
  ASSERT_TRUE(map.count(kJournalArticle));
  EXPECT_EQ(map[kJournalArticle].name, L"Journal Article");
  EXPECT_EQ(map[kJournalArticle].fieldNames[kSecondaryTitle], L"Journal");
  EXPECT_EQ(map[kGeneric].name, L"Generic");
  for (const auto& [id, entry] : map)
    EXPECT_EQ(entry.fieldNames.size(), fields.size()) << id;
  std::size_t unused = 0;
  for (HVServices::FieldID f : fields) {
    EXPECT_FALSE(map[kGeneric].fieldNames[f].empty()) << f;
    if (map[kJournalArticle].fieldNames[f].empty()) ++unused;
  }
  EXPECT_GT(unused, 0u);
  // An untouched table is the defaults: unused fields have no default label either.
  for (const auto& [id, entry] : map)
    EXPECT_FALSE(Refloom::IsRefTypesMapModified(id, map, fields)) << id;
  EXPECT_FALSE(Refloom::IsRefTypesMapModified(kBook, RefTypesMap{}, fields));
}

TEST_F(RefTypesMapTest, OneChangedLabelOrNameIsAModificationAndDefaultsPutItBack) {
  RefTypesMap edited = map;
  edited[kJournalArticle].fieldNames[kSecondaryTitle] = L"Periodical";
  EXPECT_TRUE(Refloom::IsRefTypesMapModified(kJournalArticle, edited, fields));
  EXPECT_FALSE(Refloom::IsRefTypesMapModified(kBook, edited, fields));
  edited[kBook].name = L"Livre";
  EXPECT_TRUE(Refloom::IsRefTypesMapModified(kBook, edited, fields));

  Refloom::LoadRefTypesMapWithDefault(kJournalArticle, edited, fields);
  EXPECT_EQ(edited[kJournalArticle], map[kJournalArticle]);
  EXPECT_TRUE(Refloom::IsRefTypesMapModified(kBook, edited, fields));
  Refloom::LoadRefTypesMapWithDefaults(edited, fields);
  EXPECT_EQ(edited, map);
  // Saving the defaults adds no field to any type.
  Refloom::SaveRefTypesMap(edited, std::nullopt);
  EXPECT_EQ(Engine(), map);
  EXPECT_THROW(Refloom::LoadRefTypesMapWithDefault(4242, edited, fields), std::int16_t);
}

TEST_F(RefTypesMapTest, SavingRenamesAndAClearedNameHidesTheType) {
  map[kJournalArticle].fieldNames[kSecondaryTitle] = L"Revue";
  EXPECT_TRUE(Refloom::LoadRefTypeInfoName(kJournalArticle, L"Article", map[kJournalArticle]));
  EXPECT_TRUE(Refloom::LoadRefTypeInfoName(kBook, L"", map[kBook]));
  EXPECT_EQ(map[kBook].name, L".Book");
  Refloom::RefTypeInfo unknown{L"Kept", {}};
  EXPECT_TRUE(Refloom::LoadRefTypeInfoName(4242, L"", unknown));
  EXPECT_EQ(unknown.name, L"Kept");

  Refloom::SaveRefTypesMap(map, std::nullopt);
  // What the engine now holds, and what it reads again from its store.
  ASSERT_EQ(GetRefTypeService()->LoadTable(nullptr), 0);
  RefTypesMap stored = Engine();
  EXPECT_EQ(stored[kJournalArticle].name, L"Article");
  EXPECT_EQ(stored[kJournalArticle].fieldNames[kSecondaryTitle], L"Revue");
  EXPECT_EQ(stored[kBook].name, L".Book");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Refloom" / "RefTypeTable.xml"));
}

TEST_F(RefTypesMapTest, ExportWritesTheEngineTableAndImportChangesOnlyTheMap) {
  const std::string file = (dir.path() / "exported.xml").string();
  // Edits not yet saved are not exported.
  RefTypesMap edited = map;
  edited[kBook].name = L"Monograph";
  Refloom::SaveRefTypesMap(edited, file);
  RefTypesMap imported;
  RefTypeFieldList importedFields;
  Refloom::LoadRefTypesMapFromFile(imported, importedFields, file);
  EXPECT_EQ(imported[kBook].name, L"Book");

  // A table with a renamed type, exported once saved.
  Refloom::SaveRefTypesMap(edited, std::nullopt);
  Refloom::SaveRefTypesMap(edited, file);
  Refloom::SaveRefTypesMap(map, std::nullopt);
  ASSERT_EQ(Engine()[kBook].name, L"Book");

  imported.clear();
  Refloom::LoadRefTypesMapFromFile(imported, importedFields, file);
  EXPECT_EQ(imported[kBook].name, L"Monograph");
  EXPECT_EQ(importedFields, fields);
  EXPECT_EQ(Engine()[kBook].name, L"Book");  // the engine's table is unchanged
  Refloom::SaveRefTypesMap(imported, std::nullopt);
  EXPECT_EQ(Engine()[kBook].name, L"Monograph");

  // A file that is no table is refused and the engine keeps its table.
  EXPECT_THROW(Refloom::LoadRefTypesMapFromFile(imported, importedFields,
                                                (dir.path() / "missing.xml").string()),
               std::int16_t);
  EXPECT_EQ(Engine()[kBook].name, L"Monograph");
}

}  // namespace
