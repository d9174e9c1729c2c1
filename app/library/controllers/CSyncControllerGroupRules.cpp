// The rules of smart and combined groups on the wire, and the group-set lookups. A group's
// rule travels in a small XML rules document; the groups and group sets a combined group
// names go there by their server GUIDs, since local ids mean nothing in another library.
#include <algorithm>
#include <string_view>

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "app/library/controllers/CSyncController.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

using Sync = Refloom::IDatabaseSync;

namespace {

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

std::int32_t CSyncController::_get_group_type(const std::string& groupId) {
  GroupPtr group;
  std::int32_t kind = kUnknownGroupKind;
  if (!_get_group_from_id(groupId, group) || group->GetType(&kind) != 0) return kUnknownGroupKind;
  return kind;
}

bool CSyncController::_get_group_name(const std::string& groupId, std::string& name) {
  GroupPtr group;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (!_get_group_from_id(groupId, group) || group->GetName(text.Out()) != 0 || !text) return false;
  name = text->c_str();
  return !name.empty();
}

bool CSyncController::_get_groupset_from_id(const std::string& setId, GroupSetPtr& set) {
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (setId.empty() || !_get_groups(groups) || groups->GetGroupSets(sets.Out()) != 0 || !sets ||
      sets->GetGroupSetIds(ids.Out()) != 0 || !ids)
    return false;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    const char* id = ids->item(static_cast<std::int32_t>(i));
    if (id && setId == id) return sets->OpenGroupSet(id, set.Out()) == 0 && set;
  }
  return false;
}

bool CSyncController::_get_groupset_from_guid(const std::string& guid, GroupSetPtr& set) {
  ItemPtr item;
  std::uint64_t number = 0;
  std::wstring setId;
  return _guid_exists(guid, &item) && _get_item_type(item) == Sync::kItemGroupSet &&
         get_item_id(item, number, setId) &&
         _get_groupset_from_id(pf::wideToUtf8Replacing(setId), set);
}

long CSyncController::_get_groupset_count() {
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!_get_groups(groups) || groups->GetGroupSets(sets.Out()) != 0 || !sets ||
      sets->GetGroupSetIds(ids.Out()) != 0 || !ids)
    return 0;
  return static_cast<long>(ids->size());
}

// ---- the rules document of a local group -----------------------------------------------

std::string CSyncController::_get_group_rule_type(std::int32_t kind) {
  if (kind == kSmartGroupKind) return std::string(kSearchRule);
  if (kind == kCombinedGroupKind) return std::string(kSetSearchRule);
  return {};
}

bool CSyncController::_get_group_rule(HVServices::IGroup* group, std::string& rule) {
  rule.clear();
  std::int32_t kind = kUnknownGroupKind;
  if (!group || group->GetType(&kind) != 0) return false;
  const std::string name = _get_group_rule_type(kind);
  if (name.empty()) return true;  // a group of listed members has no rule
  Ovalith::CBasePtr<HVServices::IString> value;
  // A smart group whose rule was never written goes without one rather than with an empty one.
  if (group->GetProperty(name.c_str(), value.Out()) != 0 || !value) return true;
  rule = name + ";" + value->c_str();
  return true;
}

bool CSyncController::_serialize_group_rules(HVServices::IGroup* group, std::string& spec) {
  std::string rule;
  if (!_get_group_rule(group, rule)) return false;
  spec += "<rules><rule>";
  pf::appendXmlEscaped(spec, rule);
  spec += "</rule></rules>";
  return true;
}

bool CSyncController::_serialize_group_spec(HVServices::IGroup* group, std::string& spec) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><group version=\"1\">";
  if (!_serialize_group_rules(group, out)) return false;
  out += "</group>";
  spec = std::move(out);
  return true;
}

bool CSyncController::_convert_group_spec(HVServices::IGroup* group, std::string& spec) {
  Ovalith::CBasePtr<HVServices::IString> value;
  if (!group || group->GetProperty(std::string(kSetSearchRule).c_str(), value.Out()) != 0 || !value)
    return true;  // no groups named: the document stays as it is
  // Inside the document the rule is escaped, so its group elements are escaped too. A group
  // the server does not know yet keeps its local id.
  spec = rulesReplaceElementTexts(spec, "&lt;group&gt;", "&lt;/group&gt;",
                                  [this](const std::string& id, std::string& guid) {
                                    return _get_group_guid(id, guid, Sync::kItemGroup);
                                  });
  // A rule may also name a whole group set, by its local id.
  spec = rulesReplaceElementTexts(spec, "&lt;groupset&gt;", "&lt;/groupset&gt;",
                                  [this](const std::string& id, std::string& guid) {
                                    return _get_group_guid(id, guid, Sync::kItemGroupSet);
                                  });
  return true;
}

bool CSyncController::_get_group_spec(const std::string& groupId, std::string& spec) {
  GroupPtr group;
  return _get_group_from_id(groupId, group) && _serialize_group_spec(group.get(), spec) &&
         _convert_group_spec(group.get(), spec);
}

// ---- the rules of a server group -------------------------------------------------------

bool CSyncController::_convert_group_rule(const std::string& name, std::string& value) {
  if (name != kSetSearchRule) return true;
  value = rulesReplaceElementTexts(
      value, "<group>", "</group>", [this](const std::string& guid, std::string& id) {
        GroupPtr named;
        Ovalith::CBasePtr<HVServices::IString> localId;
        if (!_get_group_from_guid(guid, named) || named->GetID(localId.Out()) != 0 || !localId)
          return false;
        id = localId->c_str();
        return true;
      });
  value = rulesReplaceElementTexts(
      value, "<groupset>", "</groupset>", [this](const std::string& guid, std::string& id) {
        ItemPtr item;
        std::uint64_t number = 0;
        std::wstring setId;
        if (!_guid_exists(guid, &item) || _get_item_type(item) != Sync::kItemGroupSet ||
            !get_item_id(item, number, setId) || setId.empty())
          return false;
        id = pf::wideToUtf8Replacing(setId);
        return true;
      });
  return true;
}

bool CSyncController::_set_group_rules(const CGetRecordData& item, HVServices::IGroup* group) {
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
    if (!_convert_group_rule(name, value)) continue;
    if (group->SetProperty(name.c_str(), value.c_str()) == 0) set = true;
  }
  return set;
}
