#include "engine/src/import/FilterDocument.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "engine/src/import/FilterParamTable.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/XmlEscaping.h"

namespace OZ::Import {

namespace {

std::int32_t typeOf(std::int32_t modifier) {
  return modifier & 0xFFFF;
}
std::int32_t indexOf(std::int32_t modifier) {
  return modifier >> 16;
}

bool isTemplateId(std::int32_t id) {
  return id == FilterParam::kTemplateTag || id == FilterParam::kTemplateFields;
}

// Decimal text, leading blanks allowed; nothing for anything else.
std::optional<std::int32_t> parseInteger(std::wstring_view text) {
  std::string digits;
  for (wchar_t c : text) {
    if (c == L' ' && digits.empty()) continue;
    if (c > 0x7F) return std::nullopt;
    digits.push_back(static_cast<char>(c));
  }
  std::int32_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || digits.empty() || end != digits.data() + digits.size())
    return std::nullopt;
  return out;
}

}  // namespace

std::wstring FilterDocument::displayName() const {
  if (path_.empty()) return untitled_;
  return Store::TextCodec::toWide(path_.stem().string());
}

const std::wstring* FilterDocument::find(std::int32_t id, std::int32_t modifier) const {
  auto it = values_.find({id, modifier});
  return it == values_.end() ? nullptr : &it->second;
}

std::wstring FilterDocument::text(std::int32_t id, std::int32_t modifier) const {
  const std::wstring* value = find(id, modifier);
  return value ? *value : std::wstring();
}

std::int32_t FilterDocument::integer(std::int32_t id, std::int32_t modifier,
                                     std::int32_t fallback) const {
  const std::wstring* value = find(id, modifier);
  if (!value) return fallback;
  return parseInteger(*value).value_or(fallback);
}

std::optional<std::wstring> FilterDocument::get(std::int32_t id, std::int32_t modifier) const {
  switch (id) {
    case FilterParam::kName:
      return displayName();
    case FilterParam::kPath:
      if (path_.empty()) return std::nullopt;
      return Store::TextCodec::toWide(path_.string());
    case FilterParam::kTemplateCount: {
      std::int32_t count = 0;
      for (const auto& [key, value] : values_)
        if (isTemplateId(key.id) && typeOf(key.modifier) == modifier)
          count = std::max(count, indexOf(key.modifier) + 1);
      return std::to_wstring(count);
    }
    case FilterParam::kExceptionCount: {
      std::int32_t count = 0;
      for (const auto& [key, value] : values_)
        if (key.id == FilterParam::kExceptionTag) count = std::max(count, key.modifier + 1);
      return std::to_wstring(count);
    }
    default:
      break;
  }
  if (const std::wstring* value = find(id, modifier)) return *value;
  return std::nullopt;
}

bool FilterDocument::set(std::int32_t id, std::int32_t modifier, std::wstring_view value) {
  if (id == FilterParam::kTemplateCount) {
    const std::int32_t count = parseInteger(value).value_or(0);
    for (auto it = values_.begin(); it != values_.end();) {
      if (isTemplateId(it->first.id) && typeOf(it->first.modifier) == modifier &&
          indexOf(it->first.modifier) >= count)
        it = values_.erase(it);
      else
        ++it;
    }
    return true;
  }
  if (id == FilterParam::kExceptionCount) {
    // The same for the continuation exceptions: rows past the count go.
    const std::int32_t count = parseInteger(value).value_or(0);
    for (auto it = values_.begin(); it != values_.end();) {
      const bool row = it->first.id == FilterParam::kExceptionTag ||
                       it->first.id == FilterParam::kExceptionIndent;
      if (row && it->first.modifier >= count)
        it = values_.erase(it);
      else
        ++it;
    }
    return true;
  }
  if (FilterParamTable::isDerived(id)) return false;
  // What a file cannot hold (control characters typed or pasted) is held as the file will
  // hold it, a space, so that the object and its file say the same.
  std::wstring& stored = values_[{id, modifier}];
  stored.assign(value);
  for (wchar_t& c : stored)
    if (!pf::isXmlChar(static_cast<char32_t>(c))) c = L' ';
  return true;
}

std::vector<FilterDocument::Template> FilterDocument::templates(std::int32_t refType) const {
  std::map<std::int32_t, Template> rows;
  for (const auto& [key, value] : values_) {
    if (!isTemplateId(key.id) || typeOf(key.modifier) != refType) continue;
    Template& row = rows[indexOf(key.modifier)];
    row.index = indexOf(key.modifier);
    (key.id == FilterParam::kTemplateTag ? row.tag : row.fields) = value;
  }
  std::vector<Template> out;
  out.reserve(rows.size());
  for (auto& [index, row] : rows)
    out.push_back(std::move(row));
  return out;
}

std::vector<std::int32_t> FilterDocument::templateTypes() const {
  std::set<std::int32_t> types;
  for (const auto& [key, value] : values_)
    if (isTemplateId(key.id)) types.insert(typeOf(key.modifier));
  return {types.begin(), types.end()};
}

}  // namespace OZ::Import
