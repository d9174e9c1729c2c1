/*
 * Turns the list of groups shared by other users into rows backed by placeholder groups. A posted
 * list is copied, written to a database property as text and read back by RefreshSet;
 * begin_set_items creates a placeholder, within a limit, for an entry that lacks one. The
 * placeholder's name is the row label and its SharedGUID property is the key into m_sharedGroups,
 * which is how LibraryItemForGroupAtIndex gets from a row to its SharedItem. Placeholders are
 * deleted when a new list arrives and when the library closes, while the stored text stays.
 */
#include "app/groups/CSharedGroupSet.h"

#include "HVServices/IGroup.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Base64.h"
#include "pf/TextConversion.h"

namespace {

constexpr std::int64_t kSharedHeadingString = 36;
// The sync controller's list of shared groups arrives posted to the sets of this type.
constexpr std::int64_t kSharedPostKind = GroupType::kSharedPlaceholder;
constexpr std::int64_t kSharedIcon = 1063;  // "Group16"
constexpr std::int64_t kSharedIconLarge = 1064;

// The ids are copied out of the engine's list, so RemoveGroups can delete groups while it loops
// over them. With no groups extension or a failed call the result is empty.
std::vector<std::string> placeholderIds(HVServices::IGroups* groups) {
  std::vector<std::string> out;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!groups || groups->GetGroupIds(GroupType::kSharedPlaceholder, true, ids.Out()) != 0 || !ids)
    return out;
  for (std::uint32_t i = 0; i < ids->size(); ++i)
    if (const char* id = ids->item(static_cast<std::int32_t>(i))) out.emplace_back(id);
  return out;
}

// With keepLast false, text after the last separator is dropped: "x|y|" gives x and y. With
// keepLast true it is kept even when empty: "a;b;" gives a, b and an empty piece.
std::vector<std::string> splitSharedText(const std::string& text, char separator, bool keepLast) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  if (keepLast) pieces.push_back(text.substr(from));
  return pieces;
}

}  // namespace

bool CSharedGroupSet::GetSetId(std::string& id) {
  id = kSetId;
  return true;
}

std::int64_t CSharedGroupSet::GetProperty(SetProperty kind, std::int64_t argument) {
  if (kind == SetProperty::kGroupType) return GroupType::kSharedPlaceholder;
  return CFilteredGroupSet::GetProperty(kind, argument);
}

bool CSharedGroupSet::get_set_membership(HVServices::IStringList** ids) {
  *ids = nullptr;
  return false;
}

bool CSharedGroupSet::get_heading_label(std::wstring& label) {
  // The text is loaded on first use and kept; while it is still empty, a later call tries again.
  if (m_heading.empty() && Controller())
    (void)Controller()->LoadString(kSharedHeadingString, m_heading);
  label = m_heading;
  return !label.empty();
}

bool CSharedGroupSet::GetStatusMessage(std::int64_t, std::wstring& text) {
  text = L" ";
  return true;
}

std::int64_t CSharedGroupSet::GetSubPartFromName(const std::wstring& name) {
  if (!Groups()) return kNotInSet;
  try {
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (Groups()->GetGroupIdsByName(pf::wideToUtf8Replacing(name).c_str(),
                                    GroupType::kSharedPlaceholder, ids.Out()) != 0 ||
        !ids)
      return kNotInSet;
    // Several placeholders can have the same name, so the first id that has a row in this set
    // wins.
    for (std::uint32_t i = 0; i < ids->size(); ++i)
      if (const char* id = ids->item(static_cast<std::int32_t>(i)))
        if (const std::int64_t found = GetSubPartFromID(id); found != kNotInSet) return found;
    return kNotInSet;
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

std::int64_t CSharedGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                                 std::int64_t extra) {
  switch (kind) {
    case RowProperty::kAcceptsReferences:
    case RowProperty::kNoNewTab:
      return 0;
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon:
      if (subPart < 0 && subPart != kLastGroup) return -1;
      return kind == RowProperty::kSmallIcon ? kSharedIcon : kSharedIconLarge;
    case RowProperty::kReferenceCount:
      return -1;
    default:
      return CFilteredGroupSet::GetSubPartProperty(subPart, kind, extra);
  }
}

std::int64_t CSharedGroupSet::AcceptMessage(std::int64_t code,
                                            Controller::ParameterVector* params) {
  try {
    switch (code) {
      case Controller::BusMsg::kPostToAutoGroups: {
        if (!params || params->size() < 2 ||
            (*params)[0] != GetProperty(SetProperty::kGroupType, 0))
          break;
        const auto* list = Controller::Wire::Pointer<const SharedGroupList>((*params)[1]);
        if (!list) break;
        // The list has to be stored before RefreshSet, which reads it back from the database
        // property. The old placeholders are deleted before the refresh so that groups no longer
        // shared lose theirs.
        m_sharedGroups = *list;
        (void)send_set_database_property(Controller::DatabaseProperty::kSharedGroups,
                                         _sharedGroupsToString());
        (void)RemoveGroups(true);
        RefreshSet();
        _refresh_set_display();
        break;
      }
      case Controller::BusMsg::kLibraryOpened: {
        std::string stored;
        if (send_get_database_property(Controller::DatabaseProperty::kSharedGroups, stored) &&
            !stored.empty())
          _refresh_set_display();
        break;
      }
      case Controller::BusMsg::kLibraryClosing:
        // The placeholders go quietly: the tabs need not switch away from rows of a closing
        // library.
        m_reportDeletions = false;
        (void)RemoveGroups(true);
        break;
      default:
        break;
    }
  } catch (...) {
    Common::LogCaught();
  }
  // Reached after an exception too, so the quiet deletion during closing ends here, before the
  // base class gets the message.
  m_reportDeletions = true;
  return CFilteredGroupSet::AcceptMessage(code, params);
}

void CSharedGroupSet::_refresh_set_display() {
  Controller::ParameterVector v{GetPartCode(), static_cast<std::int64_t>(m_sharedGroups.size()),
                                -1};
  (void)Message(Controller::WindowMsg::kRefreshAllGroups, &v, false);
}

void CSharedGroupSet::RefreshSet() {
  std::string stored;
  if (send_get_database_property(Controller::DatabaseProperty::kSharedGroups, stored))
    _sharedGroupsFromString(stored);
  // begin_set_items counts on from this value, so it is set afresh at every refresh.
  m_creationCounter = GetCount();
  CFilteredGroupSet::RefreshSet();
}

std::wstring CSharedGroupSet::RowLabel(const SharedItem& item) {
  return item.owner + L", " + item.name;
}

void CSharedGroupSet::begin_set_items(std::vector<std::string>& members) {
  CFilteredGroupSet::begin_set_items(members);
  if (!Groups()) return;
  for (const auto& [guid, item] : m_sharedGroups) {
    const std::wstring label = RowLabel(item);
    // An entry that already has its placeholder is skipped before the counter moves, so a repeated
    // refresh neither duplicates it nor counts it here.
    if (group_exists(label, guid)) continue;
    // The test uses the value before the increment: starting from 1, the values 1 to 501 pass, so
    // 501 placeholders are tried and further entries get none.
    if (m_creationCounter++ > kCreationLimit) continue;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (Groups()->CreateGroup(pf::wideToUtf8Replacing(label).c_str(), GroupType::kSharedPlaceholder,
                              nullptr, group.Out()) == 0 &&
        group)
      (void)group->SetProperty(kSharedGuidProperty, pf::wideToUtf8Replacing(guid).c_str());
  }
}

// The name lookup finds the candidates and the GUID decides, since two shared groups can have the
// same label. A candidate whose GUID cannot be read is passed over.
bool CSharedGroupSet::group_exists(const std::wstring& label, const std::wstring& guid) {
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!Groups() ||
      Groups()->GetGroupIdsByName(pf::wideToUtf8Replacing(label).c_str(),
                                  GroupType::kSharedPlaceholder, ids.Out()) != 0 ||
      !ids)
    return false;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> value;
    if (Groups()->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out()) == 0 && group &&
        group->GetProperty(kSharedGuidProperty, value.Out()) == 0 && value && value->c_str() &&
        pf::utf8ToWideReplacing(value->c_str()) == guid)
      return true;
  }
  return false;
}

bool CSharedGroupSet::RemoveGroups(bool remove) {
  bool ok = false;
  if (!remove) return ok;
  // With no placeholders the result is false, just as after a failed deletion. A null Groups()
  // gives an empty id list, so the loop body never uses it.
  for (const std::string& id : placeholderIds(Groups()))
    ok = Groups()->DeleteGroup(id.c_str()) == 0;
  return ok;
}

SharedItem CSharedGroupSet::LibraryItemForGroupAtIndex(std::int64_t subPart) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> value;
  // A row with no group or no readable GUID gives an empty item, and so does a GUID missing from
  // the list, so callers get an item to add in either case.
  if (!get_group(subPart, group.Out()) || !group ||
      group->GetProperty(kSharedGuidProperty, value.Out()) != 0 || !value || !value->c_str())
    return {};
  auto it = m_sharedGroups.find(pf::utf8ToWideReplacing(value->c_str()));
  return it == m_sharedGroups.end() ? SharedItem{} : it->second;
}

// ---- the stored form: "key;sharer;id;name;T|" per entry, the texts other than the sharer
// in base64 of their UTF-8

void CSharedGroupSet::_encode_base64(const std::string& text, std::string& out) {
  out = text.empty() ? std::string() : pf::base64Encode(text);
}

void CSharedGroupSet::_decode_base64(const std::string& text, std::string& out) {
  // Text that does not decode becomes an empty string; the entry it belongs to is still kept.
  std::optional<std::string> decoded = pf::base64Decode(text);
  out = decoded ? *decoded : std::string();
}

std::string CSharedGroupSet::_sharedGroupsToString() const {
  std::string out;
  // For key "k", owner "Lab", id "7", name "Birds" and readOnly set, the entry is
  // aw==;Lab;Nw==;QmlyZHM=;T| in standard base64. That alphabet has neither separator, so the
  // encoded fields cannot be split by mistake.
  for (const auto& [key, item] : m_sharedGroups) {
    std::string field;
    _encode_base64(pf::wideToUtf8Replacing(key), field);
    out += field + ';' + pf::wideToUtf8Replacing(item.owner) + ';';
    _encode_base64(pf::wideToUtf8Replacing(item.id), field);
    out += field + ';';
    _encode_base64(pf::wideToUtf8Replacing(item.name), field);
    out += field + ';' + (item.readOnly ? "T" : "F") + '|';
  }
  return out;
}

void CSharedGroupSet::_sharedGroupsFromString(const std::string& text) {
  m_sharedGroups.clear();
  if (text.empty()) return;
  // An entry ends in '|', so the piece after the last one is dropped. Within an entry the closing
  // flag has no ';' after it, so there the last piece is kept.
  for (const std::string& piece : splitSharedText(text, '|', false)) {
    const std::vector<std::string> fields = splitSharedText(piece, ';', true);
    // An entry with too few or too many fields is skipped, and the others still load.
    if (fields.size() != 5) continue;
    std::string key, id, name;
    _decode_base64(fields[0], key);
    _decode_base64(fields[2], id);
    _decode_base64(fields[3], name);
    SharedItem item{pf::utf8ToWideReplacing(fields[1]), pf::utf8ToWideReplacing(id),
                    pf::utf8ToWideReplacing(name), fields[4] == "T"};
    m_sharedGroups[pf::utf8ToWideReplacing(key)] = std::move(item);
  }
}
