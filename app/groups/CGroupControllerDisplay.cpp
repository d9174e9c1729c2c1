// What the group controller tells the window and the pane: showing, selecting and
// revealing groups, redraws and resizes, and the refreshes, the filter and the flush that
// keep the pane's rows in step with the sets.
#include <algorithm>

#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/IMissingLinksGroup.h"
#include "app/groups/CAutoGroupSet.h"
#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSavedGroupSet.h"
#include "app/groups/GroupPaneMessages.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace BusMsg = Controller::BusMsg;
namespace Wire = Controller::Wire;

namespace {

// Both ends of the range belong to it.
bool isUserPartOfDisplay(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

// The refresh function the window asks for every inactive tab.
thread_local CGroupController* t_refreshing = nullptr;
// Points at the caller's filter and is valid only while send_groups_refresh_inactive_tabs runs. A
// null pointer or an empty function lets every id through.
thread_local const std::function<bool(const std::string&)>* t_filter = nullptr;

// The window receives this as a bare function pointer, which cannot carry an object, so controller
// and filter come from the thread-local variables. It therefore works only on the same thread and
// during the message. False means that no label was supplied for the tab.
bool refreshTab(const std::string& id, std::wstring& label) {
  CGroupController* controller = t_refreshing;
  if (!controller || (t_filter && *t_filter && !(*t_filter)(id))) return false;
  std::int64_t part = 0, subPart = 0;
  if (!controller->_id_to_part_codes(id, part, subPart) ||
      subPart == CGroupSetController::kNotInSet)
    return false;
  CGroupSetController* set = controller->SetOf(part);
  return set && set->GetLabel(subPart, label);
}

}  // namespace

// ---- questions to the pane

std::int64_t CGroupController::selected_row() {
  // Callers treat -1 as no selection. The row belongs to the pane's present numbering and goes
  // stale once rows are added, removed or folded.
  return Message(WindowMsg::kSelectedGroupRow, nullptr, false);
}

// The window writes the id through the address packed into the message, so the result is to be
// read only when true is returned.
bool CGroupController::get_displayed_group(std::string& id) {
  Controller::GetDisplayedGroupMsg msg{&id};
  ParameterVector params = msg.Pack();
  return Message(msg.kCode, &params, false) != 0;
}

// Compares part codes, not rows. A selection that cannot be converted, such as none at all,
// matches nothing.
bool CGroupController::is_selected_group(std::int64_t part, std::int64_t subPart) {
  std::int64_t p = 0, s = 0;
  return RowToPartCodes(selected_row(), p, s) && p == part && s == subPart;
}

// The displayed group is the one whose references are listed, which can differ from the selected
// row while a change is under way.
bool CGroupController::is_displayed_group(std::int64_t part, std::int64_t subPart) {
  std::int64_t p = 0, s = 0;
  return get_displayed_group(p, s) && p == part && s == subPart;
}

std::int64_t CGroupController::send_get_name(std::wstring& name) {
  ParameterVector params{Wire::Word(&name)};
  return Message(WindowMsg::kGetEditedGroupName, &params, false);
}

// ---- showing, selecting, revealing

void CGroupController::send_display_group(std::int64_t part, std::int64_t subPart,
                                          const DisplayGroupParams& params) {
  // A missing set or a failed GetRecords ends the call without a message, so the window keeps what
  // it was showing.
  try {
    CGroupSetController* set = SetOf(part);
    Ovalith::CBasePtr<HVServices::IRecordList> records;
    if (!set || !set->GetRecords(subPart, records.Out())) return;
    // Works on a copy of the parameters: the caller's modes are kept, while records, id and title
    // are filled in from the set.
    DisplayGroupParams filled = params;
    // The window gets its own copy: its list must not change with the group.
    filled.records = nullptr;
    if (records) (void)records->Copy(filled.records.Out());
    (void)set->GetSubPartProperty(subPart, RowProperty::kIdText, Wire::Word(&filled.groupID));
    (void)set->GetLabel(subPart, filled.title);
    // A selection passed in by the caller does not reach the window; selectionMode alone still
    // does.
    filled.selection = nullptr;
    // The online search part is tested first, so its mode wins over the trash mode.
    if (part == Controller::GroupSetPart::kOnlineSearch)
      filled.displayMode = 2;
    else if (is_trash(part, subPart))
      filled.displayMode = 1;
    ParameterVector v{Wire::Word(&filled)};
    (void)Message(WindowMsg::kDisplayGroup, &v, false);
  } catch (...) {
    Common::LogCaught();
  }
}

// Uses the same window message as a single group, but with the records, id and label of the whole
// set. For the online search part the mode is 3 where a single group has 2.
void CGroupController::send_display_groupset(std::int64_t part, const DisplayGroupParams& params) {
  try {
    CGroupSetController* set = SetOf(part);
    Ovalith::CBasePtr<HVServices::IRecordList> records;
    if (!set || !set->GetSetRecords(records.Out())) return;
    DisplayGroupParams filled = params;
    filled.records = nullptr;
    if (records) (void)records->Copy(filled.records.Out());
    (void)set->GetSetId(filled.groupID);
    (void)set->GetLabel(CGroupSetController::kHeading, filled.title);
    filled.selection = nullptr;
    if (part == Controller::GroupSetPart::kOnlineSearch) filled.displayMode = 3;
    ParameterVector v{Wire::Word(&filled)};
    (void)Message(WindowMsg::kDisplayGroup, &v, false);
  } catch (...) {
    Common::LogCaught();
  }
}

// A heading goes straight to the set version. A group is displayed only if its row could be made
// visible, so the list cannot show a group that the pane hides.
std::int64_t CGroupController::display_group(std::int64_t part, std::int64_t subPart,
                                             const DisplayGroupParams& params) {
  if (subPart == CGroupSetController::kHeading)
    send_display_groupset(part, params);
  else if (reveal_one_group(part, subPart))
    send_display_group(part, subPart, params);
  return 0;
}

// Repeats the display of whatever is shown now, with new parameters; nothing happens if no group
// is displayed.
std::int64_t CGroupController::send_display_current_group(const DisplayGroupParams& params) {
  std::int64_t part = 0, subPart = 0;
  if (get_displayed_group(part, subPart)) (void)display_group(part, subPart, params);
  return 0;
}

// The user's sets sit beneath the root set and have no visible rows while it is collapsed.
void CGroupController::_expand_user_groups() {
  CGroupSetWrangler::_groupset* root = m_wrangler._get_set(kRootSet);
  if (root && root->collapsed) (void)set_collapsed(kRootSet, false);
}

// Opens from the outside in: first the root set for a user part, then the set itself, which is
// opened only once its heading can be seen. A heading needs just the first step. The answer is
// tested afresh at the end, because opening does not guarantee a visible row.
bool CGroupController::reveal_one_group(std::int64_t part, std::int64_t subPart) {
  if (isUserPartOfDisplay(part)) _expand_user_groups();
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (subPart != CGroupSetController::kHeading && record && record->collapsed &&
      is_part_visible(part, CGroupSetController::kHeading))
    (void)set_collapsed(part, false);
  return is_part_visible(part, subPart);
}

// A group that cannot be revealed is not made active. With notify set, the bus hears of the change
// as if the user had clicked; callers that send that notice themselves pass false.
void CGroupController::send_change_active_group(std::int64_t part, std::int64_t subPart,
                                                bool notify) {
  if (subPart != CGroupSetController::kHeading && !reveal_one_group(part, subPart)) return;
  ParameterVector v{part, subPart};
  (void)Message(WindowMsg::kChangeActiveGroup, &v, false);
  if (notify) (void)send_notification_click(BusMsg::kClickHappened, part, subPart, 0);
}

// Revealing comes first because opening a set shifts the rows that the comparison below relies on.
// A group already selected is not activated again, but it is still displayed on request.
void CGroupController::show_one_group(std::int64_t part, std::int64_t subPart, bool display,
                                      bool notify) {
  if (!reveal_one_group(part, subPart)) return;
  if (selected_row() != PartCodesToRow(part, subPart))
    send_change_active_group(part, subPart, notify);
  if (display) (void)display_group(part, subPart, DisplayGroupParams());
}

// Nothing is expanded here, so a set under a collapsed parent stays hidden.
void CGroupController::show_groupset(std::int64_t part, bool display, bool notify) {
  if (selected_row() != PartCodesToRow(part, CGroupSetController::kHeading))
    send_change_active_group(part, CGroupSetController::kHeading, notify);
  if (display) send_display_groupset(part, DisplayGroupParams());
}

// With test set the call only answers whether the click would be accepted and changes nothing. The
// set, and then the bus listeners, can each refuse.
bool CGroupController::Click(std::int64_t part, std::int64_t subPart, bool test) {
  try {
    if (part == kBanner && m_groups) {
      // The banner reverses the name order of the sets that sort by name.
      if (!test) {
        // The order must be flipped before the refresh, so that the sets are rebuilt with the new
        // direction.
        m_sort_ascending = !m_sort_ascending;
        const std::vector<std::int64_t> sets = m_set_list;
        for (std::int64_t code : sets)
          if (CGroupSetController* sorted = SetOf(code);
              sorted &&
              sorted->GetProperty(CGroupSetController::SetProperty::kSortedByName, 0) != 0)
            (void)_refresh_group_list(code);
      }
      return true;
    }
    CGroupSetController* set = part >= 4 ? SetOf(part) : nullptr;
    if (!set) return false;
    // The disclosure control folds or unfolds the set without selecting it or sending click
    // notices.
    if (subPart == CGroupSetController::kDisclosure) {
      if (!is_part_visible(part, CGroupSetController::kHeading)) return false;
      if (test) return true;
      CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
      _toggle_set_expansion(part, !record || !record->collapsed);
      return true;
    }
    // The end row is never clickable. The set is asked in test mode first, so no notice goes out
    // for a click it would turn down.
    if (subPart == CGroupSetController::kEndOfSet || !set->Click(subPart, 0, true)) return false;
    if (test) return send_notification_click(BusMsg::kPendingClick, part, subPart, 0);
    (void)send_notification_click(BusMsg::kClickWillChangeGroup, part, subPart, 0);
    (void)set->Click(subPart, 0, false);
    // The false keeps send_change_active_group from sending kClickHappened, which follows below
    // once the group has been displayed. With true, listeners would hear it twice, the first time
    // too early.
    if (selected_row() != PartCodesToRow(part, subPart))
      send_change_active_group(part, subPart, false);
    // A group shown by a click starts at its first reference.
    (void)display_group(part, subPart, DisplayGroupParams());
    (void)send_notification_click(BusMsg::kClickHappened, part, subPart, 0);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// ---- notices to the window

void CGroupController::redraw_one_group(std::int64_t part, std::int64_t subPart) {
  send_redraw_part(part, false, false, {subPart});
}

// Three message shapes: part and 1 for the whole set; part, 0, a number and that many rows for a
// list; part, 0, -1, first and last for a range. Row 5 of part 7 alone goes out as 7, 0, 1, 5. A
// set with a hidden heading sends nothing.
void CGroupController::send_redraw_part(std::int64_t part, bool whole, bool range,
                                        const std::vector<std::int64_t>& subParts) {
  try {
    if (!is_part_visible(part, CGroupSetController::kHeading)) return;
    ParameterVector v{part, whole ? 1 : 0};
    if (!whole) {
      // The -1 takes the place of the row count and tells the receiver that two bounds follow.
      v.push_back(range ? -1 : static_cast<std::int64_t>(subParts.size()));
      v.insert(v.end(), subParts.begin(), subParts.end());
    }
    (void)Message(WindowMsg::kRedrawPart, &v, false);
  } catch (...) {
    Common::LogCaught();
  }
}

// Only addresses travel in the message, so both strings must outlive the call.
void CGroupController::send_group_renamed(const std::string& id, const std::wstring& name) {
  GroupRenamedParams renamed{&id, &name};
  ParameterVector v{Wire::Word(&renamed)};
  (void)Message(WindowMsg::kGroupRenamed, &v, false);
}

// Called after the deletion. It tells the window which group takes over in tabs that still show
// the deleted one, giving the new id and title.
void CGroupController::send_group_deleted(std::int64_t part, std::int64_t subPart,
                                          const std::string& deletedId) {
  try {
    CGroupSetController* set = SetOf(part);
    if (!set) return;
    std::int64_t next = subPart;
    // If subPart is now the end row, the group above takes over. Of three groups, deleting row 2
    // leaves a count of 3, and 3 - 1 equals 2, so row 1 is the replacement. A deleted middle group
    // is replaced by the one that moved up.
    if (set->GetCount() - 1 == subPart ||
        set->GetSubPartProperty(subPart, RowProperty::kReferenceCount, 0) == -1)
      next = subPart - 1;
    GroupDeletedParams deleted;
    deleted.deletedID = deletedId.c_str();
    (void)set->GetLabel(next, deleted.replacementTitle);
    // A heading has no group id, so the id of the set itself is used; _delete_set comes this way.
    if (next == CGroupSetController::kHeading)
      (void)set->GetSetId(deleted.replacementID);
    else
      (void)set->GetSubPartProperty(next, RowProperty::kIdText, Wire::Word(&deleted.replacementID));
    ParameterVector v{Wire::Word(&deleted)};
    (void)Message(WindowMsg::kGroupDeleted, &v, false);
  } catch (...) {
    Common::LogCaught();
  }
}

// Lends this controller and the filter to refreshTab while the message runs. An empty filter
// refreshes without restriction.
void CGroupController::send_groups_refresh_inactive_tabs(
    const std::function<bool(const std::string&)>& filter) {
  try {
    // The earlier values are kept and put back, so a refresh started from within another one hands
    // the outer one its own controller and filter again.
    CGroupController* before = t_refreshing;
    const auto* beforeFilter = t_filter;
    t_refreshing = this;
    t_filter = &filter;
    using Refresh = bool (*)(const std::string&, std::wstring&);
    Refresh function = &refreshTab;
    ParameterVector v{static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(function))};
    (void)Message(WindowMsg::kRefreshInactiveTabs, &v, false);
    t_refreshing = before;
    t_filter = beforeFilter;
  } catch (...) {
    Common::LogCaught();
  }
}

// Both positions and the count are in rows of the named part's message, passed on unchanged.
void CGroupController::send_move_rows(std::int64_t part, std::int64_t oldRow, std::int64_t newRow,
                                      std::int64_t count) {
  ParameterVector v{part, oldRow, newRow, count};
  (void)Message(WindowMsg::kMoveGroupRows, &v, false);
}

bool CGroupController::send_library_can_paste_clipboard() {
  return Message(WindowMsg::kCanPasteClipboard, nullptr, false) != 0;
}

bool CGroupController::send_library_paste_clipboard() {
  return Message(WindowMsg::kPasteClipboard, nullptr, false) != 0;
}

// The answer means something for kPendingClick only: there a nonzero reply from a listener is an
// objection and gives false. Other codes give true whatever the reply.
bool CGroupController::send_notification_click(std::int64_t code, std::int64_t part,
                                               std::int64_t subPart, std::int64_t kind) {
  try {
    ParameterVector v{part, subPart, kind};
    const std::int64_t answered = Message(code, &v, false);
    return code != BusMsg::kPendingClick || answered == 0;
  } catch (...) {
    Common::LogCaught();
    // A notice that fails does not block the click.
    return true;
  }
}

std::int64_t CGroupController::send_do_menu_item(std::int64_t menuId) {
  ParameterVector v{menuId};
  return Message(BusMsg::kDoMenuItem, &v, false);
}

void CGroupController::send_venuefit(HVServices::IRecordList* records) {
  ParameterVector v{Wire::Word(records)};
  (void)Message(BusMsg::kDoVenuefit, &v, false);
}

bool CGroupController::send_share_group(const std::string& id, const std::wstring& label) {
  ParameterVector v{Wire::Word(&id), Wire::Word(&label)};
  return Message(BusMsg::kDoShareGroup, &v, false) != 0;
}

void CGroupController::send_resolve_conflicts(HVServices::IRecordList* records, bool flag) {
  ParameterVector v{Wire::Word(records), flag ? 1 : 0};
  (void)Message(BusMsg::kResolveConflicts, &v, false);
}

// The id travels as a plain character pointer here, while send_share_group sends the address of
// the string object. The receiver has to unpack each in its own way.
bool CGroupController::send_get_group_guid(const std::string& id, std::string& guid) {
  ParameterVector v{Wire::Word(id.c_str()), Wire::Word(&guid)};
  return Message(BusMsg::kGetGroupGuid, &v, false) != 0;
}

// If the text cannot be loaded, nothing is shown.
void CGroupController::display_error(std::int64_t stringId) {
  std::wstring text;
  std::int32_t result = 0;
  if (LoadString(stringId, text)) (void)DisplayError(text, result, 0);
}

void CGroupController::display_message(std::int64_t stringId) {
  std::wstring text;
  std::int32_t result = 0;
  if (LoadString(stringId, text)) (void)DisplayMessage(text, result, 0);
}

// The row count is worked out at this moment, so sets, folding and filter state must be final
// before the call.
void CGroupController::dispatchReload() {
  ParameterVector v{get_row_count()};
  (void)Message(WindowMsg::kReloadGroups, &v, false);
}

// ---- refresh, filter, flush

std::int16_t CGroupController::_flush_set(CGroupSetController* set, std::int64_t subPart) {
  std::string id;
  if (set) (void)set->GetSubPartProperty(subPart, RowProperty::kIdText, Wire::Word(&id));
  // The store's answer is narrowed to 16 bits. Without a group store the fixed code 23008 is
  // returned.
  return m_groups ? static_cast<std::int16_t>(m_groups->StoreGroup(id.c_str())) : 23008;
}

// Refreshes one set and measures the effect: delta is the change in visible rows and the return
// value is the row where id stands now, or -1. The caller must pass on both, as no message is sent
// from here.
std::int64_t CGroupController::refresh_one_list(std::int64_t part, const std::string& id,
                                                std::int32_t& delta) {
  delta = 0;
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set) return -1;
  // With a filter on, the pane shows only the rows in the mask, so those are counted in place of
  // the whole set.
  CFilteredGroupSet* filtered = part >= kRootSet && m_filter_active ? filteredSet(part) : nullptr;
  auto count = [&] { return filtered ? filtered->GetMaskCount(true) : record->set->GetCount(); };
  // Counted before RefreshSet, since the old size is gone afterwards; -1 notes that the set was
  // hidden. Hidden sets are still refreshed but report no row and no change.
  const std::int64_t before = is_part_visible(part, CGroupSetController::kHeading) ? count() : -1;
  record->set->RefreshSet();
  if (before < 0) return -1;
  const std::int64_t row =
      id.empty()
          ? -1
          : static_cast<std::int32_t>(PartCodesToRow(part, record->set->GetSubPartFromID(id)));
  // A collapsed set shows no group rows, so its growth does not move the pane. An open one going
  // from 6 to 8 gives 2.
  delta = record->collapsed ? 0 : static_cast<std::int32_t>(count() - before);
  return row;
}

// Refreshes one visible set and keeps the selection on the same group. A set without a start row
// is left alone.
std::int64_t CGroupController::_refresh_group_list(std::int64_t part) {
  const std::int32_t start = get_groupset_start_row(part);
  if (start < 0) return 0;
  const auto sel = static_cast<std::int32_t>(selected_row());
  std::int64_t selPart = -2, selSub = -2;
  const bool converted = RowToPartCodes(sel, selPart, selSub);
  if (!converted) selPart = selSub = -2;
  std::string id;
  bool below = false;
  if (converted && selPart == part) {
    // The id is remembered because the refresh may reorder the groups and give the old part codes
    // to another one.
    if (CGroupSetController* set = SetOf(part))
      (void)set->GetSubPartProperty(selSub, RowProperty::kIdText, Wire::Word(&id));
  } else {
    // The selection lies in another set; it moves only if it stands below this one.
    below = start < sel;
  }
  std::int32_t delta = 0;
  const std::int64_t row = refresh_one_list(part, id, delta);
  // An unchanged number of rows can still hide a new order or new names, so the set is redrawn in
  // place.
  if (delta != 0)
    send_part_size_changed(part, delta, -1);
  else
    _redraw_set(part);
  // A group found again is followed to its new row. A selection further down shifts by the
  // difference: row 12 with a delta of 2 becomes 14. If the selected group has vanished, the first
  // row of the automatic set is shown.
  if (row != -1)
    send_reorient_selected_row(row, false);
  else if (below && delta != 0)
    send_reorient_selected_row(sel + delta, false);
  else if (selPart == part)
    show_one_group(kAutoSet, 0, true, true);
  return 0;
}

// Redraws from the heading to the last group that can be seen. The last row stays -1 for a
// collapsed set or one without visible groups.
void CGroupController::_redraw_set(std::int64_t part) {
  if (!is_part_visible(part, CGroupSetController::kHeading)) return;
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  std::int64_t last = -1;
  if (record && record->set && !record->collapsed) {
    CFilteredGroupSet* filtered = part >= kRootSet && m_filter_active ? filteredSet(part) : nullptr;
    if (filtered) {
      std::set<std::int64_t> mask;
      // The mask is ordered, so its last element is the lowest visible row.
      if (filtered->GetMask(mask, true) && !mask.empty()) last = *mask.rbegin();
    } else if (record->set->GetCount() >= 2) {
      // The end row is left out: a count of 5 has its last group at 3.
      last = record->set->GetCount() - 2;
    }
  }
  send_redraw_part(part, false, true, {CGroupSetController::kHeading, last});
}

// Remembers the displayed group by id, refreshes the sets, reloads the pane and then selects and
// displays the group again. Only the set that holds it receives the id, so only that set can
// report a row.
void CGroupController::refresh_all() {
  try {
    std::int64_t shownPart = -1, shownSub = 0;
    std::string shownId;
    if (get_displayed_group(shownPart, shownSub))
      if (CGroupSetController* set = SetOf(shownPart))
        (void)set->GetSubPartProperty(shownSub, RowProperty::kIdText, Wire::Word(&shownId));
    std::int64_t remembered = -1;
    for (std::int64_t part : std::vector<std::int64_t>(m_set_list)) {
      std::int32_t delta = 0;
      const std::int64_t row =
          refresh_one_list(part, part == shownPart ? shownId : std::string(), delta);
      if (row != -1) remembered = row;
    }
    // The window needs the new row count before it is told which row to select.
    dispatchReload();
    if (remembered != -1) {
      send_reorient_selected_row(remembered, true);
      std::int64_t part = 0, subPart = 0;
      if (RowToPartCodes(remembered, part, subPart)) {
        DisplayGroupParams params;
        // The user did not change groups, so the selected references and a running search are
        // kept.
        params.selectionMode = DisplayGroupParams::kKeepSelection;
        params.repeatSearch = true;
        (void)display_group(part, subPart, params);
      }
    }
  } catch (...) {
    Common::LogCaught();
  }
  send_groups_refresh_inactive_tabs({});
}

// Takes the same layout that send_redraw_part produces. First the displayed group is shown again
// if the message touches it, then the pane's rows are refreshed or redrawn.
std::int64_t CGroupController::_handle_refresh_parts(ParameterVector* params) {
  try {
    if (!params || params->size() < 2) return 0;
    const ParameterVector& v = *params;
    std::int64_t part = 0, subPart = 0;
    if (get_displayed_group(part, subPart) && v[0] == part) {
      bool touched = v[1] != 0;
      if (!touched && v.size() >= 3) {
        // Range form: elements 3 and 4 are the bounds, both included. With bounds 2 and 5, a
        // displayed row 4 is touched.
        if (v[2] == -1) {
          touched = v.size() >= 5 && v[3] <= subPart && subPart <= v[4];
        } else {
          // The sender the bus appended is the last element.
          for (std::size_t i = 3; i + 1 < v.size() && !touched; ++i)
            touched = v[i] == subPart ||
                      (v[i] == CGroupSetController::kLastGroup && is_trash(part, subPart));
        }
      }
      if (touched) {
        DisplayGroupParams display;
        display.selectionMode = DisplayGroupParams::kKeepSelection;
        display.repeatSearch = true;
        (void)display_group(part, subPart, display);
      }
    }
    // A change to a whole known set rereads its groups. Other messages are passed to the window,
    // without the sender at the end.
    if (v[1] != 0 && m_wrangler.IsValidSetCode(v[0])) {
      (void)_refresh_group_list(v[0]);
    } else {
      ParameterVector redraw(v.begin(), v.end() - 1);
      (void)Message(WindowMsg::kRedrawPart, &redraw, false);
    }
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

// Adds or removes a single row in the current mask, so that it can be shown or hidden without
// running the filter again. False if no filter is on.
bool CGroupController::force_filter_state(std::int64_t part, std::int64_t subPart, bool add) {
  CFilteredGroupSet* filtered = m_filter_active ? filteredSet(part) : nullptr;
  if (!filtered) return false;
  return add ? filtered->AddToMask(subPart) : filtered->RemoveFromMask(subPart);
}

// An empty text turns the filter off and a null pointer is ignored. The masks are finished first,
// then the state is stored, and only then is the pane reloaded, because its row count depends on
// both.
std::int64_t CGroupController::_handle_filter_event(const std::wstring* text) {
  if (!text) return 0;
  const bool active = !text->empty();
  bool userMatched = false;
  for (std::int64_t part : m_set_list) {
    // The automatic set is never filtered, so its rows stay visible.
    if (part <= kAutoSet) continue;
    CFilteredGroupSet* filtered = filteredSet(part);
    if (!filtered) continue;
    if (active) {
      filtered->ComputeMask(*text);
      if (isUserPartOfDisplay(part) && filtered->GetMaskCount(true) > 0) userMatched = true;
    } else {
      filtered->ComputeMask(L"");
      (void)filtered->RemoveFromMask(CGroupSetController::kHeading);
    }
  }
  // The user's sets hang beneath the root heading. If one of them has a match, that heading must
  // be in the mask too, or the match would have no visible parent.
  if (userMatched)
    if (CFilteredGroupSet* root = filteredSet(kRootSet))
      (void)root->AddToMask(CGroupSetController::kHeading);
  m_filter = *text;
  m_filter_active = active;
  dispatchReload();
  std::string id;
  ParameterVector v{Wire::Word(&id)};
  std::int64_t part = 0, subPart = 0;
  // Rows have been renumbered by the filter, so the displayed group is looked up again by id. If
  // it cannot be found, -1 leaves the pane without a selected row.
  if (Message(WindowMsg::kDisplayedGroupId, &v, false) != 0 && _id_to_part_codes(id, part, subPart))
    send_reorient_selected_row(PartCodesToRow(part, subPart), true);
  else
    send_reorient_selected_row(-1, true);
  return 0;
}

// ---- posted automatic groups (imports, file types)

std::int64_t CGroupController::_post_autogroup(ParameterVector* params) {
  auto request = Controller::PostAutoGroupMsg::Unpack(params);
  if (!request) return -3;
  return post_autogroup(*request->name, request->records, request->icon, request->iconLarge,
                        nullptr);
}

std::int64_t CGroupController::_post_autogroup_iconrule(ParameterVector* params) {
  auto request = Controller::PostAutoGroupIconRuleMsg::Unpack(params);
  if (!request || !request->name || !request->extension) return -3;
  // Uses the same two icons that post_autogroup falls back on; the extension is stored with the
  // group as its file type.
  return post_autogroup(*request->name, request->records, 1105, 1106, request->extension);
}

std::int64_t CGroupController::_post_smartgroup(ParameterVector* params) {
  auto request = Controller::PostSmartGroupMsg::Unpack(params);
  if (!request || !request->spec) return -2;
  return post_smartgroup_to_set(nullptr, request->name, request->rename, *request->spec,
                                request->records, true);
}

// Returns the row whose records were replaced, -2 if no group has that name, or -3 if the lookup
// or the replacement failed. Only -2 makes post_autogroup create a group, so a failure does not
// lead to a duplicate.
std::int64_t CGroupController::_find_and_fix_autogroup(const std::wstring& name,
                                                       HVServices::IRecordList* records) {
  CAutoGroupSet* automatic = AutoSet();
  if (!automatic) return -2;
  const std::int64_t subPart = automatic->GetSubPartFromName(name);
  if (subPart < 0) return subPart == CGroupSetController::kNotInSet ? -2 : -3;
  return automatic->ReplaceRecords(subPart, records) ? subPart : -3;
}

// Icon numbers are kept as decimal text, 1105 as the string "1105".
void CGroupController::_attach_icons(HVServices::IGroup* group, std::int64_t small,
                                     std::int64_t large) {
  if (!group) return;
  (void)group->SetProperty("ICON", std::to_string(small).c_str());
  (void)group->SetProperty("ICON_LARGE", std::to_string(large).c_str());
}

void CGroupController::_set_rule_callback(HVServices::IGroup* group, std::int64_t small) {
  if (small == IMissingLinksGroup::kIconID)
    (void)IMissingLinksGroup::SetRuleCallback(m_database.get(), group, small);
}

// Reuses a group of the same name if there is one and otherwise creates and posts a new one. The
// result is a row, or a negative code on failure.
std::int64_t CGroupController::post_autogroup(const std::wstring& name,
                                              HVServices::IRecordList* records, std::int64_t small,
                                              std::int64_t large, const char* fileType) {
  try {
    const bool ours = is_reclist_from_active_db(records);
    std::int64_t answer = _find_and_fix_autogroup(name, records);
    if (answer == -2) {
      Ovalith::CBasePtr<HVServices::IGroup> group;
      answer = _create_group_to_post(GroupType::kRule, &name, records, group);
      // Here -1 is the good answer: the group exists but has no row yet. The properties are set
      // before it is posted, so the set receives it complete.
      if (answer == -1) {
        if (fileType && *fileType) (void)group->SetProperty("ICON_FILETYPE", fileType);
        // The defaults apply to the icons only; the rule callback below still gets the number as
        // it was passed in.
        _attach_icons(group.get(), small == -1 ? 1105 : small, large == -1 ? 1106 : large);
        _set_rule_callback(group.get(), small);
        if (CAutoGroupSet* automatic = AutoSet())
          answer = _post_new_group(automatic, group.get(), false, true);
      }
    } else if (ours && answer >= 0) {
      show_one_group(kAutoSet, answer, true, true);
    }
    // The posted records may be new to the library: All References counts them.
    redraw_one_group(kAutoSet, 0);
    return answer;
  } catch (...) {
    Common::LogCaught();
    return -3;
  }
}

// Returns the row the group had, -2 if there is no such group, or -3 if the lookup or the removal
// failed.
std::int64_t CGroupController::autogroup_delete(const std::wstring& name) {
  try {
    CAutoGroupSet* automatic = AutoSet();
    if (!automatic) return -2;
    const std::int64_t subPart = automatic->GetSubPartFromName(name);
    if (subPart < 0) return subPart == CGroupSetController::kFailed ? -3 : -2;
    // The row leaves when the engine reports the deletion.
    return automatic->RemoveGroup(subPart, false) ? subPart : -3;
  } catch (...) {
    Common::LogCaught();
    return -3;
  }
}
