/*
 * Keeps the temporary groups that show how a Find Full Text batch is going. Each group stores a
 * tag, and the tag maps to a code from 1 to 4 that decides its name, icons and place in the list.
 * Rows are not remembered: each request looks up the row for its code, since rows shift as groups
 * come and go. Adding records finds or creates the group, lets it accept them and then takes them
 * out of the other result groups. Pausing and cancelling are only requested over the bus, and the
 * paused state is asked for whenever it is needed.
 */
#include "app/groups/CFFTGroupSet.h"

#include <array>

#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

// nameId is a string resource that is loaded when a group is created. The zeros of the unknown
// entry are not loaded as a name, because code 0 is refused first.
struct FftGroupLook {
  const char* tag;
  std::int64_t nameId;
  std::int64_t smallIcon;
  std::int64_t largeIcon;
};

// Indexed by group code; the searching group's paused icons follow.
constexpr std::array<FftGroupLook, 5> kFftGroupLooks{{
    {"unknown", 0, 0, 0},
    {"search", 56, 1071, 1072},
    {"found_pdfs", 57, 1065, 1066},
    {"found_urls", 58, 1073, 1074},
    {"not_found", 59, 1067, 1068},
}};
constexpr std::int64_t kFftPausedSmallIcon = 1069;
constexpr std::int64_t kFftPausedLargeIcon = 1070;
constexpr std::int64_t kFftHeadingStringId = 35;

// Takes the full 64 bits so that a caller can test a message value before narrowing it: 4294967297
// is refused here, although it would become 1 as an int. Code 0 is refused too.
bool fftValidCode(std::int64_t code) {
  return code >= CFFTGroupSet::kSearch && code <= CFFTGroupSet::kNotFound;
}

// A null store or a failed read gives a null pointer, so callers must test the result before
// reading the list.
Ovalith::CBasePtr<HVServices::IStringList> fftGroupIds(HVServices::IGroups* groups) {
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!groups || groups->GetGroupIds(GroupType::kFindFullText, true, ids.Out()) != 0) return {};
  return ids;
}

}  // namespace

// A code outside 1 to 4 gives the tag of entry 0, so the table is not indexed out of its bounds.
const char* CFFTGroupSet::groupcode_to_grouptag(int code) {
  return kFftGroupLooks[fftValidCode(code) ? static_cast<std::size_t>(code) : 0].tag;
}

// The loop starts at kSearch, so the text "unknown" is treated like an unlisted tag. For example,
// "found_urls" gives 3.
int CFFTGroupSet::grouptag_to_groupcode(const std::string& tag) {
  for (int code = kSearch; code <= kNotFound; ++code)
    if (tag == kFftGroupLooks[static_cast<std::size_t>(code)].tag) return code;
  return kUnknown;
}

std::int64_t CFFTGroupSet::GetProperty(SetProperty kind, std::int64_t argument) {
  switch (kind) {
    case SetProperty::kSortedByName:
      return 0;
    case SetProperty::kReversed:
      return 2;
    case SetProperty::kGroupType:
      return GroupType::kFindFullText;
    default:
      return CFilteredGroupSet::GetProperty(kind, argument);
  }
}

bool CFFTGroupSet::GetSetId(std::string& id) {
  id = kSetId;
  return true;
}

std::int64_t CFFTGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                              std::int64_t extra) {
  switch (kind) {
    case RowProperty::kMayRemoveReferences:
      // The searching group follows the batch; the result groups are the user's to prune.
      return CGroupSetController::IsGroupRow(subPart) && !group_matches_groupcode(subPart, kSearch)
                 ? 1
                 : 0;
    case RowProperty::kAcceptsReferences:
    case RowProperty::kNoNewTab:
    case RowProperty::kRenamable:
      return 0;
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon:
      return get_icon_for_subpart(subPart, kind);
    default:
      return CFilteredGroupSet::GetSubPartProperty(subPart, kind, extra);
  }
}

std::int64_t CFFTGroupSet::get_icon_for_subpart(std::int64_t subPart, RowProperty property) {
  if (!CGroupSetController::IsGroupRow(subPart)) return -1;
  int code = kUnknown;
  if (!get_groupcode_for_subpart(subPart, code)) return kFailed;
  const bool small = property == RowProperty::kSmallIcon;
  // The code is between 1 and 4 here, because the lookup above fails for a group without a known
  // tag. The code is tested before is_paused, so a bus message is sent only for the searching
  // group.
  if (code == kSearch && is_paused()) return small ? kFftPausedSmallIcon : kFftPausedLargeIcon;
  const FftGroupLook& look = kFftGroupLooks[static_cast<std::size_t>(code)];
  return small ? look.smallIcon : look.largeIcon;
}

// The text is loaded once and kept in m_heading. While that is still empty, for instance because
// there is no controller yet, each call tries again and returns false if it gets nothing.
bool CFFTGroupSet::get_heading_label(std::wstring& label) {
  if (m_heading.empty() && Controller())
    (void)Controller()->LoadString(kFftHeadingStringId, m_heading);
  label = m_heading;
  return !label.empty();
}

bool CFFTGroupSet::get_set_membership(HVServices::IStringList** ids) {
  *ids = nullptr;
  return false;
}

void CFFTGroupSet::begin_context_menu(std::int64_t subPart,
                                      std::vector<Controller::dynamic_menu_item>& items) {
  // Pause or Resume is chosen from the state at the moment the menu is built, so only one of the
  // two is offered. The titles are left empty here; CFFTGroupController::IsMenuEnabled loads the
  // texts for these ids.
  if (group_matches_groupcode(subPart, kSearch)) {
    items.push_back({is_paused() ? Controller::MenuId::kResumeFindFullText
                                 : Controller::MenuId::kPauseFindFullText,
                     std::wstring()});
    items.push_back({Controller::MenuId::kCancelFindFullText, std::wstring()});
  }
  CFilteredGroupSet::begin_context_menu(subPart, items);
}

void CFFTGroupSet::next_context_menu(std::int64_t, std::int64_t,
                                     std::vector<Controller::dynamic_menu_item>&) {}

// ---- the member list: one group per code, in code order

void CFFTGroupSet::begin_set_items(std::vector<std::string>&) {
  // Starts empty even if an earlier pass never reached end_set_items, where the map is otherwise
  // cleared.
  m_ordering.clear();
}

void CFFTGroupSet::next_set_item(const std::string& id, std::vector<std::string>&) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  int code = kUnknown;
  if (!Groups() || Groups()->GetGroup(id.c_str(), group.Out()) != 0 || !group ||
      !get_groupcode_for_group(group.get(), code))
    return;
  m_ordering.emplace(code, id);  // the first of a code wins
}

// The map runs in ascending code, so groups read from the store as not_found, search come out as
// search, not_found. The incoming list is replaced altogether, and the base class is called last
// because it trims the filter mask by the finished list.
void CFFTGroupSet::end_set_items(std::vector<std::string>& members) {
  members.clear();
  for (const auto& entry : m_ordering)
    members.push_back(entry.second);
  m_ordering.clear();
  CFilteredGroupSet::end_set_items(members);
}

// ---- codes, groups and sub-parts

bool CFFTGroupSet::get_groupcode_for_group(HVServices::IGroup* group, int& code) {
  code = kUnknown;
  Ovalith::CBasePtr<HVServices::IString> tag;
  if (!group || group->GetProperty(kCodeProperty, tag.Out()) != 0 || !tag || !tag->c_str())
    return false;
  code = grouptag_to_groupcode(tag->c_str());
  // A tag that is not in the table counts as failure, with code left at kUnknown.
  return code != kUnknown;
}

bool CFFTGroupSet::get_groupcode_for_subpart(std::int64_t subPart, int& code) {
  code = kUnknown;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  // kLastGroup stands for the last row: with three members it becomes row 2. With no members it
  // becomes -1, and the result then rests on get_group.
  if (subPart == kLastGroup) subPart = static_cast<std::int64_t>(Members().size()) - 1;
  return get_group(subPart, group.Out()) && get_groupcode_for_group(group.get(), code);
}

bool CFFTGroupSet::group_matches_groupcode(std::int64_t subPart, int code) {
  int found = kUnknown;
  return get_groupcode_for_subpart(subPart, found) && found == code;
}

bool CFFTGroupSet::group_matches_groupcode(HVServices::IGroup* group, int code) {
  int found = kUnknown;
  return get_groupcode_for_group(group, found) && found == code;
}

bool CFFTGroupSet::get_groupname_for_groupcode(int code, std::wstring& name) {
  name.clear();
  return fftValidCode(code) && Controller() &&
         Controller()->LoadString(kFftGroupLooks[static_cast<std::size_t>(code)].nameId, name) &&
         !name.empty();
}

bool CFFTGroupSet::get_subpart_for_groupcode(int code, std::int64_t& subPart) {
  subPart = kFailed;
  Ovalith::CBasePtr<HVServices::IStringList> ids = fftGroupIds(Groups());
  if (!ids) return false;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    const char* id = ids->item(static_cast<std::int32_t>(i));
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (!id || Groups()->GetGroup(id, group.Out()) != 0 || !group ||
        !group_matches_groupcode(group.get(), code))
      continue;
    // The first stored group with the code decides. If it has no row, the search ends with false
    // and does not try a later group with the same tag.
    const std::int64_t found = GetSubPartFromID(id);
    if (!CGroupSetController::IsGroupRow(found)) return false;
    subPart = found;
    return true;
  }
  return false;
}

bool CFFTGroupSet::make_group_for_groupcode(int code, std::int64_t& subPart) {
  subPart = kFailed;
  std::wstring name;
  // The name is loaded before anything is created, so a missing string leaves the store unchanged.
  if (!Groups() || !get_groupname_for_groupcode(code, name)) return false;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (Groups()->CreateGroup(pf::wideToUtf8Replacing(name).c_str(), GroupType::kFindFullText,
                            nullptr, group.Out()) != 0 ||
      !group)
    return false;
  (void)group->SetProperty(kCodeProperty, groupcode_to_grouptag(code));
  // The order matters: the tag must be set before the list is refreshed, since next_set_item skips
  // a group without a valid tag, and the refresh must come before the lookup, which needs the new
  // group's row.
  do_refresh_groupset();
  return get_subpart_for_groupcode(code, subPart);
}

bool CFFTGroupSet::find_common_records(std::int64_t subPart, HVServices::IRecordList* records,
                                       HVServices::IRecordList** common) {
  *common = nullptr;
  // The intersection is made in a copy, because Intersect changes the list it is called on and
  // callers go on using theirs for other groups. With records 1, 2, 3 and a group holding 2, 3, 9,
  // the result is 2, 3. An empty intersection returns false and a null list; otherwise the caller
  // takes over the reference.
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
  if (!records || !get_group(subPart, group.Out()) || records->Copy(copy.Out()) != 0 || !copy ||
      copy->Intersect(group.get()) != 0 || copy->GetCount() <= 0)
    return false;
  *common = copy.Detach();
  return true;
}

// ---- the messages of Find Full Text

void CFFTGroupSet::AddRecordsToGroup(Controller::ParameterVector* params) {
  try {
    const auto request = Controller::FindFullTextGroupMsg::Unpack(params);
    if (!request || !request->list || !fftValidCode(request->groupCode)) return;
    const int code = static_cast<int>(request->groupCode);
    std::int64_t subPart = kFailed;
    // The group is created on the first request for its code; later requests find it by its tag.
    if (!get_subpart_for_groupcode(code, subPart) && !make_group_for_groupcode(code, subPart))
      return;
    // Records leave the other groups only after this one has accepted them, so a refused addition
    // leaves them where they were.
    if (!CGroupSetController::IsGroupRow(subPart) || !AcceptRecords(subPart, request->list, true))
      return;
    do_refresh_group(subPart);
    // A reference sits in one result group: the last result wins.
    if (code != kSearch) remove_records_from_other_dst_groups(code, request->list);
  } catch (...) {
    Common::LogCaught();
  }
}

void CFFTGroupSet::RemoveRecordsFromGroup(Controller::ParameterVector* params) {
  try {
    const auto request = Controller::FindFullTextGroupMsg::Unpack(params);
    if (request) remove_records_from_group(static_cast<int>(request->groupCode), request->list);
  } catch (...) {
    Common::LogCaught();
  }
}

void CFFTGroupSet::remove_records_from_group(int code, HVServices::IRecordList* records) {
  std::int64_t subPart = kFailed;
  Ovalith::CBasePtr<HVServices::IRecordList> common;
  // Stops without a redraw when the group does not exist or holds none of the records. A removal
  // does not create a group.
  if (!fftValidCode(code) || !records || !get_subpart_for_groupcode(code, subPart) ||
      !find_common_records(subPart, records, common.Out()))
    return;
  (void)RemoveRecords(subPart, common.get(), false, true);
  do_refresh_group(subPart);
}

void CFFTGroupSet::remove_records_from_other_dst_groups(int code,
                                                        HVServices::IRecordList* records) {
  // For code 3 the records are taken out of 2 and 4. The searching group is not in the list, so a
  // reference held there is not touched by this call.
  for (int other : {kFoundPdfs, kFoundUrls, kNotFound})
    if (other != code) remove_records_from_group(other, records);
}

void CFFTGroupSet::RemoveGroup(Controller::ParameterVector* params) {
  try {
    if (!params || params->size() != 1 || !fftValidCode((*params)[0])) return;
    std::int64_t subPart = kFailed;
    // The overload called here takes a row, and its false is testOnly, so the group is really
    // removed and its id leaves the filter mask.
    if (get_subpart_for_groupcode(static_cast<int>((*params)[0]), subPart))
      (void)RemoveGroup(subPart, false);
  } catch (...) {
    Common::LogCaught();
  }
}

// Static and working on the store alone, so the controller can call it with its own store during
// initialization.
void CFFTGroupSet::RemoveAllGroups(HVServices::IGroups* groups) {
  Ovalith::CBasePtr<HVServices::IStringList> ids = fftGroupIds(groups);
  if (!ids) return;
  // Deleting from the store while reading its list: the ids are copied first.
  std::vector<std::string> copied;
  for (std::uint32_t i = 0; i < ids->size(); ++i)
    if (const char* id = ids->item(static_cast<std::int32_t>(i))) copied.emplace_back(id);
  for (const std::string& id : copied)
    (void)groups->DeleteGroup(id.c_str());
}

void CFFTGroupSet::RemoveAllGroups() {
  RemoveAllGroups(Groups());
}

// ---- redraws, pause and cancel

void CFFTGroupSet::do_refresh_group(std::int64_t subPart) {
  if (!CGroupSetController::IsGroupRow(subPart)) return;
  Controller::ParameterVector params{GetPartCode(), 0, 1, subPart};
  (void)Message(Controller::BusMsg::kRefreshParts, &params, false);
}

void CFFTGroupSet::do_refresh_groupset() {
  Controller::ParameterVector params{GetPartCode()};
  (void)Message(Controller::WindowMsg::kRefreshGroupList, &params, false);
}

void CFFTGroupSet::do_pause_or_cancel(std::int64_t value) {
  Controller::ParameterVector params = Controller::BusPauseFindFullTextMsg{value}.Pack();
  (void)Message(Controller::BusMsg::kPauseFindFullText, &params, false);
}

void CFFTGroupSet::Pause(bool pause) {
  do_pause_or_cancel(pause ? Controller::BusPauseFindFullTextMsg::kPause
                           : Controller::BusPauseFindFullTextMsg::kResume);
  // The searching row is redrawn after the request has been sent, because its icon depends on what
  // is_paused answers.
  std::int64_t subPart = kFailed;
  if (get_subpart_for_groupcode(kSearch, subPart)) do_refresh_group(subPart);
}

void CFFTGroupSet::Cancel() {
  do_pause_or_cancel(Controller::BusPauseFindFullTextMsg::kCancel);
}

bool CFFTGroupSet::is_paused() {
  Controller::ParameterVector params;
  // Only a positive answer means paused; zero or a negative result reads as running.
  return Message(Controller::BusMsg::kIsFindFullTextPaused, &params, false) > 0;
}

std::int64_t CFFTGroupSet::AcceptMessage(std::int64_t code, Controller::ParameterVector* params) {
  if (code == Controller::BusMsg::kLibraryClosing) {
    // Temporary groups: gone with the library, quietly.
    m_reportDeletions = false;
    RemoveAllGroups();
    m_reportDeletions = true;
  }
  // The base class sees the closing message only after the groups have been deleted.
  return CFilteredGroupSet::AcceptMessage(code, params);
}
