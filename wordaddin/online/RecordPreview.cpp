/*
 * Turns one record's XML into label and value lines, guided by a table of reference types that is
 * itself read from XML. A chain of small readers follows the table's nesting, each pushing the
 * next onto the CXMLReader and all filling one shared vector that the caller owns. The finished
 * table lives in a CPreviewHelper. A preview parses the record, maps its type to the add-in's
 * numbering, picks the matching table node and walks that node's fields. The output is a flat list
 * in which even entries are labels and odd entries are values, which PreviewText relies on.
 */
#include "wordaddin/online/RecordPreview.h"

#include <dlfcn.h>

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include "formats/wt/OZRecord.h"
#include "formats/wt/RecordXml.h"
#include "formats/wt/XMLArchive.h"
#include "pf/TextConversion.h"
#include "wordaddin/online/FieldMapping.h"

namespace WT {

namespace previewtable {

// The type a record of an unknown type is previewed as.
constexpr std::int32_t kGenericRefType = 31;

// The whole text must be a number: "12" gives 12, while "12a", an empty text and a null give
// nothing.
std::optional<std::int32_t> decimalOf(const wchar_t* text) {
  if (!text || !*text) return std::nullopt;
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  if (*end != L'\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// One field element of a type: its number and, as its text, its label.
class FieldReader : public IXMLPersist {
 public:
  explicit FieldReader(std::vector<CPreviewHelper::Field>& fields) : m_fields(fields) {}
  void OnAttribute(CXMLReader&, const wchar_t* name, const wchar_t* value) override {
    // The id is only remembered here, because the field is added when the start tag ends, whatever
    // the order of its attributes.
    if (name && std::wcscmp(name, L"id") == 0) m_id = decimalOf(value);
    // The last call, with nulls, ends the start tag.
    if (!name && m_id) m_fields.push_back({*m_id, {}});
  }
  void OnCharData(CXMLReader&, const wchar_t* text, int length) override {
    // Text may arrive in several pieces, so it is appended. Without a valid id no field was added,
    // and the m_id test keeps such text out of the previous field's label.
    if (m_id && !m_fields.empty()) m_fields.back().label.append(text, length);
  }

 private:
  std::vector<CPreviewHelper::Field>& m_fields;
  std::optional<std::int32_t> m_id;
};

class RefTypeReader : public IXMLPersist {
 public:
  explicit RefTypeReader(std::vector<CPreviewHelper::RefTypeNode>& types) : m_types(types) {}
  void OnAttribute(CXMLReader&, const wchar_t* name, const wchar_t* value) override {
    if (!name) {
      if (m_node.id >= 0) m_types.push_back(std::move(m_node));
      // Reading m_node after the move is sound because moving an integer member leaves its value
      // in place.
      m_added = m_node.id >= 0;
      return;
    }
    // A missing, malformed or negative id keeps the type out of the table.
    if (std::wcscmp(name, L"id") == 0) m_node.id = decimalOf(value).value_or(-1);
    if (std::wcscmp(name, L"name") == 0 && value) m_node.name = value;
  }
  void OnStartElem(CXMLReader& reader, const wchar_t*) override {
    // A type that was not added must not pass its children on, as back() would then be another
    // type or nothing at all.
    if (!m_added) {
      reader.Push<XMLUnknown>();
      return;
    }
    // The reader holds a reference into the last node, so no type may be added to the vector while
    // a field is being read.
    reader.Push<FieldReader>(m_types.back().fields);
  }

 private:
  std::vector<CPreviewHelper::RefTypeNode>& m_types;
  CPreviewHelper::RefTypeNode m_node;
  bool m_added = false;
};

class RefTypesReader : public IXMLPersist {
 public:
  explicit RefTypesReader(std::vector<CPreviewHelper::RefTypeNode>& types) : m_types(types) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (std::wcscmp(name, L"RefType") == 0 || std::wcscmp(name, L"RefTypeX") == 0)
      reader.Push<RefTypeReader>(m_types);
    else
      reader.Push<XMLUnknown>();
  }

 private:
  std::vector<CPreviewHelper::RefTypeNode>& m_types;
};

class TableDocument : public IXMLPersist {
 public:
  explicit TableDocument(std::vector<CPreviewHelper::RefTypeNode>& types) : m_types(types) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (std::wcscmp(name, L"RefTypes") == 0)
      reader.Push<RefTypesReader>(m_types);
    else
      reader.Push<XMLUnknown>();
  }

 private:
  std::vector<CPreviewHelper::RefTypeNode>& m_types;
};

// "Resources/RefTypeTable.xml" beside the module that holds this code: the add-in's bundle.
std::filesystem::path bundledTable() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&bundledTable), &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path() / "Resources" / "RefTypeTable.xml";
}

}  // namespace previewtable

CPreviewHelper CPreviewHelper::FromText(std::string_view xml) {
  CPreviewHelper helper;
  std::vector<RefTypeNode> types;
  CXMLReader reader;
  // A table that does not read whole is not used in part: its types could lack fields.
  if (reader.LoadObject(xml, std::make_unique<previewtable::TableDocument>(types)))
    helper.m_types = std::move(types);
  return helper;
}

CPreviewHelper::CPreviewHelper(const std::filesystem::path& table) {
  std::ifstream in(table, std::ios::binary);
  if (!in) return;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *this = FromText(xml);
}

const CPreviewHelper& CPreviewHelper::Shared() {
  // Built once, at the first call, and kept even when the table came out empty, so a failed load
  // is not tried again.
  static const CPreviewHelper helper(previewtable::bundledTable());
  return helper;
}

// The reference points into m_types or at the static empty node, so it must not outlive this
// helper. With duplicate ids the first node wins.
const CPreviewHelper::RefTypeNode& CPreviewHelper::GetRefTypeNode(std::int32_t type) const {
  static const RefTypeNode kNone;
  const auto byId = [this](std::int32_t id) -> const RefTypeNode* {
    const auto it = std::find_if(m_types.begin(), m_types.end(),
                                 [id](const RefTypeNode& node) { return node.id == id; });
    return it == m_types.end() ? nullptr : &*it;
  };
  if (const RefTypeNode* node = byId(type)) return *node;
  if (const RefTypeNode* generic = byId(previewtable::kGenericRefType)) return *generic;
  return kNone;
}

void CPreviewHelper::GetRecordPreview(std::string_view recordXML,
                                      std::vector<CStyledString>& lines) const {
  OZRecord record;
  if (!LoadXML(recordXML, record)) return;
  const RefTypeNode& type = GetRefTypeNode(MapRefType::GlobaltoOZ(record.GetReferenceType()));
  lines.emplace_back(L"Reference Type");
  lines.emplace_back(type.name.c_str());
  for (const Field& field : type.fields) {
    const std::int32_t global = MapField::OZtoGlobal(field.id);
    // The table numbers fields in the add-in's way and the record in the global way; a field
    // mapped to 0 is left out.
    if (global == 0 || !record.HasField(global)) continue;
    CStyledString value = record.GetField(global);
    if (value.IsEmpty()) continue;
    // Label and value are added together, after every test has passed, so the pairs stay aligned.
    lines.emplace_back(field.label.c_str());
    lines.push_back(std::move(value));
  }
}

void GetRecordPreview(std::string_view recordXML, std::vector<CStyledString>& lines) {
  // Returning here also avoids loading the shared table for nothing.
  if (recordXML.empty()) return;
  CPreviewHelper::Shared().GetRecordPreview(recordXML, lines);
}

std::string PreviewText(const std::vector<CStyledString>& lines) {
  std::string text;
  // Steps by pairs; a last label without a value is dropped.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    // A multi-value field's lines stay on the pair's line, as the list's rows keep theirs.
    std::wstring value;
    // A value "a\nb" labelled "Author" comes out as "Author: a; b".
    for (const wchar_t c : lines[i + 1].text)
      value += c == L'\r' || c == L'\n' ? std::wstring(L"; ") : std::wstring(1, c);
    text += pf::wideToUtf8Replacing(lines[i].text) + ": " + pf::wideToUtf8Replacing(value) + "\n";
  }
  return text;
}

}  // namespace WT
