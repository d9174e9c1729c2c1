#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/format/PersonName.h"
#include "engine/src/storage/RecordData.h"
#include "foundation/Common/CStyledString.h"

namespace OZ::Format {

// A reference as the formatter sees it: its fields by the style's field numbers, its
// reference type by the style's local number, its names parsed once.
class FormatRecord {
 public:
  FormatRecord(std::string key, Store::RecordData data, std::int32_t localType,
               std::wstring typeName);

  const std::string& Key() const { return m_key; }
  std::int32_t LocalType() const { return m_localType; }
  const std::wstring& TypeName() const { return m_typeName; }
  Store::RecNo RecordNumber() const { return m_recno; }

  // The field with that style number, with its style runs; none when it is empty.
  std::optional<CStyledString> Field(std::int32_t styleField) const;
  // The same with a title's case marks kept on its runs, for the title capitalization.
  std::optional<CStyledString> TitleField(std::int32_t styleField) const;
  // The same as plain text; empty when the field is. The text is followed by a null.
  std::wstring_view Text(std::int32_t styleField) const;
  bool Has(std::int32_t styleField) const { return !Text(styleField).empty(); }
  // The names of a name field.
  const std::vector<PersonName>& Names(std::int32_t styleField) const;
  // The title a work without authors is listed by: a whole issue of a periodical by the
  // issue's own title, the periodical's name following as its journal's; any other by its
  // title.
  std::int32_t ListedTitleField() const;
  // The translators' field of a work without authors and editors that names translators
  // (a book's Tertiary Author, another work's Translated Author); 0 otherwise.
  std::int32_t TranslatorsOnlyField() const;

  // A field's text as a styled string; the case marks are dropped unless kept.
  static CStyledString ToStyled(const Store::StyledText& text, bool keepCaseMarks = false);

 private:
  // A field's place in the record's one text; a styled field's runs apart (a plain one is
  // one plain run over its text).
  struct StoredField {
    Store::FieldId id = 0;
    std::uint32_t at = 0;
    std::uint32_t length = 0;
    std::int32_t runs = -1;  // the index in m_runs; -1 for plain text
  };
  const StoredField* Find(std::int32_t styleField) const;
  std::optional<CStyledString> Styled(std::int32_t styleField, bool keepCaseMarks) const;

  std::string m_key;
  Store::RecNo m_recno = 0;
  // Every field's text, each followed by a null: a job holds thousands of records, and one
  // block each costs far less to make, to keep and to free than a block per field.
  std::wstring m_text;
  std::vector<StoredField> m_fields;  // by field id
  std::vector<std::vector<Store::StyleRun>> m_runs;
  std::int32_t m_localType;
  std::wstring m_typeName;
  mutable std::map<std::int32_t, std::vector<PersonName>> m_names;
};

}  // namespace OZ::Format
