/*
 * Covers the table of reference types from its XML text up to the service that hands it out. The
 * table is parsed, queried, edited and written back in memory; the store then seeds, loads and
 * saves it as a file in the user's data folder; the service adds default lookups, export and
 * import on top. Tests that reach the user's folder point XDG_DATA_HOME at a temporary directory
 * before they make a service, since the file is found through that variable.
 */
#include <gtest/gtest.h>

#include <set>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/storage/RefTypeStore.h"
#include "engine/src/storage/RefTypeTable.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;

namespace OZ::Store {
namespace {

using F = HVServices::Fields;

const fs::path kResourceTable = fs::path(REFLOOM_SOURCE_DIR) / "resources/RefTypeTable.xml";

TEST(StorageRefTypes, TheCompiledDefaultIsTheShippedResource) {
  // The whole text is compared, so even a change of white space in the resource fails until the
  // compiled copy matches it.
  EXPECT_EQ(pf::test::readFile(kResourceTable), std::string(RefTypeTable::defaultXml()));
  RefTypeTable table;
  Status status = RefTypeTable::parse(RefTypeTable::defaultXml(), table);
  ASSERT_TRUE(status.isOk()) << status.message();
  EXPECT_EQ(table, RefTypeTable::defaults());
}

TEST(StorageRefTypes, DefaultTableHasTheTypesAndListsCallersNeed) {
  const RefTypeTable& t = RefTypeTable::defaults();
  ASSERT_NE(t.byId(13), nullptr);
  EXPECT_EQ(t.byId(13)->name, "Generic");
  EXPECT_EQ(t.byId(13)->localNumber, 31);
  // The local number maps back to the id: type 13 has local number 31, and 31 leads to 13 again.
  EXPECT_EQ(t.localToGlobal(31), 13);
  ASSERT_NE(t.byId(17), nullptr);
  EXPECT_EQ(t.byId(17)->name, "Journal Article");
  // Generic holds every field any type uses, and every stored field.
  std::set<FieldId> generic;
  for (const auto& f : t.byId(13)->fields)
    generic.insert(f.id);
  for (const auto& type : t.types())
    for (const auto& f : type.fields)
      EXPECT_TRUE(generic.count(f.id)) << type.name << " " << f.id;
  for (FieldId id : {3, 4, 7, 25, 33, 34, 41, 55, 68, 71, 72})
    EXPECT_TRUE(generic.count(id)) << id;
  for (const char* name : {"Display Fields", "Find", "Sort", "Generic", "Change Text", "Copy Field",
                           "Change Move Field", "Rename PDFs", "Find Duplicates Fields",
                           "Term List Fields", "Citation"}) {
    const RefTypeEntry* list = t.byName(name);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_FALSE(list->fields.empty()) << name;
    // This compares pointers, so both lookups must give the same entry in the table and not an
    // equal copy.
    EXPECT_EQ(t.byId(list->id), list);
  }
  const RefTypeEntry* dups = t.byName("Find Duplicates Fields");
  EXPECT_LE(dups->fields.size(), 18u);
  for (FieldId id : {4, 41, 3, 1})
    EXPECT_NE(dups->field(id), nullptr) << id;
  // Walking a type: first field, next, 0 at the end.
  const RefTypeEntry* article = t.byId(17);
  // nextField goes by the current field id, not by a position, and 0 ends the walk, so 0 cannot
  // serve as a field id. Equal counts show that the walk reaches the end without dropping a field.
  FieldId id = article->firstField();
  std::size_t walked = 0;
  for (; id != 0; id = article->nextField(id))
    ++walked;
  EXPECT_EQ(walked, article->fields.size());
  EXPECT_EQ(article->field(F::kSecondaryTitle)->label, "Journal");
  // An id the type does not hold gives 0 as well, so a caller cannot tell it from the end of the
  // list.
  EXPECT_EQ(article->nextField(9999), 0);
  // Here 13 is a field id, not the Generic type. Without a type the field has its general label,
  // while type 17 calls the same field "Journal".
  EXPECT_EQ(t.fieldLabel(13), "Secondary Title");
}

TEST(StorageRefTypes, XmlRoundTripsEditsAndHidesClearedTypes) {
  RefTypeTable t = RefTypeTable::defaults();
  // The name mixes markup characters, quotes and a two-byte UTF-8 letter to test the escaping. The
  // literal is split after \xBC because the "c" that follows is a hex digit and would be read as
  // part of the escape.
  ASSERT_TRUE(t.setName(6,
                        "Livre & <Buch> \"B\xC3\xBC"
                        "cher\"")
                  .isOk());
  // setFieldLabel does three jobs: a new label renames a field, an empty one removes it from the
  // type, and a label for a field the type lacks adds it.
  ASSERT_TRUE(t.setFieldLabel(6, 3, "Titre").isOk());
  ASSERT_TRUE(t.setFieldLabel(6, 25, "").isOk());               // take abstract out
  ASSERT_TRUE(t.setFieldLabel(17, 44, "Edition Note").isOk());  // add edition
  ASSERT_TRUE(t.setName(2, ".Artwork").isOk());
  // The two refusals differ: an unknown type gives kErrNoProperty, while a known type with an
  // unknown field gives kErrMemory.
  EXPECT_EQ(t.setName(4242, "x").code(), HVServices::kErrNoProperty);
  EXPECT_EQ(t.setFieldLabel(17, 9999, "x").code(), HVServices::kErrMemory);

  RefTypeTable back;
  Status status = RefTypeTable::parse(t.toXml(), back);
  ASSERT_TRUE(status.isOk()) << status.message();
  EXPECT_EQ(back, t);
  EXPECT_EQ(back.byId(6)->field(F::kTitle)->label, "Titre");
  EXPECT_EQ(back.byId(6)->field(F::kAbstract), nullptr);
  EXPECT_TRUE(back.byId(2)->hidden());
  EXPECT_FALSE(back.byId(17)->hidden());
  // The added field goes where the generic type has it.
  const auto& fields = back.byId(17)->fields;
  // Gives a field's place in the type's order, or the number of fields when it is absent. If 44
  // were missing, the first check below would still pass but the second would fail, so the two
  // belong together.
  auto pos = [&](FieldId f) {
    return std::find_if(fields.begin(), fields.end(), [&](auto& x) { return x.id == f; }) -
           fields.begin();
  };
  EXPECT_LT(pos(13), pos(44));
  EXPECT_LT(pos(44), pos(7));
  std::string name;
  // The defaults come from the shipped table, so type 6 is still "Book" although the edited table
  // has renamed it.
  ASSERT_TRUE(RefTypeTable::defaultName(6, name).isOk());
  EXPECT_EQ(name, "Book");
  ASSERT_TRUE(RefTypeTable::defaultFieldLabel(17, 13, name).isOk());
  EXPECT_EQ(name, "Journal");
  ASSERT_TRUE(RefTypeTable::defaultFieldLabel(17, 70, name).isOk());
  EXPECT_EQ(name, "Full-Text Download");
}

TEST(StorageRefTypes, BadTablesAreRefusedWithAReason) {
  // Only the newer format has a code of its own, which lets a caller tell a table from a later
  // program from a damaged one. In the duplicate case a type and a list share id 1: both draw on
  // one set of ids.
  struct Case {
    const char* what;
    std::string xml;
    std::int16_t code;
  } cases[] = {
      {"not XML", "<reference-types version='1'><type", HVServices::kErrDatabaseDamaged},
      {"wrong root", "<types version='1'/>", HVServices::kErrDatabaseDamaged},
      {"newer format", "<reference-types version='9'><type id='1' name='A'/></reference-types>",
       HVServices::kErrVersionNotSupported},
      {"no types", "<reference-types version='1'/>", HVServices::kErrDatabaseDamaged},
      {"duplicate id",
       "<reference-types version='1'><fields><field id='3' label='T'/></fields>"
       "<type id='1' name='A'><field id='3'/></type><list id='1' name='B'/></reference-types>",
       HVServices::kErrDatabaseDamaged},
      {"field without label",
       "<reference-types version='1'><type id='1' name='A'><field "
       "id='3'/></type></reference-types>",
       HVServices::kErrDatabaseDamaged},
      {"external entity",
       "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><reference-types version='1'>"
       "<fields><field id='3' label='&x;'/></fields><type id='1' name='A'><field id='3'/></type>"
       "</reference-types>",
       HVServices::kErrDatabaseDamaged},
  };
  for (const auto& c : cases) {
    RefTypeTable t;
    Status status = RefTypeTable::parse(c.xml, t);
    EXPECT_EQ(status.code(), c.code) << c.what << ": " << status.message();
    // The message has to name the table as well, since the code alone does not say what was
    // damaged.
    EXPECT_NE(status.message().find("reference-type table"), std::string::npos) << c.what;
  }
}

TEST(StorageRefTypes, UserTableIsSeededThenLoadedAndADamagedOneIsLeftAlone) {
  pf::test::TempDir dir("storage-reftypes");
  const fs::path path = dir.path() / "Refloom" / "RefTypeTable.xml";
  RefTypeTable t;
  // Nothing has been written at this path yet, so load gives the defaults and also creates the
  // file.
  ASSERT_TRUE(RefTypeStore::load(t, path).isOk());
  EXPECT_EQ(t, RefTypeTable::defaults());
  ASSERT_TRUE(fs::exists(path));

  ASSERT_TRUE(t.setName(17, "Article").isOk());
  ASSERT_TRUE(RefTypeStore::save(t, path).isOk());
  // A fresh table makes sure the new name comes from the file and not from the object that was
  // edited.
  RefTypeTable again;
  ASSERT_TRUE(RefTypeStore::load(again, path).isOk());
  EXPECT_EQ(again.byId(17)->name, "Article");

  dir.write("Refloom/RefTypeTable.xml", "<reference-types version='1'><oops");
  RefTypeTable fallback;
  // A failed load still fills the table with the defaults, so the caller can go on working, and
  // the status carries the reason and the path. The damaged file keeps its content, so whatever
  // the user had in it is not overwritten.
  Status status = RefTypeStore::load(fallback, path);
  EXPECT_EQ(status.code(), HVServices::kErrDatabaseDamaged);
  EXPECT_NE(status.message().find(path.string()), std::string::npos);
  EXPECT_EQ(fallback, RefTypeTable::defaults());
  EXPECT_EQ(pf::test::readFile(path), "<reference-types version='1'><oops");
  // Only the table file is there: no temporary file is left behind.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(path.parent_path()))
    ++files, (void)e;
  EXPECT_EQ(files, 1u);
}

TEST(StorageRefTypes, TheServiceSaysWhyItUsesTheBuiltInTypes) {
  pf::test::TestRuntime rt;
  std::vector<std::string> lines;
  // The sink is set before the service is made, so the message is caught whether the table is
  // loaded at construction or at first use.
  rt.runtime().setLogSink([&](std::string_view line) { lines.emplace_back(line); });
  pf::test::TempDir dir("storage-reftypes");
  pf::test::ScopedEnv env("XDG_DATA_HOME", dir.path().c_str());
  dir.write("Refloom/RefTypeTable.xml", "<reference-types version='1'><oops");

  ozcore::CReferenceTypeService service;
  EXPECT_EQ(*service.Table(), RefTypeTable::defaults());
  // Exactly one line is expected, and the test stops here otherwise because the checks below read
  // lines[0].
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("built-in reference types"), std::string::npos);
  EXPECT_NE(lines[0].find("RefTypeTable.xml"), std::string::npos);
  EXPECT_EQ(pf::test::readFile(dir.path() / "Refloom/RefTypeTable.xml"),
            "<reference-types version='1'><oops");
}

// The service's editing slots: defaults, rename and relabel, export, import and save.
TEST(StorageRefTypes, TheServiceEditsExportsLoadsAndSavesItsTable) {
  using HVServices::IWideString;
  pf::test::TestRuntime rt;
  pf::test::TempDir dir("storage-reftypes");
  pf::test::ScopedEnv env("XDG_DATA_HOME", dir.path().c_str());
  ozcore::CReferenceTypeService service;
  const fs::path userFile = dir.path() / "Refloom/RefTypeTable.xml";

  Ovalith::CBasePtr<IWideString> text;
  ASSERT_EQ(service.GetDefaultTypeName(17, text.Out()), 0);
  EXPECT_STREQ(text->c_str(), L"Journal Article");
  ASSERT_EQ(service.GetDefaultFieldLabel(17, 13, text.Out()), 0);
  EXPECT_STREQ(text->c_str(), L"Journal");
  // A field the shipped type does not use has no default label in it.
  const RefTypeEntry* article = RefTypeTable::defaults().byId(17);
  // Finds a field that Generic has and Journal Article lacks, instead of fixing an id that a
  // change to the shipped table could make wrong. Zero would mean there is no such field.
  FieldId unused = 0;
  for (const RefTypeField& f : RefTypeTable::defaults().byId(13)->fields)
    if (!article->field(f.id)) unused = f.id;
  ASSERT_NE(unused, 0);
  // A known field that the type does not use is a success with empty text. An unknown type or
  // field is an error, so callers have to check the result and not only the text.
  ASSERT_EQ(service.GetDefaultFieldLabel(17, unused, text.Out()), 0);
  EXPECT_STREQ(text->c_str(), L"");
  EXPECT_NE(service.GetDefaultTypeName(4242, text.Out()), 0);
  EXPECT_NE(service.GetDefaultFieldLabel(17, 9999, text.Out()), 0);
  EXPECT_NE(service.GetDefaultFieldLabel(1003, 4, text.Out()), 0);  // a named list

  // A table handed out before an edit keeps its snapshot; a new one shows the edit.
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> before;
  ASSERT_EQ(service.GetReferenceTypeTable(before.Out()), 0);
  ASSERT_EQ(service.SetTypeName(17, "Article de revue"), 0);
  ASSERT_EQ(service.SetFieldLabel(17, 13, "Revue"), 0);
  EXPECT_NE(service.SetTypeName(4242, "x"), 0);
  // A null name is refused and, as the next check shows, the earlier rename stays in place.
  EXPECT_NE(service.SetTypeName(17, nullptr), 0);
  EXPECT_EQ(service.Table()->byId(17)->name, "Article de revue");
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> type;
  ASSERT_EQ(before->GetTypeByID(17, type.Out()), 0);
  Ovalith::CBasePtr<HVServices::IString> name;
  ASSERT_EQ(type->GetName(name.Out()), 0);
  EXPECT_STREQ(name->c_str(), "Journal Article");

  // Exporting writes the table as it stands; the user's store is untouched until saved.
  const fs::path exported = dir.path() / "export" / "types.xml";
  fs::create_directories(exported.parent_path());
  // With a path, SaveTable and LoadTable work on that file; with nullptr they work on the user's
  // own table.
  ASSERT_EQ(service.SaveTable(exported.c_str()), 0);
  RefTypeTable read;
  ASSERT_TRUE(RefTypeStore::loadFile(exported, read).isOk());
  EXPECT_EQ(read.byId(17)->name, "Article de revue");
  RefTypeTable stored;
  // The user's file already exists without a save, because the service seeded it with the
  // defaults.
  ASSERT_TRUE(RefTypeStore::loadFile(userFile, stored).isOk());
  EXPECT_EQ(stored.byId(17)->name, "Journal Article");

  // Loading the store again drops the unsaved edits; loading the export brings them back.
  ASSERT_EQ(service.LoadTable(nullptr), 0);
  EXPECT_EQ(service.Table()->byId(17)->name, "Journal Article");
  ASSERT_EQ(service.LoadTable(exported.c_str()), 0);
  EXPECT_EQ(service.Table()->byId(17)->field(F::kSecondaryTitle)->label, "Revue");
  // A file that is no table is refused and the current table stays.
  dir.write("bad.xml", "<reference-types version='1'><oops");
  EXPECT_NE(service.LoadTable((dir.path() / "bad.xml").c_str()), 0);
  EXPECT_NE(service.LoadTable((dir.path() / "missing.xml").c_str()), 0);
  // The name comes from the export loaded above. A failed LoadTable keeps the current table,
  // unlike RefTypeStore::load, which falls back to the defaults.
  EXPECT_EQ(service.Table()->byId(17)->name, "Article de revue");

  ASSERT_EQ(service.SaveTable(nullptr), 0);
  ASSERT_TRUE(RefTypeStore::loadFile(userFile, stored).isOk());
  EXPECT_EQ(stored.byId(17)->name, "Article de revue");
  // A second service has only the saved file to go by, so the label it shows must have reached the
  // disk.
  ozcore::CReferenceTypeService again;
  EXPECT_EQ(again.Table()->byId(17)->field(F::kSecondaryTitle)->label, "Revue");
}

TEST(StorageRefTypes, UserFolderFollowsXdgDataHome) {
  pf::test::ScopedEnv env("XDG_DATA_HOME", "/somewhere/data");
  EXPECT_EQ(RefTypeStore::userTablePath(), fs::path("/somewhere/data/Refloom/RefTypeTable.xml"));
  env.set("XDG_DATA_HOME", "relative/ignored");
  // A relative value is passed over for the folder under .local/share; if it were used, the
  // table's place would change with the working directory.
  EXPECT_NE(RefTypeStore::userTablePath().string().find(".local/share/Refloom"), std::string::npos);
}

}  // namespace
}  // namespace OZ::Store
