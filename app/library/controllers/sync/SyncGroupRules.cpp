#include "app/library/controllers/sync/SyncGroupRules.h"

#include <string_view>

#include "HVServices/IGroup.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseSync.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace {

using Sync = Refloom::IDatabaseSync;

constexpr std::int32_t kSmartGroupKind = 4;
constexpr std::int32_t kCombinedGroupKind = 8;
constexpr std::int32_t kUnknownGroupKind = 1;
constexpr std::string_view kSearchRule = "SEARCH";
constexpr std::string_view kSetSearchRule = "SET_SEARCH";

bool rulesIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Rewrites the text of each element between `open` and `close` that `swap` gives a new
// text for; everything else stays byte for byte. Only whole element texts are replaced, so
// an id that also occurs in the header, in an attribute or inside a longer id is left alone.
template <class Swap>
std::string rulesReplaceElementTexts(std::string_view text, std::string_view open,
                                     std::string_view close, Swap&& swap) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t start = text.find(open, at);
    if (start == std::string_view::npos) break;
    const std::size_t inner = start + open.size();
    const std::size_t end = text.find(close, inner);
    if (end == std::string_view::npos) break;
    std::string_view value = text.substr(inner, end - inner);
    while (!value.empty() && rulesIsSpace(value.front()))
      value.remove_prefix(1);
    while (!value.empty() && rulesIsSpace(value.back()))
      value.remove_suffix(1);
    out.append(text.substr(at, inner - at));
    std::string replacement;
    if (!value.empty() && swap(std::string(value), replacement))
      out.append(replacement);
    else
      out.append(text.substr(inner, end - inner));
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

std::string SyncGroupRules::RuleName(std::int32_t kind) {
  if (kind == kSmartGroupKind) return std::string(kSearchRule);
  if (kind == kCombinedGroupKind) return std::string(kSetSearchRule);
  return {};
}

bool SyncGroupRules::rule(HVServices::IGroup* group, std::string& text) {
  text.clear();
  std::int32_t kind = kUnknownGroupKind;
  if (!group || group->GetType(&kind) != 0) return false;
  const std::string name = RuleName(kind);
  if (name.empty()) return true;  // a group of listed members has no rule
  Ovalith::CBasePtr<HVServices::IString> value;
  // A smart group whose rule was never written goes without one rather than with an empty one.
  if (group->GetProperty(name.c_str(), value.Out()) != 0 || !value) return true;
  text = name + ";" + value->c_str();
  return true;
}

bool SyncGroupRules::document(HVServices::IGroup* group, std::string& spec) {
  std::string text;
  if (!rule(group, text)) return false;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><group version=\"1\">";
  out += "<rules><rule>";
  pf::appendXmlEscaped(out, text);
  out += "</rule></rules>";
  out += "</group>";
  spec = std::move(out);
  return true;
}

void SyncGroupRules::toGuids(HVServices::IGroup* group, std::string& spec) {
  Ovalith::CBasePtr<HVServices::IString> value;
  if (!group || group->GetProperty(std::string(kSetSearchRule).c_str(), value.Out()) != 0 || !value)
    return;  // no groups named: the document stays as it is
  // Inside the document the rule is escaped, so its group elements are escaped too. A group
  // the server does not know yet keeps its local id.
  spec = rulesReplaceElementTexts(spec, "&lt;group&gt;", "&lt;/group&gt;",
                                  [this](const std::string& id, std::string& guid) {
                                    return m_library.GroupGuid(id, Sync::kItemGroup, guid);
                                  });
  // A rule may also name a whole group set, by its local id.
  spec = rulesReplaceElementTexts(spec, "&lt;groupset&gt;", "&lt;/groupset&gt;",
                                  [this](const std::string& id, std::string& guid) {
                                    return m_library.GroupGuid(id, Sync::kItemGroupSet, guid);
                                  });
}

bool SyncGroupRules::Spec(const std::string& groupId, std::string& spec) {
  SyncLibrary::GroupPtr group;
  if (!m_library.GroupFromId(groupId, group) || !document(group.get(), spec)) return false;
  toGuids(group.get(), spec);
  return true;
}

void SyncGroupRules::toLocalIds(const std::string& name, std::string& value) {
  if (name != kSetSearchRule) return;
  value = rulesReplaceElementTexts(
      value, "<group>", "</group>", [this](const std::string& guid, std::string& id) {
        SyncLibrary::GroupPtr named;
        Ovalith::CBasePtr<HVServices::IString> localId;
        if (!m_library.GroupFromGuid(guid, named) || named->GetID(localId.Out()) != 0 || !localId)
          return false;
        id = localId->c_str();
        return true;
      });
  value = rulesReplaceElementTexts(value, "<groupset>", "</groupset>",
                                   [this](const std::string& guid, std::string& id) {
                                     SyncLibrary::ItemPtr item;
                                     std::uint64_t number = 0;
                                     std::wstring setId;
                                     if (!m_library.GuidExists(guid, &item) ||
                                         SyncLibrary::ItemType(item) != Sync::kItemGroupSet ||
                                         !SyncLibrary::ItemId(item, number, setId) || setId.empty())
                                       return false;
                                     id = pf::wideToUtf8Replacing(setId);
                                     return true;
                                   });
}

bool SyncGroupRules::SetRules(const CGetRecordData& item, HVServices::IGroup* group) {
  std::string spec;
  if (!group || !item.GetSpec(spec)) return false;
  Ovalith::CXMLTree tree(spec.data(), spec.size(),
                         Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
  Ovalith::CElementCollection rules;
  if (!tree.set_query(L"group.rules.rule") || !tree.get_collection(rules, true)) return false;
  bool set = false;
  for (const Ovalith::CElement& node : rules) {
    const std::string text = pf::wideToUtf8Replacing(node.content());
    const std::size_t split = text.find(';');
    if (split == std::string::npos || split == 0) continue;
    const std::string name = text.substr(0, split);
    // Only the two rule properties come from the server: any other name would let it
    // write whatever property of the group it liked.
    if (name != kSearchRule && name != kSetSearchRule) continue;
    std::string value = text.substr(split + 1);
    toLocalIds(name, value);
    if (group->SetProperty(name.c_str(), value.c_str()) == 0) set = true;
  }
  return set;
}
