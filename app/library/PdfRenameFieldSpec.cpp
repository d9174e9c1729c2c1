/*
 * Converts the choice of up to three fields between pop-up values, stored text and the text shown
 * to the user. FromPopups cleans the chosen ids and lets Build write them; DisplayText reads them
 * back through Parse. Zero means no field throughout and reaches neither the parsed list nor the
 * text made from pop-ups.
 */
#include "app/library/PdfRenameFieldSpec.h"

#include <algorithm>
#include <cwctype>

std::vector<HVServices::FieldID> PdfRenameFieldSpec::Parse(const std::wstring& spec) {
  std::vector<HVServices::FieldID> ids;
  std::size_t at = 0;
  // Reads are counted, not ids kept, so a zero uses up a turn: "0 4 41 3" gives 4 and 41.
  for (std::size_t read = 0; read < kMaxFields; ++read) {
    while (at < spec.size() && std::iswspace(static_cast<wint_t>(spec[at])))
      ++at;
    std::size_t end = at;
    if (end < spec.size() && (spec[end] == L'-' || spec[end] == L'+')) ++end;
    const std::size_t digits = end;
    while (end < spec.size() && std::iswdigit(static_cast<wint_t>(spec[end])))
      ++end;
    // Stops at a sign without digits, at other text and at the end. Nine digits at most keep the
    // value within 999999999, which stol can hold in a 32-bit long.
    if (end == digits || end - digits > 9) break;
    const long value = std::stol(spec.substr(at, end - at));
    at = end;
    if (value != 0) ids.push_back(static_cast<HVServices::FieldID>(value));
  }
  return ids;
}

std::wstring PdfRenameFieldSpec::Build(const std::vector<HVServices::FieldID>& ids) {
  std::wstring spec;
  for (HVServices::FieldID id : ids)
    spec += std::to_wstring(id) + L" ";
  return spec;
}

std::optional<std::wstring> PdfRenameFieldSpec::DisplayText(
    const std::wstring& spec,
    const std::function<std::optional<std::wstring>(HVServices::FieldID)>& nameOf) {
  std::wstring text;
  for (HVServices::FieldID id : Parse(spec)) {
    const std::optional<std::wstring> name = nameOf(id);
    // One unnamed field voids the whole text, so no partial pattern is shown.
    if (!name) return std::nullopt;
    if (!text.empty()) text += L" + \n";
    text += *name;
  }
  return text;
}

std::wstring PdfRenameFieldSpec::FromPopups(const std::vector<HVServices::FieldID>& chosen) {
  std::vector<HVServices::FieldID> ids;
  // The first occurrence keeps its place: 4, 0, 4 is stored as "4 ".
  for (HVServices::FieldID id : chosen)
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  return Build(ids);
}

bool PdfRenameFieldSpec::CanAccept(const std::vector<HVServices::FieldID>& chosen) {
  return std::any_of(chosen.begin(), chosen.end(), [](HVServices::FieldID id) { return id != 0; });
}
