#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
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
  Store::RecNo RecordNumber() const { return m_data.recno; }

  // The field with that style number, with its style runs; none when it is empty.
  std::optional<CStyledString> Field(std::int32_t styleField) const;
  // The same with a title's case marks kept on its runs, for the title capitalization.
  std::optional<CStyledString> TitleField(std::int32_t styleField) const;
  // The same as plain text; empty when the field is.
  const std::wstring& Text(std::int32_t styleField) const;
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
  std::string m_key;
  Store::RecordData m_data;
  std::int32_t m_localType;
  std::wstring m_typeName;
  mutable std::map<std::int32_t, std::vector<PersonName>> m_names;
};

}  // namespace OZ::Format
