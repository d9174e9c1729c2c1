/*
 * Maps the rows of a group set to engine groups and carries out operations on them. m_members is
 * the shared state: RefreshSet fills it with ids, a row number is an index into it, and get_group
 * turns that index into a live group. Negative row numbers are special rows such as the heading,
 * which some methods answer by going over the members. Initialize must come first, since lookups
 * need m_groups. Deletion takes two steps: RemoveGroup asks the store, and OnGroupDeleted drops
 * the id and reports it.
 */
#include "app/groups/CStandardGroupSet.h"

#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

constexpr std::int64_t kGroupIcon = 1105;
constexpr std::int64_t kGroupIconLarge = 1106;

}  // namespace

bool CStandardGroupSet::_get_empty_reclist(HVServices::IRecordList** list) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  return service && service->CreateRecordList(list) == 0 && *list;
}

// The order matters, because RefreshSet reads both m_groups and m_groupType. The type is cached
// here from the virtual GetProperty, so a derived set can name a type to be listed by.
void CStandardGroupSet::Initialize(HVServices::IGroups* groups) {
  m_groups = groups;
  register_for_notifications();
  m_groupType = GetProperty(SetProperty::kGroupType, 0);
  RefreshSet();
}

// Gets the ids in display order. A set of one type asks the store for them directly; an explicit
// set supplies its own list and has the store sort it. GetGroupIds is passed the negated reversed
// flag, SortGroupIds the plain one.
bool CStandardGroupSet::_get_set_membership(HVServices::IStringList** ids) {
  *ids = nullptr;
  if (!m_groups) return false;
  const bool reversed = GetProperty(SetProperty::kReversed, 0) != 0;
  if (m_groupType != kExplicitMembers)
    return m_groups->GetGroupIds(static_cast<std::int32_t>(m_groupType), !reversed, ids) == 0;
  Ovalith::CBasePtr<HVServices::IStringList> own;
  if (!get_set_membership(own.Out()) || !own) return false;
  return m_groups->SortGroupIds(own.get(), reversed, ids) == 0;
}

// Rebuilds m_members from scratch, so row numbers held from before may point at other groups
// afterwards. The begin and end hooks run even when no membership could be read.
void CStandardGroupSet::RefreshSet() {
  m_members.clear();
  begin_set_items(m_members);
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (_get_set_membership(ids.Out()) && ids) {
    m_members.reserve(ids->size());
    for (std::uint32_t i = 0; i < ids->size(); ++i)
      if (const char* id = ids->item(static_cast<std::int32_t>(i))) next_set_item(id, m_members);
  }
  end_set_items(m_members);
}

void CStandardGroupSet::begin_set_items(std::vector<std::string>&) {}

void CStandardGroupSet::next_set_item(const std::string& id, std::vector<std::string>& members) {
  members.push_back(id);
}

void CStandardGroupSet::end_set_items(std::vector<std::string>&) {}

// Appends the id and returns its row: with three members it lands at index 3, the new size 4 less
// 1. A throwing append is logged and reported as kFailed.
std::int64_t CStandardGroupSet::adding_set_item(const std::string& id,
                                                std::vector<std::string>& members) {
  try {
    members.push_back(id);
    return static_cast<std::int64_t>(members.size()) - 1;
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

bool CStandardGroupSet::is_set_record_friendly(std::int64_t) {
  return true;
}

// The heading counts as a row, so three members give 4; loops over groups must stop one short of
// this.
std::int64_t CStandardGroupSet::GetCount() {
  return static_cast<std::int64_t>(m_members.size()) + 1;
}

// Valid rows run from 0 to the size minus 1, so with three members row 3 and the negative codes
// are refused. get_group relies on this check, and through it so do the methods that act on one
// row.
bool CStandardGroupSet::get_group_id(std::int64_t subPart, std::string& id) {
  id.clear();
  if (subPart < 0 || subPart >= static_cast<std::int64_t>(m_members.size())) return false;
  id = m_members[static_cast<std::size_t>(subPart)];
  return !id.empty();
}

bool CStandardGroupSet::get_group(std::int64_t subPart, HVServices::IGroup** group) {
  *group = nullptr;
  std::string id;
  return get_group_id(subPart, id) && m_groups && m_groups->GetGroup(id.c_str(), group) == 0 &&
         *group;
}

bool CStandardGroupSet::get_group_label(std::int64_t subPart, std::wstring& label) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> name;
  if (!get_group(subPart, group.Out()) || group->GetName(name.Out()) != 0 || !name) return false;
  label = pf::utf8ToWideReplacing(name->c_str());
  return true;
}

bool CStandardGroupSet::GetLabel(std::int64_t subPart, std::wstring& label) {
  if (subPart == kHeading || subPart == -1000) return get_heading_label(label);
  return get_group_label(subPart, label);
}

// Member rows are tried before the set's own id, which stands for the heading. Callers that want a
// group row must check the range, as kHeading and kNotInSet also come back from here.
std::int64_t CStandardGroupSet::GetSubPartFromID(const std::string& id) {
  for (std::size_t i = 0; i < m_members.size(); ++i)
    if (m_members[i] == id) return static_cast<std::int64_t>(i);
  std::string own;
  return GetSetId(own) && own == id ? kHeading : kNotInSet;
}

// An explicit set compares labels row by row, since it has no type to pass to the store. A set of
// one type lets the store search by name and takes the first id returned, which must still be in
// m_members to give a group row.
std::int64_t CStandardGroupSet::GetSubPartFromName(const std::wstring& name) {
  try {
    if (m_groupType == kExplicitMembers) {
      for (std::size_t i = 0; i < m_members.size(); ++i) {
        std::wstring label;
        if (get_group_label(static_cast<std::int64_t>(i), label) && label == name)
          return static_cast<std::int64_t>(i);
      }
      return kNotInSet;
    }
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (!m_groups ||
        m_groups->GetGroupIdsByName(pf::wideToUtf8Replacing(name).c_str(),
                                    static_cast<std::int32_t>(m_groupType), ids.Out()) != 0 ||
        !ids || ids->size() == 0)
      return kNotInSet;
    return GetSubPartFromID(ids->item(0));
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

// Answering kExplicitMembers makes the set explicit unless a derived class overrides it.
// kTakesGroupType uses the cached m_groupType and gives 0 for an explicit set whatever the
// argument, even -1.
std::int64_t CStandardGroupSet::GetProperty(SetProperty kind, std::int64_t argument) {
  switch (kind) {
    case SetProperty::kTakesGroupType:
      return m_groupType != kExplicitMembers && argument == m_groupType ? 1 : 0;
    case SetProperty::kSortedByName:
      return 1;
    case SetProperty::kGroupType:
      return kExplicitMembers;
    default:
      return kind <= SetProperty::kGroupType ? 0 : kNotInSet;
  }
}

std::int64_t CStandardGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                                   std::int64_t extra) {
  switch (kind) {
    case RowProperty::kAcceptsReferences:
      return CGroupSetController::IsGroupRow(subPart) ? 1 : 0;
    case RowProperty::kMayMoveToTrash:
      return subPart == kHeading || CGroupSetController::IsGroupRow(subPart) ? 1 : 0;
    case RowProperty::kHeight:
      return -10;
    case RowProperty::kSmallIcon:
      return kGroupIcon;
    case RowProperty::kLargeIcon:
      return kGroupIconLarge;
    case RowProperty::kReferenceCount:
      if (subPart == kEndOfSet) return -1;
      if (subPart == kWhole) return GetCount();
      return _compute_count(subPart);
    case RowProperty::kGroupType:
      return m_groupType;
    case RowProperty::kIdText: {
      // extra carries the address of the caller's std::string; the id is written there, and the
      // return value just reports success.
      auto* out = Controller::Wire::Pointer<std::string>(extra);
      if (!out) return kNotInSet;
      std::string id;
      const bool found = subPart == kHeading ? GetSetId(id) : get_group_id(subPart, id);
      if (!found) return kNotInSet;
      *out = id;
      return kWritten;
    }
    default:
      return kind < RowProperty::kHeight ? 0 : kNotInSet;
  }
}

// A single row that cannot be fetched counts 0, while the heading gives -1 when no record list can
// be created. For the heading, groups holding {1, 2} and {2, 3} unite to three records, not four.
std::int64_t CStandardGroupSet::_compute_count(std::int64_t subPart) {
  if (subPart != kHeading) {
    // A group holds each record once: its own count, without copying its records.
    Ovalith::CBasePtr<HVServices::IGroup> group;
    return get_group(subPart, group.Out()) ? group->GetCount() : 0;
  }
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (!_get_empty_reclist(all.Out())) return -1;
  // The heading counts each record of its groups once.
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (get_group(static_cast<std::int64_t>(i), group.Out())) (void)all->Union(group.get());
  }
  return all->GetCount();
}

void CStandardGroupSet::send_group_redraw_part(std::int64_t subPart) {
  Controller::ParameterVector params{GetPartCode(), 0, 1, subPart};
  (void)Message(Controller::WindowMsg::kRedrawPart, &params, false);
}

std::int64_t CStandardGroupSet::AddGroup(const std::string& groupId) {
  return adding_set_item(groupId, m_members);
}

bool CStandardGroupSet::AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                      bool redraw) {
  if (!records) return false;
  if (subPart >= 0) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (!get_group(subPart, group.Out()) || group->Union(records) != 0) return false;
    if (redraw) send_group_redraw_part(subPart);
    return true;
  }
  if (subPart != kHeading) return false;
  // The heading adds the records to each group in turn and stops at the first that fails; groups
  // before it keep what they received.
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (!get_group(static_cast<std::int64_t>(i), group.Out()) || group->Union(records) != 0)
      return false;
    if (redraw) send_group_redraw_part(static_cast<std::int64_t>(i));
  }
  return true;
}

// With allGroups the row number is ignored; otherwise it must not be negative. Row 2 gives first 2
// and last 3, and the size test in the loop stops a row past the end. A group that fails is passed
// over without a redraw and the result stays true.
bool CStandardGroupSet::RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                      bool allGroups, bool redraw) {
  if (!records || (subPart < 0 && !allGroups)) return false;
  const std::size_t first = allGroups ? 0 : static_cast<std::size_t>(subPart);
  const std::size_t last = allGroups ? m_members.size() : first + 1;
  for (std::size_t i = first; i < last && i < m_members.size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (get_group(static_cast<std::int64_t>(i), group.Out()) && group->RemoveList(records) == 0 &&
        redraw)
      send_group_redraw_part(static_cast<std::int64_t>(i));
  }
  return true;
}

bool CStandardGroupSet::ClearRecords(std::int64_t subPart) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  return subPart >= 0 && get_group(subPart, group.Out()) && group->RemoveAll() == 0;
}

// Null records just empties the group. The old contents go before the new ones are added, so
// records must not be the list GetRecords gave for the same row: that is the group itself.
bool CStandardGroupSet::ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (subPart < 0 || !get_group(subPart, group.Out()) || group->RemoveAll() != 0) return false;
  return !records || group->Union(records) == 0;
}

// Hands out the live group as its record list, not a copy, with a reference added for the caller.
bool CStandardGroupSet::GetRecords(std::int64_t subPart, HVServices::IRecordList** records) {
  *records = nullptr;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (!get_group(subPart, group.Out())) return false;
  *records = group.get();
  (*records)->AddRef();
  return true;
}

// Builds a separate list, so changing it leaves the groups alone. is_set_record_friendly lets a
// derived set keep a row out, and a group that cannot be fetched is passed over.
bool CStandardGroupSet::GetSetRecords(HVServices::IRecordList** records) {
  *records = nullptr;
  Ovalith::CBasePtr<HVServices::IRecordList> out;
  if (!_get_empty_reclist(out.Out())) return false;
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (is_set_record_friendly(static_cast<std::int64_t>(i)) &&
        get_group(static_cast<std::int64_t>(i), group.Out()))
      (void)out->Union(group.get());
  }
  *records = out.get();
  (*records)->AddRef();
  return true;
}

// Drops the row without deleting the group from the store. This suits an explicit list alone,
// since a set of one type would get the group back on the next RefreshSet. testOnly gives the same
// answer and changes nothing.
bool CStandardGroupSet::ForgetGroup(std::int64_t subPart, bool testOnly) {
  if (GetProperty(SetProperty::kGroupType, 0) != kExplicitMembers) return false;
  if (subPart < 0 || subPart >= static_cast<std::int64_t>(m_members.size())) return false;
  if (!testOnly) m_members.erase(m_members.begin() + subPart);
  return true;
}

bool CStandardGroupSet::RemoveGroup(std::int64_t subPart, bool testOnly) {
  if (subPart < 0 || subPart >= static_cast<std::int64_t>(m_members.size())) return false;
  if (testOnly) return true;
  // The member list follows the engine's deleted notice.
  return m_groups &&
         m_groups->DeleteGroup(m_members[static_cast<std::size_t>(subPart)].c_str()) == 0;
}

bool CStandardGroupSet::RenameGroup(std::int64_t subPart, const std::wstring& name) {
  try {
    // Asked through the virtual method, so a derived set decides which rows may be renamed.
    if (GetSubPartProperty(subPart, RowProperty::kRenamable, 0) == 0) return false;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    return get_group(subPart, group.Out()) &&
           group->SetName(pf::wideToUtf8Replacing(name).c_str()) == 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CStandardGroupSet::_remove_member(const std::string& id) {
  for (auto it = m_members.begin(); it != m_members.end(); ++it) {
    if (*it == id) {
      m_members.erase(it);
      return true;
    }
  }
  return false;
}

// GetSubPartFromID can return the heading or kNotInSet, which the range test filters out. The row
// is erased before the message goes out, so params carries the old row number. The id pointer
// refers to a local string, so a receiver must not keep it.
void CStandardGroupSet::OnGroupDeleted(const char* groupId, bool) {
  if (!groupId) return;
  const std::int64_t subPart = GetSubPartFromID(groupId);
  if (subPart < 0 || subPart >= static_cast<std::int64_t>(m_members.size())) return;
  m_members.erase(m_members.begin() + subPart);
  if (m_reportDeletions) {
    std::string id = groupId;
    Controller::ParameterVector params{GetPartCode(), subPart, Controller::Wire::Word(&id)};
    (void)Message(Controller::WindowMsg::kGroupDeletedFromSet, &params, false);
  }
}

bool CStandardGroupSet::send_request_database(HVServices::IDatabase** database) {
  *database = nullptr;
  Controller::ParameterVector params;
  if (Message(Controller::BusMsg::kGetUserDatabase, &params, false) <= 0) return false;
  Ovalith::CBasePtr<HVServices::IDatabase> db = Controller::GetUserDatabaseMsg::Take(params);
  if (!db) return false;
  *database = db.Detach();
  return true;
}

// Called from Initialize and again when the library opens, since the database may not be available
// the first time. A failed request leaves both guards unset and allows another try; after success
// they keep the set from registering twice.
void CStandardGroupSet::register_for_notifications() {
  if (m_registered || m_database) return;
  if (!send_request_database(m_database.Out()) || !m_database) return;
  m_registered = true;
  Common::CDatabaseNotificationHelper::RegisterClient(m_database.get(), this);
}

bool CStandardGroupSet::send_get_database_property(std::int32_t property, std::string& value) {
  try {
    Controller::ParameterVector params =
        Controller::GetDatabasePropertyMsg{property, &value}.Pack();
    return Message(Controller::BusMsg::kGetDatabaseProperty, &params, false) > 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CStandardGroupSet::send_set_database_property(std::int32_t property,
                                                   const std::string& value) {
  try {
    Controller::ParameterVector params =
        Controller::SetDatabasePropertyMsg{property, &value}.Pack();
    return Message(Controller::BusMsg::kSetDatabaseProperty, &params, false) > 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

std::int64_t CStandardGroupSet::AcceptMessage(std::int64_t code, Controller::ParameterVector*) {
  if (code == Controller::BusMsg::kLibraryOpened) register_for_notifications();
  return 0;
}

void CStandardGroupSet::begin_context_menu(std::int64_t,
                                           std::vector<Controller::dynamic_menu_item>&) {}

void CStandardGroupSet::next_context_menu(std::int64_t, std::int64_t command,
                                          std::vector<Controller::dynamic_menu_item>& items) {
  items.push_back({command, std::wstring()});
}

void CStandardGroupSet::end_context_menu(std::int64_t,
                                         std::vector<Controller::dynamic_menu_item>&) {}

// Builds the menu through the three hooks, so a derived set can add, change or drop entries at
// each step. One command is offered for any row, the longer list for group rows in the order
// given.
bool CStandardGroupSet::GetDynamicMenu(std::int64_t subPart,
                                       std::vector<Controller::dynamic_menu_item>& items) {
  try {
    begin_context_menu(subPart, items);
    next_context_menu(subPart, 561, items);
    if (CGroupSetController::IsGroupRow(subPart))
      for (std::int64_t command : {564, 566, 1, 567, 1, 586, 587})
        next_context_menu(subPart, command, items);
    end_context_menu(subPart, items);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// A row that is neither a group nor the heading gives empty text and still returns true.
bool CStandardGroupSet::GetStatusMessage(std::int64_t subPart, std::wstring& text) {
  text.clear();
  if (!CGroupSetController::IsGroupRow(subPart) && subPart != kHeading) return true;
  try {
    CGroupController* controller = Controller();
    std::wstring strings[5];
    for (int i = 0; i < 5; ++i)
      if (controller) (void)controller->LoadString(22 + i, strings[i]);
    const std::int64_t shown = Message(Controller::WindowMsg::kShownReferenceCount, nullptr, false);
    // Stays a question mark when the group cannot be fetched, where _compute_count would give 0.
    std::wstring count = L"?";
    if (subPart == kHeading) {
      count = std::to_wstring(_compute_count(kHeading));
    } else {
      Ovalith::CBasePtr<HVServices::IGroup> group;
      if (get_group(subPart, group.Out())) count = std::to_wstring(group->GetCount());
    }
    const std::int64_t library =
        Message(Controller::WindowMsg::kLibraryReferenceCount, nullptr, false);
    // With 5 shown, 12 in the group and 300 in the library, a group row reads strings[0] 5
    // strings[1] 12 strings[2]strings[4] 300). The heading puts strings[3] in before strings[4];
    // no space is added around it, so the loaded texts must bring their own.
    text = strings[0] + L" " + std::to_wstring(shown) + L" " + strings[1] + L" " + count + L" " +
           strings[2];
    if (subPart == kHeading) text += strings[3];
    text += strings[4] + L" " + std::to_wstring(library) + L")";
    return true;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}
