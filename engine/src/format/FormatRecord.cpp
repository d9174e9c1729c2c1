#include "engine/src/format/FormatRecord.h"

#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

FormatRecord::FormatRecord(std::string key, Store::RecordData data, std::int32_t localType,
                           std::wstring typeName)
    : m_key(std::move(key)),
      m_data(std::move(data)),
      m_localType(localType),
      m_typeName(std::move(typeName)) {}

CStyledString FormatRecord::ToStyled(const Store::StyledText& text, bool keepCaseMarks) {
  CStyledString out;
  std::size_t at = 0;
  const std::wstring& s = text.text();
  for (const Store::StyleRun& run : text.runs()) {
    const std::size_t length = std::min<std::size_t>(run.length, s.size() - at);
    if (length == 0) continue;
    CStyleRunElement element;
    element.length = static_cast<std::int32_t>(length);
    element.face = keepCaseMarks
                       ? run.style
                       : static_cast<std::uint16_t>(run.style & ~Store::StyleRun::kCaseMarks);
    element.size = std::min<std::uint16_t>(run.size, 255);
    element.SetFontName(run.font);
    element.charSet = run.charset;
    out.AddStyledText(s.data() + at, static_cast<int>(length), element);
    at += length;
  }
  if (at < s.size()) out += s.substr(at).c_str();
  return out;
}

std::optional<CStyledString> FormatRecord::Field(std::int32_t styleField) const {
  const std::int32_t global = Ovalith::StyleFields::LocalToGlobalField(styleField);
  if (global == 0) return std::nullopt;
  const Store::StyledText* value = m_data.field(global);
  if (!value || value->empty()) return std::nullopt;
  return ToStyled(*value);
}

std::optional<CStyledString> FormatRecord::TitleField(std::int32_t styleField) const {
  const std::int32_t global = Ovalith::StyleFields::LocalToGlobalField(styleField);
  if (global == 0) return std::nullopt;
  const Store::StyledText* value = m_data.field(global);
  if (!value || value->empty()) return std::nullopt;
  return ToStyled(*value, true);
}

const std::wstring& FormatRecord::Text(std::int32_t styleField) const {
  static const std::wstring kNone;
  const std::int32_t global = Ovalith::StyleFields::LocalToGlobalField(styleField);
  const Store::StyledText* value = global ? m_data.field(global) : nullptr;
  return value ? value->text() : kNone;
}

std::int32_t FormatRecord::ListedTitleField() const {
  constexpr std::int32_t kSerial = 36;  // a whole issue of a periodical
  using Ovalith::StyleFields::kTertiaryTitle;
  return m_localType == kSerial && Has(kTertiaryTitle) ? kTertiaryTitle
                                                       : Ovalith::StyleFields::kTitle;
}

std::int32_t FormatRecord::TranslatorsOnlyField() const {
  using namespace Ovalith::StyleFields;
  if (Has(kAuthor) || Has(kSubsidiaryAuthor) || Has(kSecondaryAuthor)) return 0;
  for (const std::int32_t field : {kTertiaryAuthor, kTranslatedAuthor})
    if (!Names(field).empty()) return field;
  return 0;
}

const std::vector<PersonName>& FormatRecord::Names(std::int32_t styleField) const {
  auto it = m_names.find(styleField);
  if (it == m_names.end()) it = m_names.emplace(styleField, ParseNames(Text(styleField))).first;
  return it->second;
}

}  // namespace OZ::Format
