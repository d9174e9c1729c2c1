#include "engine/src/format/FormatRecord.h"

#include <algorithm>
#include <span>

#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

CStyledString StyledOf(std::wstring_view s, std::span<const Store::StyleRun> runs,
                       bool keepCaseMarks) {
  CStyledString out;
  std::size_t at = 0;
  for (const Store::StyleRun& run : runs) {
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
  if (at < s.size()) out += std::wstring(s.substr(at)).c_str();
  return out;
}

}  // namespace

FormatRecord::FormatRecord(std::string key, Store::RecordData data, std::int32_t localType,
                           std::wstring typeName)
    : m_key(std::move(key)),
      m_recno(data.recno),
      m_localType(localType),
      m_typeName(std::move(typeName)) {
  std::size_t length = 0;
  for (const auto& [id, value] : data.fields)
    length += value.text().size() + 1;
  m_text.reserve(length);
  m_fields.reserve(data.fields.size());
  for (const auto& [id, value] : data.fields) {
    StoredField& f = m_fields.emplace_back();
    f.id = id;
    f.at = static_cast<std::uint32_t>(m_text.size());
    f.length = static_cast<std::uint32_t>(value.text().size());
    const std::vector<Store::StyleRun>& runs = value.runs();
    const bool plain =
        runs.size() == 1 && runs.front().isPlain() && runs.front().length == value.text().size();
    if (!plain) {
      f.runs = static_cast<std::int32_t>(m_runs.size());
      m_runs.push_back(runs);
    }
    m_text += value.text();
    m_text += L'\0';
  }
}

CStyledString FormatRecord::ToStyled(const Store::StyledText& text, bool keepCaseMarks) {
  return StyledOf(text.text(), text.runs(), keepCaseMarks);
}

const FormatRecord::StoredField* FormatRecord::Find(std::int32_t styleField) const {
  const std::int32_t global = Ovalith::StyleFields::LocalToGlobalField(styleField);
  if (global == 0) return nullptr;
  const auto it = std::lower_bound(
      m_fields.begin(), m_fields.end(), global,
      [](const StoredField& f, std::int32_t id) { return static_cast<std::int32_t>(f.id) < id; });
  return it != m_fields.end() && static_cast<std::int32_t>(it->id) == global ? &*it : nullptr;
}

std::optional<CStyledString> FormatRecord::Styled(std::int32_t styleField,
                                                  bool keepCaseMarks) const {
  const StoredField* f = Find(styleField);
  if (!f || f->length == 0) return std::nullopt;
  const std::wstring_view text(m_text.data() + f->at, f->length);
  if (f->runs >= 0) return StyledOf(text, m_runs[static_cast<std::size_t>(f->runs)], keepCaseMarks);
  Store::StyleRun plain;
  plain.length = f->length;
  return StyledOf(text, std::span<const Store::StyleRun>(&plain, 1), keepCaseMarks);
}

std::optional<CStyledString> FormatRecord::Field(std::int32_t styleField) const {
  return Styled(styleField, false);
}

std::optional<CStyledString> FormatRecord::TitleField(std::int32_t styleField) const {
  return Styled(styleField, true);
}

std::wstring_view FormatRecord::Text(std::int32_t styleField) const {
  const StoredField* f = Find(styleField);
  return f ? std::wstring_view(m_text.data() + f->at, f->length) : std::wstring_view(L"");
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
