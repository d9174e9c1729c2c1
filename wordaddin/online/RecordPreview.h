#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Common/CStyledString.h"

// The preview of a record given as record XML: labelled field lines after the reference-type
// table that ships with the add-in ("RefTypeTable.xml" among its bundle's resources). The
// online library's records, the document's embedded records and a cited record all preview
// this way without asking the desktop application.
namespace WT {

class CPreviewHelper {
 public:
  struct Field {
    std::int32_t id = 0;  // the add-in's field number
    std::wstring label;
  };
  // A "RefType" or "RefTypeX" element of the table: the type's add-in number, its display
  // name and its fields in the order shown.
  struct RefTypeNode {
    std::int32_t id = -1;
    std::wstring name;
    std::vector<Field> fields;
  };

  // An empty table: every preview is "Reference Type" and an empty name.
  CPreviewHelper() = default;
  // The table read from the file; empty when it is missing or does not read.
  explicit CPreviewHelper(const std::filesystem::path& table);
  // The table read from its XML text.
  static CPreviewHelper FromText(std::string_view xml);
  // The add-in's own, loaded from its bundle at the first use.
  static const CPreviewHelper& Shared();

  // The type's element; the one of type 31 (Generic) when the table has none for it; an
  // empty one when it has neither.
  const RefTypeNode& GetRefTypeNode(std::int32_t type) const;
  // Appends "Reference Type", the type's name, then the label and the styled value of each
  // of the type's fields that the record holds, to lines; nothing when the XML does not read.
  void GetRecordPreview(std::string_view recordXML, std::vector<CStyledString>& lines) const;

  bool empty() const { return m_types.empty(); }

 private:
  std::vector<RefTypeNode> m_types;
};

// The record XML (UTF-8) previewed with the add-in's table; nothing for an empty text.
void GetRecordPreview(std::string_view recordXML, std::vector<CStyledString>& lines);
// The lines as the add-in's dialogs show them: "label: value", one pair a line.
std::string PreviewText(const std::vector<CStyledString>& lines);

}  // namespace WT
