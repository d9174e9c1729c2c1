// Deleting groups, group sets and references from groups, and the confirmations asked first.
#include <algorithm>

#include "HVServices/IRecordList.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/groups/CGroupAgent.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSetStorageHelper.h"
#include "foundation/Common/CaughtFailure.h"

using Controller::ParameterVector;
namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;

namespace {

// The kPrompt values are string ids that _confirm_delete_dialog hands to LoadString, while the
// kPref values go to GetPreference and SheetKindOf. Both families use the numbers 2 and 3, so a
// swapped argument still compiles.
constexpr std::int64_t kPromptDeleteFrom = 3;
constexpr std::int64_t kPromptDeleteGroup = 2;
constexpr std::int64_t kPromptDependency = 6;
constexpr std::int64_t kPromptMyPublications = 8;
constexpr std::int64_t kPromptDeleteSet = 5;
constexpr std::int64_t kPromptDependencySet = 7;
constexpr std::int64_t kPrefDeleteFrom = 3;
constexpr std::int64_t kPrefDeleteGroup = 2;
constexpr std::int64_t kPrefDeleteSet = 4;
constexpr std::int64_t kMyPublicationsName = 55;
constexpr std::int64_t kGroupSetSaveErrorString = 70;
constexpr std::int64_t kCancelTitle = 120;
constexpr std::int64_t kDeleteTitle = 121;
constexpr std::int32_t kFirstCustomButton = 1000;
// Longest label in a prompt, counted with the ellipsis that CutLabel adds.
constexpr std::size_t kLabelWidth = 50;

// Clears id first, so a caller that loops over rows never sees the id of the row before. A row
// counts as having an id only if the property was written and is not empty.
bool rowId(CGroupSetController* set, std::int64_t subPart, std::string& id) {
  id.clear();
  return set &&
         set->GetSubPartProperty(subPart, CGroupSetController::RowProperty::kIdText,
                                 Wire::Word(&id)) == CGroupSetController::kWritten &&
         !id.empty();
}

}  // namespace

// The sheet kind is a separate numbering from the preference id: preference 2 gives kind 1 and
// preference 4 gives kind 6. An id without a case gives 0.
std::int64_t CGroupController::SheetKindOf(std::int64_t preferenceId) {
  switch (preferenceId) {
    case 1:
      return 4;
    case 2:
      return 1;
    case 3:
      return 3;
    case 4:
      return 6;
    default:
      return 0;
  }
}

// A label of 50 characters passes unchanged; one of 51 keeps its first 49 and gains the ellipsis,
// which makes 50 again.
std::wstring CGroupController::CutLabel(const std::wstring& label) {
  if (label.size() <= kLabelWidth) return label;
  return label.substr(0, kLabelWidth - 1) + L"\u2026";
}

// The first %s takes the shortened label and the first %d the count, in either order. With label
// "Trees" and count 3, "Remove %d from %s?" becomes "Remove 3 from Trees?".
std::wstring CGroupController::FillDeletePrompt(const std::wstring& prompt,
                                                const std::wstring& label, std::int64_t count) {
  // One pass over the template: a label that holds "%d" itself is not given the count.
  std::wstring out;
  // A negative count marks the number as already done, so a %d in the template is then copied as
  // plain text.
  bool labelDone = false, countDone = count < 0;
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    // A repeated placeholder, another letter after the percent sign or a percent sign at the very
    // end falls through to the plain copy below.
    if (prompt[i] == L'%' && i + 1 < prompt.size()) {
      if (prompt[i + 1] == L's' && !labelDone) {
        out += CutLabel(label);
        labelDone = true;
        ++i;
        continue;
      }
      if (prompt[i + 1] == L'd' && !countDone) {
        out += std::to_wstring(count);
        countDone = true;
        ++i;
        continue;
      }
    }
    out += prompt[i];
  }
  return out;
}

// With deleteGroup false the question is about taking the selected references out of the group,
// and the window supplies their count. Otherwise the prompts are tried from the most to the least
// serious. The dependency and publications prompts pass -1 as preference, so no preference can
// silence them.
bool CGroupController::_confirm_delete(std::int64_t part, std::int64_t subPart, bool deleteGroup) {
  if (!deleteGroup)
    return _confirm_delete_dialog(part, subPart, kPromptDeleteFrom, kPrefDeleteFrom,
                                  Message(WindowMsg::kSelectedReferenceCount, nullptr, false));
  // Must come before the label test, so that a publications group with dependencies gets the
  // dependency prompt.
  if (_has_hard_dependencies(part, subPart))
    return _confirm_delete_dialog(part, subPart, kPromptDependency, -1, -1);
  std::wstring label, myPublications;
  // The match is on the displayed text, against the loaded string. If either text cannot be had,
  // the ordinary group prompt is used.
  if (GetLabel(part, subPart, label) && LoadString(kMyPublicationsName, myPublications) &&
      label == myPublications)
    return _confirm_delete_dialog(part, subPart, kPromptMyPublications, -1, -1);
  return _confirm_delete_dialog(part, subPart, kPromptDeleteGroup, kPrefDeleteGroup, -1);
}

// The heading stands for the whole set here: one group with a hard dependency is enough to switch
// to the prompt that no preference can turn off.
bool CGroupController::_confirm_delete_set(std::int64_t part) {
  if (_has_hard_dependencies(part, CGroupSetController::kHeading))
    return _confirm_delete_dialog(part, CGroupSetController::kHeading, kPromptDependencySet, -1,
                                  -1);
  return _confirm_delete_dialog(part, CGroupSetController::kHeading, kPromptDeleteSet,
                                kPrefDeleteSet, -1);
}

// Returns true when the deletion may go ahead, either because the user agreed or because the
// preference says not to ask. A preferenceId of -1 means ask regardless, and a count of -1 means
// the prompt has no number to fill in.
bool CGroupController::_confirm_delete_dialog(std::int64_t part, std::int64_t subPart,
                                              std::int64_t promptId, std::int64_t preferenceId,
                                              std::int64_t count) {
  if (preferenceId != -1) {
    std::wstring value;
    // Only exactly "T" asks; a preference that cannot be read asks too.
    if (GetPreference(preferenceId, value) && value != L"T") return true;
  }
  std::wstring prompt;
  // A failure while the text is built does not end the question: it is still asked with whatever
  // prompt holds by then, since going on without asking would delete unconfirmed.
  try {
    if (promptId > 0 && LoadString(promptId, prompt)) {
      std::wstring label;
      (void)GetLabel(part, subPart, label);
      prompt = FillDeletePrompt(prompt, label, count);
    }
  } catch (...) {
    Common::LogCaught();
  }
  return send_confirm_deletion(preferenceId, prompt) != 0;
}

// Two ways of asking: -1 brings up the two-button warning, any other preference goes to the
// window's own sheet with the kind from SheetKindOf. An exception answers 0, which the caller
// takes as a refusal.
std::int64_t CGroupController::send_confirm_deletion(std::int64_t preferenceId,
                                                     const std::wstring& prompt) {
  try {
    if (preferenceId == -1) return _confirm_delete_dependency(prompt) ? 1 : 0;
    // The vector carries the address of this local copy, so the copy has to live until Message has
    // returned.
    std::wstring text = prompt;
    ParameterVector v{SheetKindOf(preferenceId), Wire::Word(&text)};
    return Message(WindowMsg::kConfirmDeletion, &v, false);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

bool CGroupController::_confirm_delete_dependency(const std::wstring& prompt) {
  std::wstring deleteTitle, cancelTitle;
  // Without both button titles the question cannot be put, and that counts as a cancel.
  if (!LoadString(kDeleteTitle, deleteTitle) || !LoadString(kCancelTitle, cancelTitle))
    return false;
  std::int32_t result = 0;
  // The order of the titles matters: delete comes first, so kFirstCustomButton is the code that
  // means yes. Swapping them would turn cancel into consent.
  if (!DisplayWarningCustom(prompt, result, {deleteTitle, cancelTitle})) return false;
  return result == kFirstCustomButton;
}

// Without a dependency manager or a set the answer is false, and the callers fall back to the
// ordinary prompts.
bool CGroupController::_has_hard_dependencies(std::int64_t part, std::int64_t subPart) {
  CGroupSetController* set = SetOf(part);
  if (!m_dependency_manager || !set) return false;
  std::vector<std::int64_t> rows;
  if (subPart == CGroupSetController::kHeading) {
    // GetCount is one more than the number of groups, because it includes the end row. A count of
    // 4 checks rows 0, 1 and 2.
    for (std::int64_t i = 0; i + 1 < set->GetCount(); ++i)
      rows.push_back(i);
  } else if (CGroupSetController::IsGroupRow(subPart)) {
    rows.push_back(subPart);
  }
  std::string id;
  // A row whose id cannot be read is passed over and does not count as a dependency.
  for (const std::int64_t row : rows)
    if (rowId(set, row, id) && m_dependency_manager->HasHardDependencies(id)) return true;
  return false;
}

// Does nothing for a heading, an end row or a group without an id, since the manager knows groups
// by id only.
void CGroupController::_report_dependency_change(std::int64_t part, std::int64_t subPart,
                                                 std::int64_t code) {
  std::string id;
  if (m_dependency_manager && CGroupSetController::IsGroupRow(subPart) &&
      rowId(SetOf(part), subPart, id))
    (void)m_dependency_manager->ReportChange(id, code);
}

bool CGroupController::_delete_group(std::int64_t part, std::int64_t subPart, bool testOnly) {
  CGroupSetController* set = SetOf(part);
  if (!set) return false;
  const bool removed = set->RemoveGroup(subPart, testOnly);
  // The row messages do nothing for a set whose heading is hidden, as send_redraw_part returns at
  // once, so the pane is brought up to date as a whole.
  if (!is_part_visible(part, CGroupSetController::kHeading)) refresh_all();
  return removed;
}

// The group is stored only after a successful removal, and the outcome of the store does not alter
// the answer. The unfiled group is triggered either way.
bool CGroupController::_delete_from_one_group(std::int64_t part, std::int64_t subPart,
                                              HVServices::IRecordList* records) {
  CGroupSetController* set = SetOf(part);
  if (!set) return false;
  const bool removed = set->RemoveRecords(subPart, records, false, true);
  if (removed) (void)_flush_set(set, subPart);
  _trigger_unfiled();
  return removed;
}

// An onlyPart of -1 covers the whole list apart from the automatic set; another value limits the
// work to that one set. Inactive tabs are refreshed once, after the last set, so that they read
// the final state.
std::int64_t CGroupController::_delete_from_groups(HVServices::IRecordList* records, bool redraw,
                                                   std::int64_t onlyPart) {
  // The automatic set's groups follow the library by their rules; its Trash holds the
  // records that went there.
  for (const std::int64_t part : std::vector<std::int64_t>(m_set_list)) {
    if (part == kAutoSet || (onlyPart != -1 && part != onlyPart)) continue;
    if (CGroupSetController* set = SetOf(part))
      (void)set->RemoveRecords(CGroupSetController::kHeading, records, true, redraw);
  }
  send_groups_refresh_inactive_tabs({});
  return 0;
}

// The search includes index itself and then moves one way only. An index outside the list, such as
// -1 after the only set was deleted, skips the loop and gives -3, the same as finding nothing.
std::int64_t CGroupController::_get_next_visible_part(std::int64_t index, bool forward) {
  const auto count = static_cast<std::int64_t>(m_set_list.size());
  for (std::int64_t i = index; i >= 0 && i < count; i += forward ? 1 : -1) {
    const std::int64_t part = m_set_list[static_cast<std::size_t>(i)];
    if (is_part_visible(part, CGroupSetController::kHeading)) return part;
  }
  return -3;
}

bool CGroupController::send_record_in_trash(HVServices::IRecordList* records) {
  try {
    ParameterVector v{Wire::Word(records)};
    return Message(BusMsg::kRecordInTrash, &v, false) != 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// The answer is the number the bus returned; salvaged is filled only if a list came back with it.
std::int64_t CGroupController::send_salvage_trash(
    HVServices::IRecordList* records, Ovalith::CBasePtr<HVServices::IRecordList>& salvaged) {
  std::int64_t answer = 0;
  try {
    ParameterVector v{Wire::Word(records)};
    answer = Message(BusMsg::kRecoverFromTrash, &v, false);
    // The library controller appends the salvaged list, counted for us, last.
    if (answer != 0 && v.size() >= 2)
      if (auto* list = Wire::Pointer<HVServices::IRecordList>(v.back()); list && list != records)
        salvaged.Attach(list);
  } catch (...) {
    Common::LogCaught();
  }
  return answer;
}

// Element 0 is the list of trashed records and element 1 the redraw flag. A shorter vector or a
// null list is ignored with 0.
std::int64_t CGroupController::_handle_records_trashed(ParameterVector* params) {
  if (!params || params->size() < 2) return 0;
  // Held for the call: a set may let go of the caller's list while it works.
  Ovalith::CBasePtr<HVServices::IRecordList> held(
      Wire::Pointer<HVServices::IRecordList>((*params)[0]));
  if (!held) return 0;
  return _delete_from_groups(held.get(), (*params)[1] != 0);
}

// Runs after the set has dropped the group, so subPart now names whatever moved into its place.
// The pane's rows are corrected first, then a new selection is chosen, and the tabs are told last.
std::int64_t CGroupController::_handle_group_deleted(std::int64_t part, std::int64_t subPart,
                                                     const std::string& deletedId) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set || record->collapsed) {
    // No row goes, but tabs that show the group must still hear of it.
    send_group_deleted(part, subPart, deletedId);
    return 1;
  }
  // Read before the size change is sent, because that message can move the window's selection.
  const std::int64_t selected = selected_row();
  // The group is gone from the set already: these are the codes of the row now there.
  std::int64_t selPart = -2, selSub = -2;
  if (!RowToPartCodes(selected, selPart, selSub)) selPart = selSub = -2;
  const std::int64_t deletedRow = deleted_partcodes_to_row(part, subPart);
  // A group that had no row (filtered out) takes no row with it.
  if (deletedRow >= 0) send_part_size_changed(part, -1, deletedRow);
  _redraw_set(part);
  std::string shownId;
  // Compared by id, since the part codes of the deleted group already belong to its successor.
  const bool wasShown = get_displayed_group(shownId) && shownId == deletedId;
  auto codesOf = [this](std::int64_t row, std::int64_t& p, std::int64_t& s) {
    return RowToPartCodes(row, p, s);
  };
  auto showTarget = [this](std::int64_t p, std::int64_t s) {
    send_change_active_group(p, s, true);
    DisplayGroupParams display;
    display.selectionMode = 1;
    if (s == CGroupSetController::kHeading)
      send_display_groupset(p, display);
    else
      send_display_group(p, s, display);
  };
  if (wasShown) {
    std::int64_t p = kAutoSet, s = 0;
    // With no selection, the row that moved into the gap is shown. If that fails too, the first
    // row of the automatic set remains as the target.
    if (selected == -1) {
      if (deletedRow != -1 && !codesOf(deletedRow, p, s)) p = kAutoSet, s = 0;
    } else {
      p = selPart;
      s = selSub;
      // The deleted group was the last of its set, so its row is now the end row and the one above
      // is taken. With the heading at row 4 and groups at 5 and 6, deleting 6 shows row 5;
      // deleting an only group at 5 shows the heading at 4.
      if (s == CGroupSetController::kEndOfSet && !codesOf(selected - 1, p, s)) p = kAutoSet, s = 0;
    }
    showTarget(p, s);
  } else if (selected >= 0) {
    std::int64_t p = 0, s = 0;
    if (deletedRow == -1 && selSub == CGroupSetController::kEndOfSet) {
      if (codesOf(selected - 1, p, s)) showTarget(p, s);
    } else if (deletedRow >= 0 && deletedRow < selected) {
      if (codesOf(selected - 1, p, s)) send_change_active_group(p, s, false);
    } else if (deletedRow > selected && selPart == part &&
               selSub == CGroupSetController::kHeading) {
      DisplayGroupParams display;
      display.selectionMode = 1;
      send_display_groupset(part, display);
    }
  }
  _trigger_unfiled();
  send_group_deleted(part, subPart, deletedId);
  return 1;
}

// On success part is changed to the set to show next, or to -3 if none is visible. The caller must
// keep the old code itself if it still needs it.
bool CGroupController::_delete_set(CGroupSetController* set, std::int64_t& part) {
  bool deleted = false;
  try {
    const auto at = std::find(m_set_list.begin(), m_set_list.end(), part);
    Ovalith::CBasePtr<Refloom::IGroupSetWriter> writer;
    std::string id;
    // The store is asked first and answers 0 for success. The lists below change only after that,
    // so a refusal leaves them in step with the store.
    if (set && at != m_set_list.end() && CSetStorageHelper::get_writer(m_groups.get(), writer) &&
        writer && set->GetSetId(id) && !id.empty() && writer->RemoveSet(id.c_str()) == 0) {
      // Position and wasLast are taken before the erase, which invalidates the iterator.
      const auto index = static_cast<std::int64_t>(at - m_set_list.begin());
      const bool wasLast = index + 1 == static_cast<std::int64_t>(m_set_list.size());
      m_set_list.erase(at);
      (void)m_wrangler.RemoveSet(part);
      m_set_list_dirty = true;
      std::int64_t next = -3;
      if (wasLast) {
        next = _get_next_visible_part(index - 1, false);
      } else {
        // After the erase the follower has slid into the same index. In a list of 4, 7, 9,
        // removing 7 leaves 9 at index 1, where the search starts; if nothing visible follows, it
        // turns back.
        next = _get_next_visible_part(index, true);
        if (next == -3 && index > 0) next = _get_next_visible_part(index, false);
      }
      part = next;
      send_group_deleted(next, CGroupSetController::kHeading, id);
      deleted = true;
    }
  } catch (...) {
    Common::LogCaught();
    deleted = false;
  }
  if (!deleted) display_error(kGroupSetSaveErrorString);
  return deleted;
}

// Empties the set, removes it, then repairs the rows and the selection. False is returned for a
// null set only.
bool CGroupController::_delete_set_and_groups(CGroupSetController* set) {
  if (!set) return false;
  std::int64_t part = set->GetPartCode();
  const std::int64_t count = set->GetCount();
  // Heading row and selection are read while the set still exists, as its part code has no row
  // afterwards.
  const std::int64_t heading = PartCodesToRow(part, CGroupSetController::kHeading);
  const std::int64_t selected = selected_row();
  std::int64_t selPart = -3, selSub = 0;
  if (!RowToPartCodes(selected, selPart, selSub)) selPart = -3;
  const std::int64_t deletedPart = part;
  // Shared ending for the early exits: it reports a change of 0 rows at the heading and lets the
  // unfiled group catch up.
  auto reloadEnding = [&] {
    send_part_size_changed(part, 0, heading);
    _trigger_unfiled();
    return true;
  };
  if (count <= 0) return reloadEnding();
  // Each deletion reaches the pane through the engine's notice, one row at a time.
  for (std::int64_t i = 1; i < count; ++i)
    if (!set->RemoveGroup(0, false)) return reloadEnding();
  // The heading and end rows go with the set; they are counted before it leaves the list.
  const std::int32_t rows = get_groupset_count(deletedPart);
  if (!_delete_set(set, part)) return reloadEnding();
  if (heading >= 0 && rows > 0) send_part_size_changed(part, -(rows + 1), heading);
  if (selPart == deletedPart) {
    std::int64_t p = 0, s = 0;
    // Looks at what now stands where the heading was, then two rows further up. If neither is a
    // row, or the automatic set is next, the first row of the automatic set is shown.
    if (part == kAutoSet || !(RowToPartCodes(heading, p, s) || RowToPartCodes(heading - 2, p, s)))
      show_one_group(kAutoSet, 0, true, true);
    else
      show_groupset(p, true, true);
  } else if (heading < selected) {
    std::int64_t p = 0, s = 0;
    if (RowToPartCodes(selected - (rows + 1), p, s)) send_change_active_group(p, s, true);
  }
  _trigger_unfiled();
  return true;
}
