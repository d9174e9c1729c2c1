// The record preview the add-in makes itself, with the reference-type table its bundle
// ships: what it shows for records of several kinds, and that the table names each type and
// field as the program's own table does.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/wt/XMLArchive.h"
#include "pf/TextConversion.h"
#include "wordaddin/online/FieldMapping.h"
#include "wordaddin/online/RecordPreview.h"

namespace {

// The table is read from the built bundle, so these tests cover the copy that ships. Its folder
// also serves below to name a table that does not exist.
const std::filesystem::path kShippedTable =
    std::filesystem::path(PENWISE_BUNDLE) / "Resources" / "RefTypeTable.xml";

// Keeps only the text of each styled line, in the order GetRecordPreview appended them, so a
// preview can be compared with a plain list. Styling is not checked.
std::vector<std::wstring> previewOf(const WT::CPreviewHelper& table, const std::string& xml) {
  std::vector<CStyledString> lines;
  table.GetRecordPreview(xml, lines);
  std::vector<std::wstring> texts;
  for (const CStyledString& line : lines)
    texts.push_back(line.text);
  return texts;
}

TEST(RecordPreview, EachKindOfRecordShowsTheLabelsOfItsTypeAndOnlyTheFieldsItHolds) {
  const WT::CPreviewHelper table(kShippedTable);
  // Stops here if the table did not load; otherwise the cases below would fail for a reason that
  // has nothing to do with their records.
  ASSERT_FALSE(table.empty()) << kShippedTable;
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::wstring> lines;
  };
  // Each expected list is flat, a label followed by its value, starting with the reference type.
  // The order is the preview's, not the record's: the article gives pages, volume and then year,
  // yet is shown as Year, Title, Journal, Volume, Pages. Several authors share one value, parted
  // by a carriage return.
  const std::vector<Case> cases = {
      {"a journal article: its journal under the type's own label, two authors in one value",
       "<record><rec-number>41</rec-number><ref-type name=\"Journal Article\">17</ref-type>"
       "<contributors><authors><author>Okafor, Nneka</author><author>Brandt, Odile</author>"
       "</authors></contributors><titles><title>Kelp forests after storms</title>"
       "<secondary-title>Coastal Ecology Letters</secondary-title></titles><pages>12-19</pages>"
       "<volume>8</volume><dates><year>2019</year></dates></record>",
       {L"Reference Type", L"Journal Article", L"Author", L"Okafor, Nneka\rBrandt, Odile", L"Year",
        L"2019", L"Title", L"Kelp forests after storms", L"Journal", L"Coastal Ecology Letters",
        L"Volume", L"8", L"Pages", L"12-19"}},
      {"a book: its place and publisher",
       "<record><ref-type name=\"Book\">6</ref-type><contributors><authors><author>Marchetti, "
       "Livia</author></authors></contributors><titles><title>Salt marsh tides</title></titles>"
       "<pub-location>Porto Lume</pub-location><publisher>Tidewater Press</publisher>"
       "<dates><year>2016</year></dates></record>",
       {L"Reference Type", L"Book", L"Author", L"Marchetti, Livia", L"Year", L"2016", L"Title",
        L"Salt marsh tides", L"Place Published", L"Porto Lume", L"Publisher", L"Tidewater Press"}},
      {"a type the table does not list: the generic type's labels, its name",
       "<record><ref-type name=\"Electronic Article\">16</ref-type><titles><title>Tide tables "
       "online</title><secondary-title>Harbour Notes</secondary-title></titles></record>",
       {L"Reference Type", L"Generic", L"Title", L"Tide tables online", L"Secondary Title",
        L"Harbour Notes"}},
      {"only a title: four lines, empty fields left out",
       "<record><ref-type name=\"Journal Article\">17</ref-type><titles><title>Spring tides"
       "</title></titles><volume></volume></record>",
       {L"Reference Type", L"Journal Article", L"Title", L"Spring tides"}},
      {"text beyond ASCII kept as it is",
       "<record><ref-type name=\"Book\">6</ref-type><contributors><authors><author>Ødegård, "
       "Åsa</author></authors></contributors><titles><title>Über die Gezeiten: 潮汐と月"
       "</title></titles></record>",
       {L"Reference Type", L"Book", L"Author", L"\u00d8deg\u00e5rd, \u00c5sa", L"Title",
        L"\u00dcber die Gezeiten: \u6f6e\u6c50\u3068\u6708"}},
      {"a record embedded in a document, with its keys: the keys are no field of the preview",
       "<record><database name=\"Harbour.ozk\">Harbour.ozk</database><source-app name=\"Refloom"
       "\">Refloom</source-app><rec-number>7</rec-number><foreign-keys><key app=\"OZ\" db-id=\""
       "a1b2\">7</key></foreign-keys><ref-type name=\"Journal Article\">17</ref-type><titles>"
       "<title>Neap tides</title></titles><dates><year>2021</year></dates></record>",
       {L"Reference Type", L"Journal Article", L"Year", L"2021", L"Title", L"Neap tides"}},
      {"a record closed early: nothing", "<record><titles><title>Cut</title></record>", {}},
      {"no record at all: nothing", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(previewOf(table, c.xml), c.lines) << c.what;

  // Without its table the add-in still names the field it cannot label.
  const WT::CPreviewHelper missing(kShippedTable.parent_path() / "NoSuchTable.xml");
  // cases[1] is the book, so moving the cases changes what is tested here. Its usual six pairs
  // shrink to one, the type's label with an empty value, because no type or field can be looked
  // up.
  EXPECT_EQ(previewOf(missing, cases[1].xml), (std::vector<std::wstring>{L"Reference Type", L""}));
}

// The flat list is read two entries at a time, as label and value. A carriage return inside a
// value becomes a semicolon and a space, so a reference with two authors still takes one line.
TEST(RecordPreview, TheDialogsShowEachPairOnALineOfItsOwn) {
  const std::vector<CStyledString> lines = {L"Reference Type", L"Book", L"Author",
                                            L"Okafor, Nneka\rBrandt, Odile"};
  EXPECT_EQ(WT::PreviewText(lines), "Reference Type: Book\nAuthor: Okafor, Nneka; Brandt, Odile\n");
}

// The program's own table (resources/RefTypeTable.xml): each type by its global number with
// its name, and its fields, each with its label or the catalogue's.
struct ProgramType {
  std::wstring name;
  // Pairs of global field number and label, in file order. An empty label means the type has none
  // of its own and the catalogue's applies.
  std::vector<std::pair<int, std::wstring>> fields;
};

// Reads the table with one object per XML element. Each object knows its own element's name, its
// parent's name and the type it sits in, and all of them write into the same two maps, held by
// reference; the maps must therefore outlive the load. The parent's name is needed because a field
// element means one thing inside a type and another inside the catalogue.
class ProgramTableReader : public WT::IXMLPersist {
 public:
  ProgramTableReader(std::map<int, ProgramType>& types, std::map<int, std::wstring>& catalogue,
                     std::wstring element = {}, std::wstring parent = {},
                     ProgramType* type = nullptr)
      : m_types(types),
        m_catalogue(catalogue),
        m_element(std::move(element)),
        m_parent(std::move(parent)),
        m_type(type) {}
  // The child receives this element as its parent and the current type as its own. That works
  // because m_type was set when this element's attributes ended, before its children begin.
  void OnStartElem(WT::CXMLReader& reader, const wchar_t* name) override {
    reader.Push<ProgramTableReader>(m_types, m_catalogue, name, m_element, m_type);
  }
  // Attributes arrive one at a time and may come in any order, so they are only remembered here.
  // The call with a null name closes the list, and only then is the entry stored.
  void OnAttribute(WT::CXMLReader&, const wchar_t* name, const wchar_t* value) override {
    if (name) {
      if (std::wcscmp(name, L"id") == 0) m_id = std::stoi(value);
      if (std::wcscmp(name, L"label") == 0) m_label = value;
      if (std::wcscmp(name, L"name") == 0) m_name = value;
      return;
    }
    if (m_element == L"type") {
      // Creates the entry on first use. The pointer stays valid while further types are added,
      // since inserting into a std::map does not move its elements.
      m_type = &m_types[m_id];
      m_type->name = m_name;
    } else if (m_element == L"field" && m_parent == L"type") {
      // m_type cannot be null here: the parent is a type element, which set it and passed it down.
      m_type->fields.emplace_back(m_id, m_label);
    } else if (m_element == L"field" && m_parent == L"fields") {
      m_catalogue[m_id] = m_label;
    }
  }

 private:
  std::map<int, ProgramType>& m_types;
  std::map<int, std::wstring>& m_catalogue;
  std::wstring m_element;
  std::wstring m_parent;
  // Null until a type element is reached; inside one it points into m_types and is not owned.
  ProgramType* m_type;
  // Stays -1 when the element carries no id attribute.
  int m_id = -1;
  std::wstring m_label;
  std::wstring m_name;
};

TEST(RecordPreview, TheShippedTableNamesEveryTypeAndFieldAsTheProgramsTableDoes) {
  // A file that cannot be opened gives an empty string here, which the assertions after the load
  // turn into a failure.
  std::ifstream in(std::filesystem::path(REFLOOM_SOURCE_DIR) / "resources" / "RefTypeTable.xml");
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<int, ProgramType> types;
  std::map<int, std::wstring> catalogue;
  WT::CXMLReader reader;
  ASSERT_TRUE(reader.LoadObject(xml, std::make_unique<ProgramTableReader>(types, catalogue)));
  // Without these lower bounds an empty or half-read table would let the loop below pass with
  // little or nothing compared.
  ASSERT_GT(types.size(), 30u);
  ASSERT_GT(catalogue.size(), 50u);
  ASSERT_EQ(catalogue[4], L"Author");

  const WT::CPreviewHelper table(kShippedTable);
  for (const auto& [global, type] : types) {
    const std::int32_t number = WT::MapRefType::GlobaltoOZ(global);
    // A type the add-in has no number for previews as the generic type.
    if (number < 0) continue;
    // A type the table does not list previews as the generic one, so the id is checked to show
    // that the node really belongs to this type.
    const WT::CPreviewHelper::RefTypeNode& node = table.GetRefTypeNode(number);
    EXPECT_EQ(node.id, number) << global;
    EXPECT_EQ(node.name, type.name) << global;
    // The shipped table uses the add-in's field numbers and the program's table the global ones,
    // so the shipped numbers are mapped to global before comparing.
    std::vector<std::pair<int, std::wstring>> shipped;
    for (const WT::CPreviewHelper::Field& field : node.fields)
      shipped.emplace_back(WT::MapField::OZtoGlobal(field.id), field.label);
    // Fills in the label that would be shown: field 4 with no label of its own is expected as
    // Author, from the catalogue. Comparing the vectors also checks the number of fields and their
    // order.
    std::vector<std::pair<int, std::wstring>> expected;
    for (const auto& [field, label] : type.fields)
      expected.emplace_back(field, label.empty() ? catalogue[field] : label);
    EXPECT_EQ(shipped, expected) << pf::wideToUtf8Replacing(type.name);
  }
}

}  // namespace
