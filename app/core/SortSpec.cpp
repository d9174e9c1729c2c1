/*
 * Keeps a sort order as a capped list of distinct keys and converts it to and from XML. Reading
 * adds its keys through AppendField, so the cap and the rule of one key per field hold for parsed
 * text too. A column click goes through ResetPrimaryField, which compares the present keys with
 * the list MakeClickSortItems builds and then either reverses or replaces them.
 */
#include "app/core/SortSpec.h"

#include <cerrno>
#include <climits>
#include <cwchar>

#include "HVServices/FieldIds.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace {

using HVServices::Fields;

// Answers 0 for text that does not start with a number and for values outside 32 bits; trailing
// characters are ignored, so "12abc" gives 12.
HVServices::FieldID parseFieldId(const std::wstring& text) {
  if (text.empty()) return 0;
  // wcstoll reports overflow through errno but does not clear it on success, so a stale error
  // would make a good number read as 0.
  errno = 0;
  wchar_t* end = nullptr;
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<HVServices::FieldID>(value);
}

}  // namespace

SortSpec::SortSpec() : maxKeys(kDefaultMaxKeys) {}

std::string SortSpec::GetXML() const {
  std::wstring xml = L"<recordlist_sort>";
  if (!locale.empty()) {
    xml += L"<locale id=\"";
    pf::appendXmlEscaped(xml, locale);
    xml += L"\"/>";
  }
  for (const SortItem& key : keys) {
    xml += L"<key id=\"" + std::to_wstring(key.fieldID) + L"\" ascending=\"" +
           (key.ascending ? L"true" : L"false") + L"\"/>";
  }
  xml += L"</recordlist_sort>";
  std::optional<std::string> out = pf::wideToUtf8(xml);
  if (!out) {
    // Only a locale holding a character UTF-8 cannot carry gets here; the keys
    // alone still describe the order.
    SortSpec plain = *this;
    // Without the locale the text is plain ASCII, so the second call converts and the recursion
    // ends after one step.
    plain.locale.clear();
    return plain.GetXML();
  }
  return std::move(*out);
}

bool SortSpec::SetXML(const std::string& xml) {
  // Cleared before the parse: after a failure the former order is gone, not restored.
  locale.clear();
  keys.clear();
  try {
    Ovalith::CXMLTree tree(xml.data(), xml.size(), 15);
    if (!tree.set_query(L"recordlist_sort.locale")) return false;
    Ovalith::CElementCollection locales;
    tree.get_collection(locales, true);
    // The locale is optional: a sort order without one is written without the
    // element and must read back. Two locales are contradictory.
    if (locales.size() > 1) return false;
    if (locales.size() == 1) locales[0].attributes().get(L"id", locale);

    if (!tree.set_query(L"recordlist_sort.key")) return false;
    Ovalith::CElementCollection found;
    if (!tree.get_collection(found, true)) return false;
    const Ovalith::_xml_node* previous = nullptr;
    for (const Ovalith::CElement& key : found) {
      // Text inside a key element splits it into pieces of one element.
      if (key.iter().start == previous) continue;
      previous = key.iter().start;
      std::wstring id;
      std::wstring ascending;
      key.attributes().get(L"id", id);
      key.attributes().get(L"ascending", ascending);
      // Anything but the exact text "false" means ascending, an empty value included. An
      // unreadable id is added as field 0, and a second one is then dropped as a duplicate.
      AppendField(parseFieldId(id), ascending != L"false");
    }
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void SortSpec::AppendField(HVServices::FieldID fieldID, bool ascending) {
  // The size is compared as a signed number, so a negative maxKeys refuses every key instead of
  // turning into a huge limit. Refusals are silent, and a repeated field keeps its first position
  // and direction.
  if (static_cast<std::int64_t>(keys.size()) >= maxKeys) return;
  for (const SortItem& key : keys)
    if (key.fieldID == fieldID) return;
  keys.push_back(SortItem{fieldID, ascending});
}

void SortSpec::GetFieldSpec(std::int32_t position, HVServices::FieldID& fieldID,
                            bool& ascending) const {
  if (position < 0 || static_cast<std::size_t>(position) >= keys.size()) {
    fieldID = 0;
    ascending = true;
    return;
  }
  fieldID = keys[static_cast<std::size_t>(position)].fieldID;
  ascending = keys[static_cast<std::size_t>(position)].ascending;
}

void SortSpec::MakeClickSortItems(HVServices::FieldID fieldID, std::vector<SortItem>& items) const {
  items.clear();
  std::vector<HVServices::FieldID> ids;
  if (fieldID == Fields::kRecordNumber)
    ids = {Fields::kRecordNumber};
  else if (fieldID == Fields::kAuthor)
    ids = {Fields::kAuthor, Fields::kYear, Fields::kRecordNumber};
  else if (fieldID == Fields::kYear)
    ids = {Fields::kYear, Fields::kAuthor, Fields::kRecordNumber};
  else
    ids = {fieldID, Fields::kAuthor, Fields::kYear, Fields::kRecordNumber};
  for (HVServices::FieldID id : ids) {
    // The cap cuts tie-breaks from the end: for a field outside the three special cases, a maxKeys
    // of 2 leaves that field and author.
    if (static_cast<std::int64_t>(items.size()) >= maxKeys) break;
    items.push_back(SortItem{id, true});
  }
}

void SortSpec::ResetPrimaryField(HVServices::FieldID fieldID) {
  std::vector<SortItem> click;
  MakeClickSortItems(fieldID, click);
  // Directions are left out of the comparison, so every further click on the column matches and
  // flips again: author, year, number ascending become all descending, then ascending. Comparing
  // sizes first keeps click[i] in range.
  bool same = click.size() == keys.size();
  for (std::size_t i = 0; same && i < keys.size(); ++i)
    same = keys[i].fieldID == click[i].fieldID;
  if (same) {
    for (SortItem& key : keys)
      key.ascending = !key.ascending;
  } else {
    keys = std::move(click);
  }
}
