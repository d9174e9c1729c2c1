// The group controller's requests: the table of codes, the relay, the row properties, the
// id lookups and the group-set requests of scripting and sync.
#include <algorithm>
#include <optional>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideStringImp.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/groups/CAutoGroupSet.h"
#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CProfileGroupSet.h"
#include "app/groups/CRuleBasedSet.h"
#include "app/groups/CSavedGroupSet.h"
#include "app/groups/GroupPaneMessages.h"
#include "app/groups/GroupTypes.h"
#include "app/groups/IGroupSettingsImp.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace BusMsg = Controller::BusMsg;
namespace Wire = Controller::Wire;

namespace {

// The range is inclusive at both ends and is tested on the code alone. A true answer does not say
// that such a set exists, so a lookup through SetOf is still needed before the set is used.
bool isUserPart(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

// Answers null both for a missing vector and for one too short to hold word i, so callers need
// only one null test. Nothing here checks that the word really points to a T; sender and receiver
// agree on that through the message code.
template <class T>
T* pointerAt(const ParameterVector* v, std::size_t i) {
  return v && v->size() > i ? Wire::Pointer<T>((*v)[i]) : nullptr;
}

// The broadcast codes the controller answers.
constexpr std::int64_t kListened[] = {
    BusMsg::kPendingClick,
    BusMsg::kShouldCloseLibrary,
    BusMsg::kRecordsTrashed,
    BusMsg::kRecordsAdded,
    BusMsg::kLibraryOpened,
    BusMsg::kLibraryClosing,
    BusMsg::kDoMenuItem,
    BusMsg::kDisplayedGroup,
    BusMsg::kRefreshParts,
    BusMsg::kPostGroup,
    BusMsg::kPostAutoGroup,
    BusMsg::kPostSmartGroup,
    BusMsg::kPostAutoGroupIconRule,
    BusMsg::kDeleteAutoGroup,
    BusMsg::kGroupPanelSortOrder,
    BusMsg::kSyncStatusOfGroups,
    BusMsg::kSyncFinished,
    BusMsg::kGroupSetName,
    BusMsg::kGroupSetMembers,
    BusMsg::kRenameGroupSet,
    BusMsg::kAddGroupSetMember,
    BusMsg::kRemoveGroupSetMember,
    BusMsg::kClearGroupSet,
    BusMsg::kGroupSetRecords,
    BusMsg::kCreateGroupSet,
    BusMsg::kRemoveGroupSet,
    BusMsg::kGroupSetCount,
    BusMsg::kGroupSetIdExists,
    BusMsg::kGroupSetQuickList,
    BusMsg::kIsReadOnlyActive,
    BusMsg::kRecordsAddedToUserGroup,
    BusMsg::kGroupRecords,
    BusMsg::kAddToGroupById,
    BusMsg::kGroupClick,
    BusMsg::kClickPart,
    BusMsg::kSelectGroupById,
    BusMsg::kIsGroupId,
    BusMsg::kGetGlobalGroupId,
    BusMsg::kGetLocalGroupId,
    BusMsg::kGroupLabel,
    BusMsg::kGroupPartCodes,
    BusMsg::kDropRecords,
    BusMsg::kPostToAutoGroups,
    BusMsg::kIsConflictGroupActive,
};

}  // namespace

// Subscribes to the codes of kListened one by one. A new case in _accept_bus_message needs its
// code in that table too, or this loop never asks for it.
void CGroupController::listen() {
  for (std::int64_t code : kListened)
    (void)Listen(code);
}

// Null means either that the wrangler has no record for the part or that the record holds no set;
// callers treat both alike. The pointer is borrowed from the record, so look it up again after a
// call that may change the sets.
CGroupSetController* CGroupController::SetOf(std::int64_t part) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  return record ? record->set : nullptr;
}

// The cast gives null when the set is absent or is of another class, so each use has to test the
// result.
CAutoGroupSet* CGroupController::AutoSet() {
  return dynamic_cast<CAutoGroupSet*>(SetOf(kAutoSet));
}

bool CGroupController::GetSettings(std::int64_t part, std::int64_t subPart,
                                   Controller::ISettings** settings) {
  // The out pointer is cleared before anything can fail, so a false answer leaves the caller with
  // null and not with an old value.
  if (!settings) return false;
  *settings = nullptr;
  auto* made = Controller::PrivateToControllerImplementations::IGroupSettingsImp::CreateInstance(
      part, subPart, this);
  if (!made) return false;
  // This reference goes to the caller along with the pointer.
  made->AddRef();
  *settings = made;
  return true;
}

bool CGroupController::MessageFilter(std::int64_t code, ParameterVector* params, bool defer,
                                     std::int64_t& result) {
  // A redraw of rows of a collapsed set redraws its heading only.
  if (code == WindowMsg::kRedrawPart && params && params->size() >= 4 && (*params)[1] == 0) {
    // The vector is edited in place, so the base class filter works on the changed words. A
    // request with fewer than four words, or whose second word is not zero, passes through
    // unchanged, as does one for an expanded set.
    CGroupSetWrangler::_groupset* record = m_wrangler._get_set((*params)[0]);
    if (record && record->collapsed) {
      (*params)[2] = 1;
      (*params)[3] = CGroupSetController::kHeading;
    }
  }
  return Controller::CGeneralController::MessageFilter(code, params, defer, result);
}

std::int64_t CGroupController::_forward_message(ParameterVector* params) {
  // The relayed code and the defer flag come last.
  if (!params || params->size() < 2) return 0;
  // Both words are taken off, so the handler sees its own parameters only: {part, subPart, 0,
  // code} becomes {part, subPart} with defer off. The vector stays shortened on return, and words
  // a handler appends follow directly after the inner parameters.
  const std::int64_t code = params->back();
  params->pop_back();
  const bool defer = params->back() != 0;
  params->pop_back();
  try {
    // Requests of the two group ranges go straight to AcceptMessage. A relay inside a relay is
    // answered with 0, as it would otherwise come back here and strip two more words from the same
    // vector.
    if ((code >= WindowMsg::kFirstGroupRequest && code <= WindowMsg::kLastGroupRequest) ||
        (code >= WindowMsg::kFirstMoreGroupRequest && code <= WindowMsg::kLastMoreGroupRequest))
      return code == WindowMsg::kRelay ? 0 : AcceptMessage(code, params);
    // Pane codes keep the caller's defer flag, while broadcast codes below are sent with defer off
    // whatever the flag said. A code outside all these ranges ends in 0.
    if (code >= WindowMsg::kFirstGroupsPaneCode && code <= WindowMsg::kLastGroupsPaneCode)
      return Message(code, params, defer);
    if (code >= Controller::kFirstBroadcastCode) return Message(code, params, false);
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

std::int64_t CGroupController::_handle_flush(ParameterVector*) {
  _flush_sets();
  return 0;
}

std::int64_t CGroupController::_forward_message_to_sets(std::int64_t code,
                                                        ParameterVector* params) {
  try {
    // A copy of the list: a set's answer may change it.
    const std::vector<std::int64_t> parts = m_set_list;
    // The sets are asked in list order and the first nonzero answer ends the walk. A set that
    // handles a shared notice but wants the later sets to receive it as well must therefore return
    // 0.
    for (std::int64_t part : parts) {
      // The set is looked up afresh on each turn, because an earlier set's answer may have removed
      // this one since the list was copied.
      CGroupSetController* set = SetOf(part);
      if (!set) continue;
      const std::int64_t answer = set->AcceptMessage(code, params);
      if (answer != 0) return answer;
    }
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

// ---- row properties

std::int64_t CGroupController::_reveal_property(std::int64_t part, std::int64_t subPart,
                                                RowProperty kind) {
  // Codes from 4 up belong to sets; lower ones get no record, so setAnswer gives -3 for them. An
  // unknown set code answers 0 for kinds ordered before kHeight and -3 from kHeight on, which
  // makes the order of the RowProperty values matter.
  if (part >= 4 && !m_wrangler.IsValidSetCode(part)) return kind < RowProperty::kHeight ? 0 : -3;
  CGroupSetWrangler::_groupset* record = part >= 4 ? m_wrangler._get_set(part) : nullptr;
  CGroupSetController* set = record ? record->set : nullptr;
  auto setAnswer = [&] { return set ? set->GetSubPartProperty(subPart, kind, 0) : -3; };
  const bool heading = subPart == CGroupSetController::kHeading;
  switch (kind) {
    case RowProperty::kBold:
      return heading && !isUserPart(part) ? 1 : 0;
    case RowProperty::kCollapsed:
      return record && record->collapsed ? 1 : 0;
    case RowProperty::kVisible:
      return is_part_visible(part, subPart) ? 1 : 0;
    case RowProperty::kHierarchical:
      return heading && part != kProfileSet && part != kAutoSet ? 1 : 0;
    case RowProperty::kHeight:
      if (part == kPane) return -7;
      // The end row is decided here without asking the set: height 5 after the profile set and 0
      // after the others.
      if (subPart == CGroupSetController::kEndOfSet) return part == kProfileSet ? 5 : 0;
      return setAnswer();
    case RowProperty::kWidth:
      return -8;
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon:
    case RowProperty::kGroupType:
      return setAnswer();
    case RowProperty::kIndent:
      // Two steps add up. A group in a user set gets 1 + 1 = 2, the heading of a user set 0 + 1 =
      // 1, a group in another set 1, and a row of the profile or automatic set 0.
      return (!heading && part != kProfileSet && part != kAutoSet ? 1 : 0) +
             (isUserPart(part) ? 1 : 0);
    case RowProperty::kReferenceCount: {
      if (part == kPane && subPart == kElement) return get_row_count();
      if (heading) {
        // An expanded heading answers -1, since its groups give their own counts below it. A
        // collapsed one answers for the set: 12 stays 12, but 0 turns into -1. Rows other than
        // headings keep a plain 0.
        if (!record || !record->collapsed) return -1;
        const std::int64_t count = setAnswer();
        return count == 0 ? -1 : count;
      }
      return setAnswer();
    }
    case RowProperty::kSetGroupCount:
      return get_groupset_groups_count(part);
    case RowProperty::kRenameTarget:
      return m_renaming_by_double_click ? 1 : 0;
    default:
      return -2;
  }
}

std::int64_t CGroupController::_reveal_property_string(std::int64_t part, std::int64_t subPart,
                                                       RowProperty kind, ParameterVector* params) {
  // Text exists only for rows of sets, so the pane and other codes below 4 answer -3, as does an
  // unknown set. The parameters grow by one word only when kWritten is returned.
  if (part >= 4 && !m_wrangler.IsValidSetCode(part)) return -3;
  CGroupSetController* set = part >= 4 ? SetOf(part) : nullptr;
  if (!set) return -3;
  std::wstring text;
  // The set writes through an address passed as a plain word, so the string type has to match the
  // kind: kIdText fills a std::string, the other kinds a std::wstring. Mixing them up would make
  // the set write to an object of the wrong type.
  if (kind == RowProperty::kIdText) {
    std::string narrow;
    const std::int64_t answer = set->GetSubPartProperty(subPart, kind, Wire::Word(&narrow));
    if (answer != CGroupSetController::kWritten) return answer;
    text = Common::WideText(narrow);
  } else {
    const std::int64_t answer = set->GetSubPartProperty(subPart, kind, Wire::Word(&text));
    // An answer other than kWritten is handed on as it is, and the text is not used.
    if (answer != CGroupSetController::kWritten) return answer;
  }
  HVServices::IWideStringImp* object = HVServices::IWideStringImp::CreateInstance(text.c_str());
  if (!object) return -3;
  object->AddRef();  // the receiver's
  params->push_back(Wire::Word(object));
  return CGroupSetController::kWritten;
}

bool CGroupController::_find_label(ParameterVector* params) {
  // Takes exactly two words, the part and a pointer to the name. On success the vector becomes
  // {part, name, subPart, row}; on failure it is left as it came. A vector already filled by an
  // earlier call has four words and is turned away.
  if (!params || params->size() != 2 || (*params)[1] == 0) return false;
  CGroupSetController* set = SetOf((*params)[0]);
  if (!set) return false;
  const std::int64_t subPart = set->GetSubPartFromName(*Wire::Pointer<std::wstring>((*params)[1]));
  if (subPart == CGroupSetController::kNotInSet || subPart == CGroupSetController::kFailed)
    return false;
  // A name can be known to its set and still have no row in the pane. That counts as not found,
  // and nothing is appended.
  const std::int64_t row = PartCodesToRow((*params)[0], subPart);
  if (row < 0) return false;
  params->push_back(subPart);
  params->push_back(row);
  return params->size() == 4;
}

std::int64_t CGroupController::_handle_conversion_message(ParameterVector* params) {
  if (!params || params->size() < 2) return -1;
  // The first word picks the direction. {0, part, subPart} returns the row itself; {1, row}
  // appends the part and subPart and returns 0. Both directions report failure as -1, so in the
  // first a negative answer is never a row.
  if ((*params)[0] == 0) {
    if (params->size() < 3) return -1;
    return static_cast<std::int32_t>(PartCodesToRow((*params)[1], (*params)[2]));
  }
  std::int64_t part = 0, subPart = 0;
  if (!RowToPartCodes((*params)[1], part, subPart)) return -1;
  params->push_back(part);
  params->push_back(subPart);
  return 0;
}

void CGroupController::hide_set(std::int64_t part, bool hide) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  // Visibility is read before the hidden flag changes, because the decision below depends on the
  // state being left.
  const bool visible = is_part_visible(part, CGroupSetController::kHeading);
  // The pane is told only when its rows really change. Hiding a set that is not visible sends
  // nothing, and neither does showing one that is not hidden or one whose groups the active filter
  // masks out entirely.
  const bool tell =
      (hide && visible) || (!hide && !visible && (!record || record->hidden) &&
                            !(m_filter_active && part >= kRootSet && filteredSet(part) &&
                              filteredSet(part)->IsMaskEmpty(true)));
  if (tell && record && record->set) {
    // The change is counted in rows and signed: with GetCount() at 6, hiding sends -7 and showing
    // sends 7. The message goes out before the flag is set, so the row in it is worked out from
    // the old layout.
    const std::int64_t rows = record->set->GetCount() + 1;
    const std::int64_t row = PartCodesToRow(part, CGroupSetController::kHeading);
    Controller::PartSizeChangedMsg msg{part, hide ? -rows : rows, row};
    ParameterVector v = msg.Pack();
    (void)Message(msg.kCode, &v, false);
  }
  if (record) record->hidden = hide;
}

bool CGroupController::_notify_groupset_of_pending_click(std::int64_t part, std::int64_t subPart,
                                                         std::int64_t kind, std::int64_t sender) {
  CGroupSetController* set = SetOf(part);
  if (sender == 0 || !set) return false;
  // The set's answer is turned round: true here means that Click returned false. A missing set or
  // a zero sender gives false without asking.
  return !set->Click(subPart, kind, true);
}

bool CGroupController::_return_selected_group(ParameterVector* params) {
  std::int64_t part = 0, subPart = 0;
  if (!params || !get_displayed_group(part, subPart)) return false;
  params->push_back(part);
  // The Trash is reported as kLastGroup and not by its own index, so receivers can recognise it
  // without knowing how many automatic groups there are.
  params->push_back(is_trash(part, subPart) ? CGroupSetController::kLastGroup : subPart);
  params->push_back(Wire::Word(this));
  return true;
}

std::int64_t CGroupController::_update_current_record_list(HVServices::IRecordList* records) {
  Ovalith::CBasePtr<HVServices::IRecordList> held(records);
  std::int64_t part = 0, subPart = 0;
  // With no group on display there is nowhere to file the records, and the call ends without a
  // redraw.
  if (!held || !get_displayed_group(part, subPart)) return 0;
  (void)add_to_group(part, subPart, held.get(), true);
  // All References counts the library, also while it is the group shown.
  redraw_one_group(kAutoSet, 0);
  return 0;
}

std::int64_t CGroupController::_handle_set_sync_status(bool synchronised) {
  if (auto* profile = dynamic_cast<CProfileGroupSet*>(SetOf(kProfileSet)))
    profile->update_sync_status(synchronised);
  return 0;
}

bool CGroupController::is_read_only_active() {
  std::int64_t part = 0, subPart = 0;
  // With no group on display the answer is false. The three parts named below are read-only as a
  // whole, while in the automatic set it depends on the single group, and only its conflict groups
  // count.
  if (!get_displayed_group(part, subPart)) return false;
  if (part == Controller::GroupSetPart::kOnlineSearch ||
      part == Controller::GroupSetPart::kFindFullText ||
      part == Controller::GroupSetPart::kSharedGroups)
    return true;
  if (part == kAutoSet)
    if (CAutoGroupSet* automatic = AutoSet()) return automatic->is_conflict_group(subPart);
  return false;
}

bool CGroupController::_handle_for_group_id(ParameterVector* params) {
  const auto* id = pointerAt<const std::string>(params, 0);
  if (!id) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  bool found = false;
  // The id is tried as that of a whole set first and only then as that of a group, so a set wins
  // if both should match.
  if (CGroupSetController* set = m_wrangler.SetById(*id)) {
    found = set->GetSetRecords(list.Out()) && list;
  } else {
    for (std::int64_t part : m_set_list) {
      CGroupSetController* each = SetOf(part);
      if (!each) continue;
      // The row found by the set's own lookup is passed on even when it is kNotInSet, so the walk
      // depends on GetRecords refusing such a row and moves on to the next set when it does.
      if (each->GetRecords(each->GetSubPartFromID(*id), list.Out())) {
        // A group that answers without a list still counts as found: a zero word is appended and
        // the result is true. An unknown id appends nothing and returns false, so the receiver can
        // tell the two apart.
        if (!list) {
          params->push_back(0);
          return true;
        }
        found = true;
        break;
      }
    }
  }
  if (!found) return false;
  // Detach hands the reference over to the receiver, so it is not released when the local pointer
  // goes out of scope.
  params->push_back(Wire::Word(list.Detach()));
  return true;
}

bool CGroupController::add_to_group(std::int64_t part, std::int64_t subPart,
                                    HVServices::IRecordList* records, bool redraw) {
  CGroupSetController* set = SetOf(part);
  if (!set || !records) return false;
  // The return value is this answer alone. What follows only brings stored state and the display
  // into line with it and does not alter the result.
  const bool added = set->AcceptRecords(subPart, records, redraw);
  if (added) {
    (void)_flush_set(set, subPart);
    // The list shown follows: references sent to the Trash leave it, and the Unfiled group
    // loses what was filed.
    std::int64_t shownPart = 0, shownSub = 0;
    // One of three refreshes runs. A heading on display reloads the whole set, a move to the Trash
    // or a shown Unfiled group reloads that group, and in other cases the rules of the Unfiled
    // group run without reloading the list.
    if (get_displayed_group(shownPart, shownSub)) {
      DisplayGroupParams display;
      display.selectionMode = DisplayGroupParams::kKeepSelection;
      if (shownSub == CGroupSetController::kHeading)
        send_display_groupset(shownPart, display);
      else if (is_trash(part, subPart) || is_unfiled_group(shownPart, shownSub))
        send_display_group(shownPart, shownSub, display);
      else
        _trigger_unfiled();
    }
  }
  // Reached also when the set refused the records; only a missing set or list returns earlier.
  send_groups_refresh_inactive_tabs({});
  return added;
}

// Expects {id, list, redraw flag}. True means that the id was resolved and the records were
// offered, not that the group took them, since the answer of add_to_group is dropped.
bool CGroupController::_handle_request_add_to_group(ParameterVector* params) {
  if (!params || params->size() < 3) return false;
  const char* id = Wire::Pointer<const char>((*params)[0]);
  Ovalith::CBasePtr<HVServices::IRecordList> list(
      Wire::Pointer<HVServices::IRecordList>((*params)[1]));
  std::int64_t part = 0, subPart = 0;
  if (!id || !list || !_id_to_part_codes(id, part, subPart)) return false;
  (void)add_to_group(part, subPart, list.get(), (*params)[2] != 0);
  return true;
}

std::int64_t CGroupController::_handle_group_click(const char* id) {
  std::int64_t part = 0, subPart = 0;
  if (!id || !_id_to_part_codes(id, part, subPart) || subPart == CGroupSetController::kNotInSet)
    return 0;
  // The id of a set clicks its heading, because _id_to_part_codes accepts headings as well as
  // groups.
  return Click(part, subPart, false) ? 1 : 0;
}

bool CGroupController::_handle_select_group_by_id(const SelectGroupByIDParams* params) {
  std::int64_t part = 0, subPart = 0;
  if (!params || !_id_to_part_codes(params->groupID, part, subPart) ||
      subPart == CGroupSetController::kNotInSet)
    return false;
  DisplayGroupParams display;
  display.selectionMode = DisplayGroupParams::kKeepSelection;
  // True when the filter is what keeps the row out of view: the set is one that can be filtered
  // and its own hidden flag is off. A set hidden through hide_set does not count and goes on to
  // the switch below.
  const bool filteredOut = m_filter_active && part >= kRootSet && !is_part_visible(part, subPart) &&
                           m_wrangler._get_set(part) && !m_wrangler._get_set(part)->hidden;
  if (filteredOut) {
    // There is no row to select while the filter is on, so the selection is taken off the pane and
    // the records are shown directly. The filter stays as it is. In kMakeActive mode only the
    // selection changes, and the answer is still true.
    send_reorient_selected_row(-1, true);
    if (params->mode == SelectGroupByIDParams::kShow ||
        params->mode == SelectGroupByIDParams::kRevealAndClick) {
      if (subPart == CGroupSetController::kHeading)
        send_display_groupset(part, display);
      else
        send_display_group(part, subPart, display);
    }
    return true;
  }
  switch (params->mode) {
    case SelectGroupByIDParams::kRevealAndClick:
      // The group is revealed before it is clicked, and if that fails the click is left out and
      // the request answers false.
      if (!reveal_one_group(part, subPart)) return false;
      (void)Click(part, subPart, false);
      break;
    case SelectGroupByIDParams::kShow:
      show_one_group(part, subPart, true, true);
      break;
    case SelectGroupByIDParams::kMakeActive:
      send_change_active_group(part, subPart, false);
      break;
    default:
      break;
  }
  return true;
}

std::int64_t CGroupController::_handle_drop_records(
    std::int64_t part, std::int64_t subPart, Controller::IClipSource* source, bool query,
    Ovalith::CBasePtr<HVServices::IRecordList>* dropped) {
  CGroupSetController* set = SetOf(part);
  // A group that does not accept references is refused before the drag data is read. Throughout, 0
  // means refused, 4 means a query was accepted or references of this library were added, and 1
  // means copies came in from another library.
  if (!set || !source || set->GetSubPartProperty(subPart, RowProperty::kAcceptsReferences, 0) == 0)
    return 0;
  ParameterVector drag;
  if (!source->Get(Controller::ClipKind::kDragSource, &drag)) return 0;
  const ParameterVector dragWords = drag;
  bool same = false;
  try {
    // The bus is asked whether the drag started in this library. If that question throws, the drag
    // counts as foreign and takes the copying path further down.
    ParameterVector asked = Controller::CompareSourceMsg{&dragWords}.Pack();
    same = Message(Controller::CompareSourceMsg::kCode, &asked, false) != 0;
  } catch (...) {
    Common::LogCaught();
    same = false;
  }
  const bool allReferences = part == kAutoSet && subPart == 0;
  if (same) {
    // References of this library are added to the group, never copied into the library
    // again: not onto All References, a heading, the Trash or the group they come from.
    std::int64_t shownPart = -3, shownSub = -3;
    if (allReferences || subPart == CGroupSetController::kHeading || is_trash(part, subPart) ||
        (get_displayed_group(shownPart, shownSub) && shownPart == part && shownSub == subPart))
      return 0;
    LibraryDragSource from;
    ParameterVector asked = Controller::BusDragSourceInfoMsg{&dragWords, &from}.Pack();
    // An unanswered request or an empty list is refused before the query returns, so a query does
    // not promise a drop that would then do nothing.
    if (Message(Controller::BusDragSourceInfoMsg::kCode, &asked, false) == 0 || !from.records ||
        from.records->GetCount() == 0)
      return 0;
    // A query stops here, after the checks and before anything is changed.
    if (query) return 4;
    if (!add_to_group(part, subPart, from.records.get(), true)) return 0;
    if (dropped) *dropped = from.records;
    // add_to_group runs the Unfiled rules in only one of its branches, so they are run here for
    // whatever is on display.
    _trigger_unfiled();
    redraw_one_group(kAutoSet, 0);
    return 4;
  }
  // References dragged between libraries: a copy is made here (4).
  if (query) return 4;
  Controller::ExternalTransferRecordsMsg transfer;
  transfer.source = source;
  // For a drop on All References the transfer alone does the work: the copies go to no further
  // group and the dropped output stays untouched.
  transfer.addToShown = allReferences;
  ParameterVector asked = transfer.Pack();
  if (Message(transfer.kCode, &asked, false) <= 0) return 0;
  Ovalith::CBasePtr<HVServices::IRecordList> copies =
      Controller::ExternalTransferRecordsMsg::Take(asked, 2);
  if (!copies) return 0;
  if (!allReferences) {
    // The set is called directly and not through add_to_group, so this path does no flush and no
    // reload of the list on display.
    if (!set->AcceptRecords(subPart, copies.get(), true)) return 0;
    if (dropped) *dropped = copies;
  }
  return 1;
}

bool CGroupController::_handle_drop_records_to_selected_group(
    Controller::IClipSource* source, bool query, std::int64_t* answer,
    Ovalith::CBasePtr<HVServices::IRecordList>* dropped) {
  std::int64_t part = 0, subPart = 0;
  // The return value only says whether a group is on display. The outcome of the drop goes to
  // *answer, which stays as the caller set it when the source lacks either clip kind or the group
  // takes no references.
  if (!get_displayed_group(part, subPart)) return false;
  CGroupSetController* set = SetOf(part);
  if (!set || !source || !source->IsAvailable(Controller::ClipKind::kDragSource) ||
      !source->IsAvailable(Controller::ClipKind::kDragSourceQuery))
    return true;
  // A null answer pointer skips the drop altogether, not just the report of it.
  if (set->GetSubPartProperty(subPart, RowProperty::kAcceptsReferences, 0) != 0 && answer)
    *answer = _handle_drop_records(part, subPart, source, query, dropped);
  return true;
}

// ---- ids and supporting questions

bool CGroupController::_id_to_part_codes(const std::string& id, std::int64_t& part,
                                         std::int64_t& subPart) {
  // Sets are searched in list order and the first match wins. The outputs are written while
  // searching, so after a false return they hold the values of the last set tried and must not be
  // used.
  for (std::int64_t code : m_set_list) {
    CGroupSetController* set = SetOf(code);
    if (!set) continue;
    part = code;
    subPart = set->GetSubPartFromID(id);
    // A heading or a real group row ends the search. Other results, such as kNotInSet, move on to
    // the next set.
    if (subPart == CGroupSetController::kHeading || CGroupSetController::IsGroupRow(subPart))
      return true;
  }
  return false;
}

bool CGroupController::is_trash(std::int64_t part, std::int64_t subPart) {
  // The automatic set is looked up only for its own part code; rows of other sets give false at
  // once.
  CAutoGroupSet* automatic = part == kAutoSet ? AutoSet() : nullptr;
  return automatic && automatic->is_trash(subPart);
}

bool CGroupController::is_unfiled_group(std::int64_t part, std::int64_t subPart) {
  CAutoGroupSet* automatic = part == kAutoSet ? AutoSet() : nullptr;
  return automatic && automatic->is_unfiled_group(subPart);
}

void CGroupController::_trigger_unfiled() {
  // The rules are given kNotInSet, which is no row of the set, in place of a group's index.
  if (CAutoGroupSet* automatic = AutoSet())
    automatic->trigger_rules(CGroupSetController::kNotInSet);
}

void CGroupController::commit_pending_edit() {
  std::int64_t part = 0, subPart = 0;
  // The edit belongs to the selected row, so a selection that maps to no part leaves nothing to
  // commit. Going through AcceptMessage means that a failure in the rename is logged there and
  // does not reach the caller.
  if (!RowToPartCodes(selected_row(), part, subPart)) return;
  ParameterVector params{part, subPart};
  (void)AcceptMessage(WindowMsg::kCommitRename, &params);
}

void CGroupController::get_groups(Ovalith::CBasePtr<HVServices::IGroups>& groups) {
  // The assignment is skipped when the caller already holds the same object.
  if (groups.get() != m_groups.get()) groups = m_groups;
}

bool CGroupController::get_alternate_database(Ovalith::CBasePtr<HVServices::IDatabase>&) {
  return false;
}

bool CGroupController::get_database_from_recordlist(
    HVServices::IRecordList* records, Ovalith::CBasePtr<HVServices::IDatabase>& database) {
  if (!records) return false;
  Ovalith::CBasePtr<HVServices::IString> key;
  // The database is found through the key of the first record and is taken to stand for the list;
  // later records are not looked at. The output is set only after both calls have answered 0 with
  // an object, so a failure leaves it unchanged.
  if (records->GetRecordKey(0, key.Out()) != 0 || !key) return false;
  Ovalith::CBasePtr<HVServices::IDatabase> found;
  if (records->GetRecordDatabase(key->c_str(), found.Out()) != 0 || !found) return false;
  database = found;
  return true;
}

std::int32_t CGroupController::get_groupset_groups_count(std::int64_t part) {
  CGroupSetController* set = SetOf(part);
  // An unknown set and one whose heading is not visible both count as 0, whatever groups they
  // hold.
  if (!set || !is_part_visible(part, CGroupSetController::kHeading)) return 0;
  // Under an active filter only the groups that pass are counted. The heading is part of both
  // totals, hence the minus one: a set with GetCount() at 5 has 4 groups, and with a mask count of
  // 3 it shows 2.
  if (part >= kRootSet && m_filter_active)
    if (CFilteredGroupSet* filtered = filteredSet(part))
      return static_cast<std::int32_t>(filtered->GetMaskCount(true) - 1);
  return static_cast<std::int32_t>(set->GetCount() - 1);
}

// ---- the table of codes

std::int64_t CGroupController::AcceptMessage(std::int64_t code, ParameterVector* params) {
  try {
    // The window table is asked first and says "not mine" with an empty optional, because 0 is a
    // valid answer there. Only then is the bus table tried. A failure in either is logged and
    // looks like a plain 0 to the sender.
    if (std::optional<std::int64_t> answer = _accept_window_message(code, params)) return *answer;
    return _accept_bus_message(code, params);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// The messages of the window and its panes; none for a code they do not have.
std::optional<std::int64_t> CGroupController::_accept_window_message(std::int64_t code,
                                                                     ParameterVector* params) {
  // at() dereferences params without testing it, so has(n) or a null test must come first in each
  // case. has() covers the null vector as well as the short one.
  auto at = [params](std::size_t i) { return Wire::At(*params, i); };
  auto has = [params](std::size_t n) { return params && params->size() >= n; };
  switch (code) {
    case WindowMsg::kRelay:
      return _forward_message(params);
    case WindowMsg::kCommitRename:
      return has(2) ? _commit_rename(at(0), at(1)) : 0;
    case WindowMsg::kFlushGroupSets:
      return _handle_flush(params);
    case WindowMsg::kRootSetState: {
      CGroupSetWrangler::_groupset* root = m_wrangler._get_set(kRootSet);
      // 1 stands for collapsed; 2 is the answer for an expanded root set and also when there is
      // none.
      return root && root->collapsed ? 1 : 2;
    }
    case WindowMsg::kRefreshGroupList:
      return has(1) ? _refresh_group_list(at(0)) : 0;
    case WindowMsg::kGroupRowCount:
      return get_row_count();
    case WindowMsg::kFindRowByName:
      return _find_label(params) ? 1 : 0;
    case WindowMsg::kGroupRowProperty: {
      if (!params) return -3;
      if (!has(3)) return 0;
      const auto kind = static_cast<RowProperty>(at(2));
      // Kinds from kFirstText on yield text, which cannot fit in the return value and is appended
      // as an object. The kinds before it are numbers and are returned directly.
      if (kind >= RowProperty::kFirstText)
        return _reveal_property_string(at(0), at(1), kind, params);
      return _reveal_property(at(0), at(1), kind);
    }
    case WindowMsg::kRefreshAllGroups:
      refresh_all();
      return 0;
    case WindowMsg::kGroupDeletedFromSet: {
      if (!has(3)) return 0;
      const auto* id = Wire::Pointer<const std::string>(at(2));
      return _handle_group_deleted(at(0), at(1), id ? *id : std::string());
    }
    case WindowMsg::kSetGroupsEditable:
      if (!has(1)) return 0;
      // A rename in progress is committed while the old editable state still holds; the flag
      // changes only afterwards.
      commit_pending_edit();
      m_editable = at(0) != 0;
      return 0;
    case WindowMsg::kDisplayCurrentGroup: {
      DisplayGroupParams display;
      display.selectionMode = DisplayGroupParams::kKeepSelection;
      return send_display_current_group(display);
    }
    case WindowMsg::kGroupFilterChanged:
      return has(1) ? _handle_filter_event(Wire::Pointer<const std::wstring>(at(0))) : 0;
    case WindowMsg::kPartConversion:
      return _handle_conversion_message(params);
    case WindowMsg::kGroupNameOrder:
    // This bus code is answered by the window table, which works because that table is asked
    // first. Ascending order is 0 and descending is 1.
    case BusMsg::kGroupPanelSortOrder:
      return m_sort_ascending ? 0 : 1;
    case WindowMsg::kHideGroupSet:
      if (params && params->size() == 2) hide_set(at(0), at(1) != 0);
      return 0;
    case WindowMsg::kGroupDependencyManager:
      if (!params) return 0;
      // A bare pointer without an added reference: the controller keeps ownership, and the
      // receiver must not release it.
      params->push_back(Wire::Word(m_dependency_manager.get()));
      return 1;
    case WindowMsg::kUnfiledGroupId: {
      auto* out = pointerAt<std::string>(params, 0);
      CAutoGroupSet* automatic = AutoSet();
      if (!out || !automatic) return 0;
      *out = automatic->UnfiledId();
      return 1;
    }
    default:
      return std::nullopt;
  }
}

// The messages of the controller bus: the sets' shared notices, group-set and group-id
// requests, clicks and drops.
std::int64_t CGroupController::_accept_bus_message(std::int64_t code, ParameterVector* params) {
  auto at = [params](std::size_t i) { return Wire::At(*params, i); };
  auto has = [params](std::size_t n) { return params && params->size() >= n; };
  switch (code) {
    case BusMsg::kPendingClick:
      return has(4) && _notify_groupset_of_pending_click(at(0), at(1), at(2), at(3)) ? 1 : 0;
    case BusMsg::kShouldCloseLibrary:
    case BusMsg::kLibraryOpened:
    case BusMsg::kLibraryClosing:
    case BusMsg::kRecordsAddedToUserGroup:
    case BusMsg::kPostToAutoGroups:
    case BusMsg::kIsConflictGroupActive:
      // These notices concern the sets alone, and the sender gets the first nonzero answer among
      // them.
      return _forward_message_to_sets(code, params);
    case BusMsg::kRecordsTrashed: {
      // The references left the library's groups for the Trash: every set lets go of them.
      if (!has(2) || at(0) == 0) return 0;
      (void)_handle_records_trashed(params);
      // Runs after the sets have let go of the references, so the Unfiled rules work on the groups
      // as they now stand.
      _trigger_unfiled();
      // All References counts the library, which has just lost them to the Trash.
      if (at(1) != 0)
        send_redraw_part(kAutoSet, false, false, {0, CGroupSetController::kLastGroup});
      return 0;
    }
    case BusMsg::kRecordsAdded:
      return has(1) ? _update_current_record_list(Wire::Pointer<HVServices::IRecordList>(at(0)))
                    : 0;
    case BusMsg::kDoMenuItem: {
      if (!has(1)) return 0;
      std::wstring title;
      std::int64_t kind = 0;
      if (!IsMenuEnabled(at(0), false, title, kind)) return 0;
      // The inner catch keeps the answer at 1 when the command fails: the item was enabled and was
      // tried. Left to the catch in AcceptMessage, the same failure would answer 0, as if the item
      // were disabled.
      try {
        Menu(at(0), false);
      } catch (...) {
        Common::LogCaught();
      }
      return 1;
    }
    case BusMsg::kDisplayedGroup:
      return _return_selected_group(params) ? 1 : 0;
    case BusMsg::kRefreshParts:
      return _handle_refresh_parts(params);
    case BusMsg::kPostAutoGroup:
      return params ? _post_autogroup(params) : -2;
    case BusMsg::kPostAutoGroupIconRule:
      return params ? _post_autogroup_iconrule(params) : -2;
    case BusMsg::kPostSmartGroup:
      return params ? _post_smartgroup(params) : -2;
    case BusMsg::kDeleteAutoGroup: {
      if (!params) return -2;
      auto request = Controller::DeleteAutoGroupMsg::Unpack(params);
      // A request that cannot be unpacked answers -3, apart from the -2 for a missing vector.
      return request ? autogroup_delete(*request->name) : -3;
    }
    case BusMsg::kPostGroup:
      return params ? _post_group_to_set(params) : -2;
    case BusMsg::kGroupSetName:
      return _handle_request_groupset_name(params);
    case BusMsg::kGroupSetMembers:
      return _handle_request_groupset_members(params);
    case BusMsg::kRenameGroupSet:
      return _handle_request_groupset_rename(params);
    case BusMsg::kAddGroupSetMember:
      return _handle_request_groupset_add(params);
    case BusMsg::kRemoveGroupSetMember:
      return _handle_request_groupset_remove(params);
    case BusMsg::kClearGroupSet:
      return _handle_request_groupset_clear(params);
    case BusMsg::kGroupSetRecords:
      return _handle_request_groupset_records(params);
    case BusMsg::kCreateGroupSet:
      return _handle_request_groupsets_create(params);
    case BusMsg::kRemoveGroupSet:
      return _handle_request_groupsets_remove(params);
    case BusMsg::kGroupSetCount:
      // Only codes in the user range are counted, so the built-in sets in the list are left out.
      return static_cast<std::int64_t>(std::count_if(m_set_list.begin(), m_set_list.end(),
                                                     [](std::int64_t p) { return isUserPart(p); }));
    case BusMsg::kGroupSetIdExists:
      return _handle_request_groupsets_id_exists(params);
    case BusMsg::kGroupSetQuickList:
      // Until the controller is initialised the quick list answers 0 and the parameters are not
      // touched.
      return m_initialized ? _handle_request_groupsets_quicklist(params) : 0;
    case BusMsg::kSyncStatusOfGroups:
      return has(1) ? _handle_set_sync_status(at(0) != 0) : 0;
    case BusMsg::kSyncFinished:
      // A run may have written the rules of smart and combined groups, which their tasks
      // read only when the pane set them up.
      for (std::int64_t part : m_set_list)
        if (auto* rules = dynamic_cast<CRuleBasedSet*>(SetOf(part))) rules->reread_rules();
      return 0;
    case BusMsg::kIsReadOnlyActive:
      return is_read_only_active() ? 1 : 0;
    case BusMsg::kGroupRecords:
      return _handle_for_group_id(params) ? 1 : 0;
    case BusMsg::kAddToGroupById:
      return _handle_request_add_to_group(params) ? 1 : 0;
    case BusMsg::kGroupClick:
      return has(1) ? _handle_group_click(Wire::Pointer<const char>(at(0))) : 0;
    case BusMsg::kClickPart: {
      const auto* position = pointerAt<const GroupPosition>(params, 0);
      // Without a position nothing is clicked. With one the answer is 1 whatever Click returned,
      // unlike kGroupClick, which passes that result on.
      if (!position) return 0;
      (void)Click(position->part, position->index, false);
      return 1;
    }
    case BusMsg::kSelectGroupById:
      return _handle_select_group_by_id(pointerAt<const SelectGroupByIDParams>(params, 0)) ? 1 : 0;
    case BusMsg::kIsGroupId: {
      const char* id = pointerAt<const char>(params, 0);
      std::int64_t part = 0, subPart = 0;
      // The null test has to come first, because the lookup builds a std::string from the pointer
      // and that is undefined for null.
      return id && _id_to_part_codes(id, part, subPart) ? 1 : 0;
    }
    case BusMsg::kGetGlobalGroupId:
      return has(2) ? _handle_get_global_id(Wire::Pointer<const char>(at(0)),
                                            Wire::Pointer<std::string>(at(1)))
                    : 0;
    case BusMsg::kGetLocalGroupId:
      return has(2) ? _handle_get_local_id(Wire::Pointer<const char>(at(0)),
                                           Wire::Pointer<std::string>(at(1)))
                    : 0;
    case BusMsg::kGroupLabel:
      return has(2) ? _handle_get_label(Wire::Pointer<const char>(at(0)),
                                        Wire::Pointer<std::wstring>(at(1)))
                    : 0;
    case BusMsg::kGroupPartCodes: {
      auto request = Controller::GroupPartCodesMsg::Unpack(params);
      std::int64_t part = 0, subPart = 0;
      // The receiver's pair is written only after the id was found, so a 0 answer leaves it as it
      // was.
      if (!request || !_id_to_part_codes(request->groupId, part, subPart)) return 0;
      *request->parts = {part, subPart};
      return 1;
    }
    case BusMsg::kDropRecords: {
      auto drop = Controller::DropRecordsMsg::Unpack(params);
      // 1 says that a group was on display to receive the drop, not that it took the records; that
      // outcome is written through drop->answer.
      return drop && _handle_drop_records_to_selected_group(drop->source, drop->query, drop->answer,
                                                            drop->dropped)
                 ? 1
                 : 0;
    }
    default:
      return 0;
  }
}
