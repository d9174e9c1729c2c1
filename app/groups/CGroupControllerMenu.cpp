// The group controller's menu commands, their enabling, and the double click that starts a
// rename.
#include <algorithm>
#include <map>

#include "HVServices/IGroup.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/groups/CAutoGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSavedGroupSet.h"
#include "app/groups/CSmartGroupSet.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace BusMsg = Controller::BusMsg;
namespace MenuId = Controller::MenuId;

namespace {

// The name offered for a new smart group. The handler keeps a copy to tell whether the user
// changed it.
constexpr std::int64_t kSmartGroupNameString = 18;
constexpr std::int64_t kNewGroupSetNameString = 39;
// Checked when Create Group Set is enabled: with 4999 user sets it is still offered, with 5000 it
// is not.
constexpr std::int64_t kUserSetLimit = 5000;
constexpr std::int64_t kCombinationGroupNameString = 47;

// Shown when the user asks to delete the only user set left.
constexpr std::int64_t kLastGroupSetString = 74;

// Commands on the references of the displayed group and on the automatic set.
constexpr std::int64_t kRemovePrompt = 3;      // the prompt and preference of Remove References
constexpr std::int64_t kRemovePreference = 3;  // from Group

// Both bounds belong to the range. The fixed sets, the root set among them, are not meant to
// match, since counts of user sets and the deletion of a set rest on this test.
bool isUserSetPart(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

// The automatic set is included although it does not receive the new group: the commands are
// enabled there, and their handlers then pass a null set on to the method that posts the group.
bool menuTakesNewGroups(std::int64_t part) {
  return part == CGroupController::kAutoSet || part == CGroupController::kRootSet ||
         (part >= CGroupSetWrangler::kFirstUserPartCode &&
          part <= CGroupSetWrangler::kLastUserPartCode);
}

}  // namespace

// Translates the row in focus to part codes; false when the row belongs to no part. Commands from
// menus work on this row, which can differ from the selected and from the displayed group.
bool CGroupController::focus_row(std::int64_t& part, std::int64_t& subPart) {
  return RowToPartCodes(Message(WindowMsg::kFocusGroupRow, nullptr, false), part, subPart);
}

// An answer of 0 to the read-only question means writable. If asking throws, the failure is logged
// once and the answer is true.
bool CGroupController::is_library_writable() {
  try {
    ParameterVector v;
    return Message(BusMsg::kLibraryIsReadOnly, &v, false) == 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return true;
  }
}

// Needs at least one selected reference and a selected row other than the trash, which is the last
// group of the automatic set.
bool CGroupController::can_add_selection_to_group() {
  return Message(WindowMsg::kSelectedReferenceCount, nullptr, false) > 0 &&
         Message(WindowMsg::kSelectedGroupRow, nullptr, false) !=
             PartCodesToRow(kAutoSet, CGroupSetController::kLastGroup);
}

// The ranges include both ends and rest on the numeric order of the MenuId constants, so a
// constant that is moved or inserted can change which commands count as handled here.
bool CGroupController::IsMenuHandled(std::int64_t id) {
  return id == 0 || id == MenuId::kTransferToDesktop || id == MenuId::kTransferToWeb ||
         id == MenuId::kPasteAsPlainText ||
         (id >= MenuId::kShowAllReferences && id <= MenuId::kRemoveReferences) ||
         id == MenuId::kResolveSyncConflicts || id == MenuId::kEmptyTrash ||
         (id >= MenuId::kCreateGroup && id <= MenuId::kLastGroupsCommand) ||
         (id >= MenuId::kExcludeSmartGroups && id <= MenuId::kOpenInNewTab) ||
         (id >= MenuId::kAddReferencesAddToGroup && id <= MenuId::kLastAddReferencesToGroup);
}

// Answers whether a command can run now and fills in its title on the way. Most titles are loaded
// before the conditions are tested, so a disabled command still shows the right text.
bool CGroupController::IsMenuEnabled(std::int64_t id, bool focus, std::wstring& title,
                                     std::int64_t& kind) {
  try {
    // Commands routed to a callback are settled first, in test mode; only if no callback owns the
    // id does the switch decide.
    if (bool enabled = false; external_command(id, true, enabled)) return enabled;
    std::int64_t part = 0, subPart = 0;
    switch (id) {
      // Pointless while the whole library is shown, which is when both counts are equal.
      case MenuId::kShowAllReferences:
        return Message(WindowMsg::kShownReferenceCount, nullptr, false) !=
               Message(WindowMsg::kLibraryReferenceCount, nullptr, false);
      case MenuId::kCreateGroup:
        (void)LoadString(94, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kCreateGroupSet: {
        (void)LoadString(102, title);
        if (!focus_row(part, subPart) || !menuTakesNewGroups(part) || !is_library_writable())
          return false;
        // The limit counts user sets alone; fixed sets in the same list do not use it up.
        const auto userSets = std::count_if(m_set_list.begin(), m_set_list.end(), isUserSetPart);
        return userSets < kUserSetLimit;
      }
      case MenuId::kRenameGroupSet:
        if (!LoadString(104, title)) return false;
        // The heading is asked whether it can be renamed, whichever row of the set has the focus.
        return m_editable && focus && focus_row(part, subPart) && SetOf(part) &&
               SetOf(part)->GetSubPartProperty(CGroupSetController::kHeading,
                                               RowProperty::kRenamable, 0) != 0 &&
               is_library_writable();
      case MenuId::kCreateSmartGroup:
        (void)LoadString(95, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kCreateFromGroups:
        (void)LoadString(96, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kEditGroup: {
        if (!LoadString(98, title)) return false;
        if (!focus || !focus_row(part, subPart) || !is_library_writable()) return false;
        // Only a set derived from CSmartGroupSet has groups to edit. For the others the type stays
        // 0, and smart is used below only after the type has matched, so neither of the two group
        // types may have the value 0.
        auto* smart = dynamic_cast<CSmartGroupSet*>(SetOf(part));
        const std::int64_t type =
            smart ? smart->GetSubPartProperty(subPart, RowProperty::kGroupType, 0) : 0;
        return subPart >= 0 && (type == GroupType::kSmart || type == GroupType::kCombination) &&
               smart->is_editable_type(type);
      }
      case MenuId::kRenameGroup:
        (void)LoadString(97, title);
        // The heading is left out because it has a command of its own, Rename Group Set.
        return m_editable && focus && focus_row(part, subPart) &&
               subPart != CGroupSetController::kHeading && SetOf(part) &&
               SetOf(part)->GetSubPartProperty(subPart, RowProperty::kRenamable, 0) != 0 &&
               is_library_writable();
      case MenuId::kDeleteGroup:
        (void)LoadString(99, title);
        // The third argument makes _delete_group answer whether the group could be deleted without
        // deleting it.
        return m_editable && focus && focus_row(part, subPart) &&
               _delete_group(part, subPart, true) && is_library_writable();
      case MenuId::kAddReferencesTo:
        // This entry opens the submenu, which the caller learns from kind. It stays enabled; the
        // items inside are judged one by one through their own ids.
        kind = MenuId::kAddReferencesTo;
        return true;
      case MenuId::kDeleteGroupSet:
        if (!LoadString(103, title)) return false;
        // The last user set is not excluded here. Menu refuses it with a message that tells the
        // user why.
        return m_editable && focus && focus_row(part, subPart) && isUserSetPart(part) &&
               is_library_writable();
      default:
        break;
    }
    if (id == MenuId::kOpenInNewTab) {
      if (!LoadString(117, title)) return false;
      CGroupSetController* set = focus_row(part, subPart) ? SetOf(part) : nullptr;
      // Needs bit 0 of m_mode, a row that does not forbid new tabs, and a window that has tabs.
      // The window is asked last, after the cheaper tests.
      return set && (m_mode & 1) != 0 &&
             set->GetSubPartProperty(subPart, RowProperty::kNoNewTab, 0) == 0 &&
             Message(WindowMsg::kWindowHasTabs, nullptr, false) != 0;
    }
    if (id >= MenuId::kAddReferencesAddToGroup && id <= MenuId::kLastAddReferencesToGroup) {
      // An id outside the submenu's table, such as that of its placeholder item, gets the
      // placeholder text and is disabled.
      if (!_named_menu_to_part_codes(id, part, subPart)) {
        (void)LoadString(101, title);
        return false;
      }
      // Groups are numbered from 0 in the table, so this admits the ids that stand for a group.
      return subPart >= 0 && can_add_selection_to_group() && is_library_writable();
    }
    return _menu_enable_reference_command(id, focus, title);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

// Sends the request to empty the trash, with whole passed along in the message. If nothing was
// emptied it returns 0 and leaves the pane alone; otherwise it redraws the trash row and, if show
// is set and the row can be revealed, displays it.
std::int64_t CGroupController::send_empty_trash(bool show, bool whole) {
  Controller::EmptyTrashMsg empty{whole};
  ParameterVector v = empty.Pack();
  const std::int64_t emptied = Message(empty.kCode, &v, false);
  if (emptied == 0) return 0;
  redraw_one_group(kAutoSet, CGroupSetController::kLastGroup);
  if (show && reveal_one_group(kAutoSet, CGroupSetController::kLastGroup)) {
    DisplayGroupParams display;
    display.selectionMode = DisplayGroupParams::kWithinShown;
    send_display_group(kAutoSet, CGroupSetController::kLastGroup, display);
  }
  return emptied;
}

Ovalith::CBasePtr<HVServices::IRecordList> CGroupController::selected_references() {
  ParameterVector v;
  // The list comes back inside v and is taken out of it afterwards. An answer of 0 or less gives
  // null.
  if (Message(BusMsg::kGetSelectedList, &v, false) <= 0) return nullptr;
  return Controller::GetSelectedListMsg::Take(v);
}

// Also hands back the part codes of the displayed group. Null covers three cases: no displayed
// group, a set that fails to deliver, and a missing list. A list that is returned can still be
// empty, so the count is a separate question.
Ovalith::CBasePtr<HVServices::IRecordList> CGroupController::displayed_group_references(
    std::int64_t& part, std::int64_t& subPart) {
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  CGroupSetController* set = get_displayed_group(part, subPart) ? SetOf(part) : nullptr;
  if (!set || !set->GetRecords(subPart, records.Out()) || !records) return nullptr;
  return records;
}

bool CGroupController::_menu_enable_reference_command(std::int64_t id, bool focus,
                                                      std::wstring& title) {
  std::int64_t part = 0, subPart = 0;
  // Besides returning the set, this fills part and subPart, which the cases read afterwards; it
  // has to run before them.
  auto displayedSet = [&]() -> CGroupSetController* {
    return get_displayed_group(part, subPart) ? SetOf(part) : nullptr;
  };
  auto selectedCount = [&] { return Message(WindowMsg::kSelectedReferenceCount, nullptr, false); };
  switch (id) {
    case MenuId::kDeleteReferences:
    case MenuId::kDeleteReferencesContext: {
      CGroupSetController* set = displayedSet();
      if (!set) return false;
      // In the trash the title depends on which menu asks. Elsewhere the context menu gets string
      // 84, and so does the main menu if the group lets references be removed; with a group that
      // does not, the main menu gets 83.
      if (is_trash(part, subPart))
        (void)LoadString(id == MenuId::kDeleteReferences ? 85 : 86, title);
      else
        (void)LoadString(
            id == MenuId::kDeleteReferencesContext ||
                    set->GetSubPartProperty(subPart, RowProperty::kMayRemoveReferences, 0) != 0
                ? 84
                : 83,
            title);
      // The title above is already set, so these tests decide only the enabling.
      return selectedCount() > 0 &&
             set->GetSubPartProperty(subPart, RowProperty::kMayMoveToTrash, 0) != 0 &&
             is_library_writable();
    }
    // Enabled without a test, because the handler decides at the key press whether to remove, to
    // delete or to do nothing.
    case MenuId::kDeleteKey:
      return true;
    case MenuId::kRemoveReferences: {
      CGroupSetController* set = displayedSet();
      const bool removable =
          set && set->GetSubPartProperty(subPart, RowProperty::kMayRemoveReferences, 0) != 0;
      (void)LoadString(removable ? 87 : 88, title);
      // Works on the selected references, so it is off while focus is set; the handler makes the
      // same test again.
      return removable && !focus && selectedCount() > 0 && is_library_writable();
    }
    case MenuId::kEmptyTrash: {
      (void)LoadString(91, title);
      CAutoGroupSet* automatic = AutoSet();
      Ovalith::CBasePtr<HVServices::IRecordList> trash;
      // The trash is read each time the command is checked, and at least one reference in it is
      // needed.
      return automatic && is_library_writable() &&
             automatic->GetRecords(CGroupSetController::kLastGroup, trash.Out()) && trash &&
             trash->GetCount() > 0;
    }
    case MenuId::kAddReferencesCreateGroup:
      if (!LoadString(12, title)) return false;
      return can_add_selection_to_group() && is_library_writable();
    // The two ids differ only in title; the handler performs the same toggle for both.
    case MenuId::kExcludeSmartGroups:
    case MenuId::kIncludeSmartGroups:
      return LoadString(id == MenuId::kExcludeSmartGroups ? 106 : 105, title) && focus;
    case MenuId::kGroupCitationReport: {
      (void)LoadString(115, title);
      Ovalith::CBasePtr<HVServices::IRecordList> records =
          displayed_group_references(part, subPart);
      if (!records || records->GetCount() < 1) return false;
      // The same message asks and acts. The second field is false here, so it is a question; the
      // handler sends it with true.
      Controller::DoOpenRecordLinkMsg ask{MenuId::kGroupCitationReport, false, records.get()};
      ParameterVector v = ask.Pack();
      return Message(ask.kCode, &v, false) > 0;
    }
    case MenuId::kGroupVenuefit: {
      (void)LoadString(116, title);
      if (!focus) return false;
      Ovalith::CBasePtr<HVServices::IRecordList> records =
          displayed_group_references(part, subPart);
      return records && records->GetCount() > 0;
    }
    default:
      break;
  }
  // Titles follow the order of the ids: the first id takes string 111, the one after it 112. Ids
  // in this range must therefore stay in step with the strings.
  if (id >= MenuId::kFirstCheckedItem && id <= MenuId::kLastCheckedItem) {
    (void)LoadString(111 + (id - MenuId::kFirstCheckedItem), title);
    CAutoGroupSet* automatic = AutoSet();
    // The current range answers 0: the window marks it.
    return automatic && focus && automatic->get_recently_added_range() != id;
  }
  // Sharing and resolving sync conflicts wait for their services: their commands stay
  // disabled.
  return false;
}

void CGroupController::_menu_handle_reference_command(std::int64_t id, bool focus) {
  std::int64_t part = 0, subPart = 0;
  switch (id) {
    case MenuId::kDeleteReferences:
    case MenuId::kDeleteReferencesContext: {
      if (!get_displayed_group(part, subPart)) return;
      // Deleting from the trash itself means emptying, here with whole set to false; Empty Trash
      // passes true.
      if (is_trash(part, subPart)) {
        (void)send_empty_trash(true, false);
        return;
      }
      // Anywhere else deleting means adding the selected references to the trash, which is an
      // ordinary row of the automatic set to add_to_group.
      Ovalith::CBasePtr<HVServices::IRecordList> selected = selected_references();
      if (selected && selected->GetCount() > 0)
        (void)add_to_group(kAutoSet, CGroupSetController::kLastGroup, selected.get(), true);
      return;
    }
    case MenuId::kDeleteKey: {
      CGroupSetController* set = get_displayed_group(part, subPart) ? SetOf(part) : nullptr;
      if (!set) return;
      // Taking references out of the group comes before moving them to the trash. The chosen
      // command goes through this same method under its own id, so its checks apply to the key as
      // well; if the group allows neither, the key does nothing.
      if (set->GetSubPartProperty(subPart, RowProperty::kMayRemoveReferences, 0) != 0)
        _menu_handle_reference_command(MenuId::kRemoveReferences, focus);
      else if (set->GetSubPartProperty(subPart, RowProperty::kMayMoveToTrash, 0) != 0)
        _menu_handle_reference_command(MenuId::kDeleteReferences, focus);
      return;
    }
    case MenuId::kRemoveReferences: {
      // Repeats the test made for enabling, since the Delete key also leads here and is enabled
      // without it.
      if (focus || !get_displayed_group(part, subPart)) return;
      Ovalith::CBasePtr<HVServices::IRecordList> selected = selected_references();
      if (!selected || selected->GetCount() < 1) return;
      if (_confirm_delete_dialog(part, subPart, kRemovePrompt, kRemovePreference,
                                 selected->GetCount())) {
        // The heading stands for the whole set, so references leave each group in it; a single
        // group is handled by the branch below.
        if (subPart == CGroupSetController::kHeading) {
          // From the groups of this set only: other sets keep their memberships.
          (void)_delete_from_groups(selected.get(), true, part);
          DisplayGroupParams display;
          display.selectionMode = DisplayGroupParams::kKeepSelection;
          send_display_groupset(part, display);
          _trigger_unfiled();
        } else if (_delete_from_one_group(part, subPart, selected.get())) {
          DisplayGroupParams display;
          // The group is displayed again because its contents have changed, with the mode that
          // keeps the selection.
          display.selectionMode = DisplayGroupParams::kKeepSelection;
          (void)display_group(part, subPart, display);
        }
      }
      send_groups_refresh_inactive_tabs({});
      return;
    }
    // The trash is displayed afterwards only if its row is the selected one, so emptying it from
    // elsewhere leaves the current display in place.
    case MenuId::kEmptyTrash:
      (void)send_empty_trash(
          selected_row() == PartCodesToRow(kAutoSet, CGroupSetController::kLastGroup), true);
      return;
    case MenuId::kAddReferencesCreateGroup: {
      Ovalith::CBasePtr<HVServices::IRecordList> selected = selected_references();
      if (!selected || selected->GetCount() < 1) return;
      // References of another database cannot go straight into a group of this one. They are
      // copied to the local library first, and the copies replace the selection; an answer other
      // than 0 ends the command.
      if (!is_reclist_from_active_db(selected.get())) {
        Controller::CopyRecordsMsg copy;
        copy.target = MenuId::kCopyToLocalLibrary;
        ParameterVector v = copy.Pack();
        if (Message(copy.kCode, &v, false) != 0) return;
        selected = Controller::CopyRecordsMsg::Take(v, 1);
        if (!selected) return;
      }
      // Stays null if the focus is on the automatic set or on a part that takes no new groups; the
      // post method then gets no set.
      CGroupSetController* set = nullptr;
      if (focus_row(part, subPart) && part != kAutoSet && menuTakesNewGroups(part))
        set = SetOf(part);
      (void)post_group_to_set(set, GroupType::kCustom, nullptr, true, selected.get(), false);
      _flush_sets();
      return;
    }
    case MenuId::kExcludeSmartGroups:
    case MenuId::kIncludeSmartGroups:
      if (CAutoGroupSet* automatic = AutoSet()) automatic->toggle_unfiled_group();
      return;
    case MenuId::kGroupCitationReport: {
      Ovalith::CBasePtr<HVServices::IRecordList> records =
          displayed_group_references(part, subPart);
      if (!records || records->GetCount() < 1) return;
      // True asks for the report itself, with the same records that were checked when the command
      // was enabled.
      Controller::DoOpenRecordLinkMsg open{MenuId::kGroupCitationReport, true, records.get()};
      ParameterVector v = open.Pack();
      (void)Message(open.kCode, &v, false);
      return;
    }
    case MenuId::kGroupVenuefit: {
      // The displayed group's references go to the library's journal matching.
      Ovalith::CBasePtr<HVServices::IRecordList> records =
          displayed_group_references(part, subPart);
      if (records) send_venuefit(records.get());
      return;
    }
    default:
      break;
  }
  // The menu id itself is stored as the range, which is why the enabling code can compare it
  // directly with the current one.
  if (id >= MenuId::kFirstCheckedItem && id <= MenuId::kLastCheckedItem)
    if (CAutoGroupSet* automatic = AutoSet()) automatic->set_recently_added_range(id);
}

void CGroupController::Menu(std::int64_t id, bool focus) {
  // True means that a callback owned the command, whether or not it succeeded, so nothing else may
  // handle it.
  if (bool enabled = false; external_command(id, false, enabled)) return;
  std::int64_t part = 0, subPart = 0;
  if (id >= MenuId::kAddReferencesAddToGroup && id <= MenuId::kLastAddReferencesToGroup) {
    ParameterVector v;
    if (Message(BusMsg::kGetSelectedList, &v, false) <= 0) return;
    Ovalith::CBasePtr<HVServices::IRecordList> selected = Controller::GetSelectedListMsg::Take(v);
    // The id is turned back into a group by building the submenu's table again, and ids that do
    // not stand for a group are dropped.
    if (selected && _named_menu_to_part_codes(id, part, subPart) && subPart >= 0)
      (void)add_to_group(part, subPart, selected.get(), true);
    return;
  }
  if (id == MenuId::kOpenInNewTab) {
    // The message carries the address of this local, so the receiver has to read it before Message
    // returns.
    GroupPosition position;
    if (!focus_row(position.part, position.index)) return;
    ParameterVector v{Controller::Wire::Word(&position)};
    (void)Message(WindowMsg::kOpenGroupInTab, &v, false);
    return;
  }
  switch (id) {
    case MenuId::kShowAllReferences: {
      // Row 0 of the automatic set becomes the active group first, and only then is it displayed.
      send_change_active_group(kAutoSet, 0, true);
      DisplayGroupParams display;
      display.selectionMode = 1;
      send_display_group(kAutoSet, 0, display);
      return;
    }
    case MenuId::kCreateGroup: {
      // The group goes into the set in focus if that is the root set or a user set. Otherwise set
      // remains null and the choice is left to post_group_to_set.
      CGroupSetController* set = nullptr;
      if (focus_row(part, subPart) &&
          (part == CGroupController::kRootSet ||
           (part != CGroupController::kAutoSet && menuTakesNewGroups(part))))
        set = SetOf(part);
      (void)post_group_to_set(set, GroupType::kCustom, nullptr, true, nullptr, false);
      _flush_sets();
      return;
    }
    case MenuId::kCreateSmartGroup:
    case MenuId::kCreateFromGroups: {
      CGroupSetController* set = nullptr;
      if (focus_row(part, subPart) && part != CGroupController::kAutoSet &&
          menuTakesNewGroups(part))
        set = SetOf(part);
      // Both commands share the choice of the target set and differ only in the dialog they open.
      if (id == MenuId::kCreateSmartGroup)
        _menu_handle_create_smart_group(set);
      else
        _menu_handle_create_from_groups(set);
      _flush_sets();
      return;
    }
    case MenuId::kEditGroup:
      if (focus_row(part, subPart) && subPart >= 0) {
        CGroupSetController* set = SetOf(part);
        const std::int64_t type =
            set ? set->GetSubPartProperty(subPart, RowProperty::kGroupType, 0) : 0;
        // The type of the group picks the editor, as each kind stores its search in a different
        // form. Any other type is left alone.
        if (type == GroupType::kCombination)
          _menu_handle_edit_setsearch_group(set, subPart);
        else if (type == GroupType::kSmart)
          _menu_handle_edit_smart_group(set, subPart);
      }
      return;
    case MenuId::kCreateGroupSet: {
      std::wstring name;
      if (!LoadString(kNewGroupSetNameString, name)) return;
      // -1 stands for no wish about the place. With the focus in the set at index 2, the new set
      // goes to 3, right after it.
      std::int64_t position = -1;
      if (focus_row(part, subPart)) {
        const auto at = std::find(m_set_list.begin(), m_set_list.end(), part);
        if (at != m_set_list.end()) position = (at - m_set_list.begin()) + 1;
      }
      CGroupSetController* set = make_saved_set(name, std::string());
      if (!set) return;
      if (!_add_set(set, false, position)) {
        CGroupSetWrangler::_groupset* record = m_wrangler._get_set(set->GetPartCode());
        // The set belongs to this method until the wrangler holds it. Comparing the pointers
        // matters: the same part code could be on record for a different set, and then this one
        // still has to be deleted.
        if (!record || record->set != set) delete set;  // refused before the wrangler took it
      } else if (m_editable) {
        (void)groupset_was_created(set);
        (void)DoubleClick(set->GetPartCode(), CGroupSetController::kHeading, false);
      }
      _flush_sets();
      return;
    }
    case MenuId::kRenameGroupSet:
      if (m_editable && focus_row(part, subPart)) {
        // The row is selected before its name is edited, unless it is selected already.
        if (!is_selected_group(part, CGroupSetController::kHeading))
          (void)Click(part, CGroupSetController::kHeading, false);
        (void)DoubleClick(part, CGroupSetController::kHeading, false);
      }
      return;
    case MenuId::kRenameGroup:
      if (m_editable && focus_row(part, subPart)) {
        if (!is_selected_group(part, subPart)) (void)Click(part, subPart, false);
        (void)DoubleClick(part, subPart, false);
      }
      return;
    case MenuId::kDeleteGroupSet: {
      if (!focus_row(part, subPart) || !isUserSetPart(part)) return;
      const auto userSets = std::count_if(m_set_list.begin(), m_set_list.end(), isUserSetPart);
      // At least one user set has to remain, so with a single one the user gets the message and
      // nothing is deleted.
      if (userSets < 2) {
        display_message(kLastGroupSetString);
        return;
      }
      CGroupSetController* set = SetOf(part);
      // GetCount includes the end row, so 1 means a set without groups, and that is deleted
      // without asking.
      if (set && (set->GetCount() == 1 || _confirm_delete_set(part)))
        (void)_delete_set_and_groups(set);
      return;
    }
    case MenuId::kDeleteGroup:
      // Three steps in order: ask whether the group can be deleted, let the user confirm, then
      // delete. Only the last call passes false and changes anything.
      if (focus && focus_row(part, subPart) && _delete_group(part, subPart, true) &&
          _confirm_delete(part, subPart, true))
        (void)_delete_group(part, subPart, false);
      return;
    default:
      _menu_handle_reference_command(id, focus);
      return;
  }
}

// A saved set is announced with a message; for other kinds the heading is shown directly. The
// result is -1 on each path and tells the caller nothing.
std::int64_t CGroupController::groupset_was_created(CGroupSetController* set) {
  if (!set) return -1;
  if (dynamic_cast<CSavedGroupSet*>(set))
    (void)Message(WindowMsg::kGroupCreated, nullptr, false);
  else
    show_one_group(set->GetPartCode(), CGroupSetController::kHeading, true, true);
  return -1;
}

// ---- smart and combination groups from the menu

void CGroupController::_menu_handle_create_smart_group(CGroupSetController* set) {
  std::wstring name;
  if (!LoadString(kSmartGroupNameString, name) || !is_creation_allowed(GroupType::kSmart)) return;
  // Copied before the dialog can change name. If both are equal afterwards, the group is posted as
  // one that still has its default name.
  const std::wstring defaultName = name;
  Common::SearchSpec search;
  // False ends the command before any group is made.
  if (!get_smartgroup_settings(true, name, search)) return;
  (void)post_smartgroup_to_set(set, &name, name == defaultName, search, nullptr, true);
}

void CGroupController::_menu_handle_create_from_groups(CGroupSetController* set) {
  std::wstring name;
  (void)LoadString(kCombinationGroupNameString, name);
  // If the string could not be loaded this is empty, and the test for emptiness further down keeps
  // an unnamed group from passing as one with the default name.
  const std::wstring defaultName = name;
  Common::CSetSearchQuery query;
  std::string text;
  // The permission is checked before the dialog opens. The query must then turn into text, because
  // text is the form in which the group stores it.
  if (!is_creation_allowed(GroupType::kCombination) ||
      !get_create_from_groups_settings(true, name, query) || !query.get_query(text))
    return;
  Common::CStorableSetSearchSpec spec(text);
  (void)post_setsearch_group_to_set(set, &name, !defaultName.empty() && name == defaultName, spec,
                                    nullptr, true);
}

void CGroupController::_menu_handle_edit_smart_group(CGroupSetController* set,
                                                     std::int64_t subPart) {
  auto* smart = dynamic_cast<CSmartGroupSet*>(set);
  std::wstring label;
  Common::SearchSpec search;
  // Reads the present name and search into the locals, which the dialog then edits in place; its
  // first argument is false for an existing group. Nothing is written unless all of these succeed.
  if (!smart || !smart->GetLabel(subPart, label) || !smart->GetSearch(subPart, search) ||
      !get_smartgroup_settings(false, label, search))
    return;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (smart->get_group(subPart, group.Out())) (void)smart->set_search(group.get(), search, true);
  _common_edit_group_updates(set, subPart, label);
}

void CGroupController::_menu_handle_edit_setsearch_group(CGroupSetController* set,
                                                         std::int64_t subPart) {
  auto* combination = dynamic_cast<CSetSearchGroupSet*>(set);
  std::wstring label;
  std::string stored;
  if (!combination || !combination->GetLabel(subPart, label) ||
      !combination->GetSearch(subPart, stored))
    return;
  Common::CSetSearchQuery query;
  // The stored text becomes a query for the dialog, and the edited query becomes text again before
  // it is saved.
  Common::CStorableSetSearchSpec old(stored);
  (void)old.make_query(query);
  std::string text;
  if (!get_create_from_groups_settings(false, label, query) || !query.get_query(text)) return;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (combination->get_group(subPart, group.Out())) {
    Common::CStorableSetSearchSpec edited(text);
    (void)combination->set_search(group.get(), edited, true);
  }
  _common_edit_group_updates(set, subPart, label);
}

// Starts editing the name of a row if it can be renamed. With testOnly it just answers whether it
// would; the rename commands in Menu come through here too.
bool CGroupController::DoubleClick(std::int64_t part, std::int64_t subPart, bool testOnly) {
  CGroupSetController* set = SetOf(part);
  if (!m_editable || !set || set->GetSubPartProperty(subPart, RowProperty::kRenamable, 0) == 0)
    return false;
  if (!testOnly) {
    // True only while send_edit_name runs, so code reached from that call can tell how the rename
    // began. It has to be cleared right afterwards.
    m_renaming_by_double_click = true;
    send_edit_name(part, subPart, true);
    m_renaming_by_double_click = false;
  }
  return true;
}

// ---- the submenu Add References To, and the context menus

void CGroupController::_build_addto_menu(std::vector<Controller::dynamic_menu_item>& items,
                                         std::map<std::int64_t, GroupPosition>* ids) {
  // This item comes first and without text. The test for a size of 1 at the end counts on it being
  // the sole entry when no group was listed, so items should arrive empty.
  items.push_back({MenuId::kAddReferencesCreateGroup, L""});
  // Ids are handed out in sequence. If the first set has a heading and two custom groups, the
  // heading uses up the first id and the groups get the next two, and the second set goes on with
  // the fourth.
  std::int64_t next = MenuId::kAddReferencesAddToGroup;
  for (const std::int64_t part : m_set_list) {
    if (next >= MenuId::kLastAddReferencesToGroup) break;
    if (part != kRootSet && !(part >= CGroupSetWrangler::kFirstUserPartCode &&
                              part <= CGroupSetWrangler::kLastUserPartCode))
      continue;
    CGroupSetController* set = SetOf(part);
    if (!set) break;
    const std::int64_t count = set->GetCount();
    // A count of 1 is just the end row. The second test makes sure that at least a heading and one
    // group still fit into the range of ids.
    if (count < 2 || next > MenuId::kLastAddReferencesToGroup - 1) continue;
    // The state before this set, kept so that its entries can be taken back.
    const std::size_t before = items.size();
    const std::int64_t firstId = next;
    if (!items.empty()) items.push_back({MenuId::kSeparator, L""});
    std::wstring heading;
    if (set->GetLabel(CGroupSetController::kHeading, heading)) {
      // The heading takes an id in the table, although its menu item carries kSectionTitle
      // instead.
      if (ids) (*ids)[next] = {part, CGroupSetController::kHeading};
      ++next;
      items.push_back({MenuId::kSectionTitle, heading});
    }
    bool added = false;
    // The last of the count is the end row and is skipped: a count of 4 gives the groups 0, 1 and
    // 2.
    for (std::int64_t i = 0; i + 1 < count && next <= MenuId::kLastAddReferencesToGroup; ++i) {
      std::wstring label;
      // Only custom groups are listed, as references are put into those directly; smart and
      // combination groups are defined by a search.
      if (set->GetSubPartProperty(i, RowProperty::kGroupType, 0) != GroupType::kCustom ||
          !set->GetLabel(i, label))
        continue;
      if (ids) (*ids)[next] = {part, i};
      items.push_back({next++, L"   " + label});
      added = true;
    }
    if (!added) {
      // A set without custom groups leaves no trace in the submenu.
      items.resize(before);
      // Items, table and next id go back together. If one were left out, the ids in the table
      // would no longer match those in the menu.
      if (ids)
        for (std::int64_t id = firstId; id < next; ++id)
          ids->erase(id);
      next = firstId;
    }
  }
  std::wstring none;
  // A placeholder for a submenu without groups. Its id is not entered in the table, so the lookup
  // fails and IsMenuEnabled shows it disabled.
  if (items.size() == 1 && LoadString(101, none)) {
    items.push_back({MenuId::kSeparator, L""});
    items.push_back({next, none});
  }
}

bool CGroupController::_named_menu_to_part_codes(std::int64_t id, std::int64_t& part,
                                                 std::int64_t& subPart) {
  // The ids are looked up in the table the submenu is built with, so an id always names
  // the group whose item carried it.
  std::vector<Controller::dynamic_menu_item> items;
  std::map<std::int64_t, GroupPosition> ids;
  _build_addto_menu(items, &ids);
  auto found = ids.find(id);
  // part and subPart are written only when the id is in the table.
  if (found == ids.end()) return false;
  part = found->second.part;
  subPart = found->second.index;
  return true;
}

bool CGroupController::DynamicMenu(std::int64_t part, std::int64_t subPart,
                                   std::vector<Controller::dynamic_menu_item>& items) {
  try {
    // Codes below the profile set are not sets. The one menu served here is the submenu Add
    // References To, which needs no table of ids for display.
    if (part < kProfileSet) {
      if (part == kElement && subPart == MenuId::kAddReferencesTo)
        _build_addto_menu(items, nullptr);
      return !items.empty();
    }
    if (!m_wrangler.IsValidSetCode(part)) return false;
    CGroupSetController* set = SetOf(part);
    // The items of the set itself come first; the controller adds its own behind them.
    if (set) (void)set->GetDynamicMenu(subPart, items);
    // Adds a separator only between items: none at the top of the menu and no two in a row.
    auto separate = [&items] {
      if (!items.empty() && items.back().id != MenuId::kSeparator)
        items.push_back({MenuId::kSeparator, L""});
    };
    // A set whose commands the engine supplies offers them on its heading and its groups;
    // the engine's callback says which of them is enabled.
    if (subPart != CGroupSetController::kEndOfSet && _lookup_callback(set)) {
      // These two come with their texts, whereas the items below are left empty and get their
      // titles from IsMenuEnabled.
      separate();
      items.push_back({MenuId::kTransferToDesktop,
                       Common::WideText(Common::LocalizedText("Transfer to Desktop"))});
      items.push_back(
          {MenuId::kTransferToWeb, Common::WideText(Common::LocalizedText("Transfer to Web"))});
    }
    // The end row offers a new set and nothing about tabs. On other rows the tab command appears
    // under the same mode and row conditions that enable it; whether the window has tabs is asked
    // only when enabling.
    if (subPart == CGroupSetController::kEndOfSet) {
      separate();
      items.push_back({MenuId::kCreateGroupSet, L""});
    } else if ((m_mode & 1) != 0 && set &&
               set->GetSubPartProperty(subPart, RowProperty::kNoNewTab, 0) == 0) {
      separate();
      items.push_back({MenuId::kOpenInNewTab, L""});
    }
    return !items.empty();
  } catch (...) {
    // Items gathered before the exception stay in the menu, and the answer tells whether there are
    // any.
    Common::LogCaught();
    return !items.empty();
  }
}
