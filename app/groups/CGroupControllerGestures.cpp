// The pane's gestures on the group controller: right clicks, keys, the hot spot, expansion,
// paste, and the drags of groups and group sets between and within sets.
#include <algorithm>
#include <string>
#include <vector>

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/GroupPaneMessages.h"
#include "foundation/Common/CaughtFailure.h"

using Controller::ParameterVector;
namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;
namespace ClipKind = Controller::ClipKind;

namespace {

// Passed on as the kind of click when a set's Click is called for a right click.
constexpr std::int64_t kGestureRightClick = 14;
constexpr std::int64_t kGestureHotSpotKind = 12;
// Answers of the drop and paste handlers, where 0 means refused. Drop only tests them against 0;
// the move value is also what a started drag hands to SetDrag.
constexpr std::int64_t kGestureAnswerMove = 8;
constexpr std::int64_t kGestureAnswerCopy = 4;

// The texts a clip source hands out come with a reference each, which the reader releases.
class ClipTexts {
 public:
  // Keeps a reference to the caller's vector, so the vector must be declared before this object
  // and outlive it.
  explicit ClipTexts(std::vector<std::int64_t>& words) : m_words(words) {}
  ~ClipTexts() {
    // Starts at 1 because word 0 identifies the group store and is no text; releasing it would
    // drop a reference nobody took.
    for (std::size_t i = 1; i < m_words.size(); ++i)
      if (auto* text = Wire::Pointer<HVServices::IString>(m_words[i])) text->Release();
  }
  // A copy would release the same texts a second time.
  ClipTexts(const ClipTexts&) = delete;
  ClipTexts& operator=(const ClipTexts&) = delete;

  // A missing word, a null pointer and a text without characters all give an empty string, so
  // callers need no separate checks. The result is a copy and stays good after the release.
  std::string at(std::size_t i) const {
    auto* text = i < m_words.size() ? Wire::Pointer<HVServices::IString>(m_words[i]) : nullptr;
    return text && text->c_str() ? std::string(text->c_str()) : std::string();
  }

 private:
  std::vector<std::int64_t>& m_words;
};

}  // namespace

// ---- clicks and keys

bool CGroupController::ClickEx(std::int64_t part, std::int64_t subPart, std::int64_t kind,
                               bool test) {
  // Without a group store, or for any other kind of click, the base class decides.
  if (kind != CGroupSetController::kHotSpot || !m_groups)
    return CGeneralController::ClickEx(part, subPart, kind, test);
  // The answer is false whether or not the hot spot did anything.
  if (!test) _handle_hotspot_click(part, subPart);
  return false;
}

void CGroupController::_handle_hotspot_click(std::int64_t part, std::int64_t subPart) {
  CGroupSetController* set = part >= kProfileSet ? SetOf(part) : nullptr;
  // A hot spot works only while the heading of its set can be seen.
  if (!set || !is_part_visible(part, CGroupSetController::kHeading)) return;
  // The set handles its own hot spot first. The activity feed opens only if the set accepted the
  // click and is the profile set.
  if (set->ClickEx(subPart, CGroupSetController::kHotSpot, kGestureHotSpotKind, false) &&
      part == kProfileSet) {
    ParameterVector v{part, subPart};
    (void)Message(Controller::WindowMsg::kShowActivityFeed, &v, false);
  }
}

bool CGroupController::RightClick(std::int64_t part, std::int64_t subPart, bool) {
  CGroupSetController* set = part >= kProfileSet ? SetOf(part) : nullptr;
  // A part code without a row in the pane has nothing to click on.
  if (!set || PartCodesToRow(part, subPart) < 0) return false;
  return set->Click(subPart, kGestureRightClick, false);
}

bool CGroupController::CanBeRenamed(std::int64_t part, std::int64_t subPart) {
  CGroupSetController* set = SetOf(part);
  return set && set->GetSubPartProperty(subPart, RowProperty::kRenamable, 0) != 0;
}

bool CGroupController::KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) {
  // This key acts on the selected row and ignores the part codes passed in. It returns false even
  // after the click was sent.
  if (key == Controller::KeyCommand::kHotSpot) {
    std::int64_t selPart = 0, selSub = 0;
    if (RowToPartCodes(selected_row(), selPart, selSub))
      (void)ClickEx(selPart, selSub, CGroupSetController::kHotSpot, false);
    return false;
  }
  if (key != Controller::KeyCommand::kCollapse && key != Controller::KeyCommand::kExpand)
    return false;
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  // Collapse and expand apply to a set as a whole, so they are taken on its heading only.
  if (!record || !record->set || subPart != CGroupSetController::kHeading) return false;
  // Only the key that would change the state is accepted: a collapsed set takes expand, an open
  // one takes collapse. The call below can therefore pass the inverted flag as the new state.
  const std::int64_t expected =
      record->collapsed ? Controller::KeyCommand::kExpand : Controller::KeyCommand::kCollapse;
  if (key != expected || !is_part_visible(part, CGroupSetController::kHeading)) return false;
  _toggle_set_expansion(part, !record->collapsed);
  return true;
}

// ---- expansion

void CGroupController::_toggle_set_expansion(std::int64_t part, bool collapse) {
  // -3 stands for no displayed group and fails the test for shownPart >= 0 at the end. The display
  // is read before the set collapses, because afterwards its row may be gone.
  std::int64_t shownPart = -3, shownSub = -3;
  if (!get_displayed_group(shownPart, shownSub)) shownPart = shownSub = -3;
  if (!set_collapsed(part, collapse)) return;
  if (part == kRootSet) {
    // The user sets follow the root set: hidden with it, shown again with it.
    std::vector<std::int64_t> user;
    // The codes are gathered first, so the loop that hides the sets does not walk m_set_list while
    // set_hidden works on it.
    for (std::int64_t code : m_set_list)
      if (code > kRootSet && code <= CGroupSetWrangler::kLastUserPartCode) user.push_back(code);
    for (std::int64_t code : user)
      (void)set_hidden(code, collapse);
  }
  redraw_one_group(part, CGroupSetController::kHeading);
  // A displayed heading stays in view when its own set collapses, so it does not count as lost.
  // With the root set, the user sets vanish whole, so there any row of theirs counts, headings
  // included.
  const bool shownInside = shownPart == part && shownSub != CGroupSetController::kHeading;
  const bool shownInUserSet =
      part == kRootSet && shownPart > kRootSet && shownPart <= CGroupSetWrangler::kLastUserPartCode;
  if (collapse && (shownInside || shownInUserSet)) {
    // A group that went out of sight gives the display to its set.
    send_change_active_group(part, CGroupSetController::kHeading, true);
    DisplayGroupParams shown;
    shown.selectionMode = 1;
    send_display_groupset(part, shown);
    return;
  }
  // The displayed group is still in view, but rows above it may have come or gone. Its row number
  // is worked out anew and the selection is put there.
  if (shownPart >= 0) {
    const std::int64_t row = PartCodesToRow(shownPart, shownSub);
    if (row >= 0) send_reorient_selected_row(row, true);
  }
}

// ---- paste

std::int64_t CGroupController::_handle_paste_records(bool test) {
  std::int64_t part = 0, subPart = 0;
  // The trash is refused as a target even if the clipboard holds references.
  if (!is_library_writable() || !get_displayed_group(part, subPart) || is_trash(part, subPart))
    return 0;
  CGroupSetController* set = SetOf(part);
  if (!set || set->GetSubPartProperty(subPart, RowProperty::kAcceptsReferences, 0) == 0 ||
      !send_library_can_paste_clipboard())
    return 0;
  // A test passes the same checks as a real paste and stops short of changing the library.
  if (!test && !send_library_paste_clipboard()) return 0;
  return kGestureAnswerCopy;
}

// ---- drags

bool CGroupController::Drag(std::int64_t part, std::int64_t subPart, Controller::IClipSource* clip,
                            bool test) {
  try {
    CGroupSetController* set = part >= kProfileSet ? SetOf(part) : nullptr;
    // Whether rows can be dragged is a property of the set and is asked once for groups and
    // heading alike.
    if (!set || !clip || set->GetProperty(CGroupSetController::SetProperty::kRowsDraggable, 0) == 0)
      return false;
    // The last group has a code of its own that IsGroupRow is not relied on to cover, so it is
    // tested beside it.
    if (CGroupSetController::IsGroupRow(subPart) || subPart == CGroupSetController::kLastGroup) {
      if (test) return true;
      std::string id;
      if (set->GetSubPartProperty(subPart, RowProperty::kIdText, Wire::Word(&id)) !=
          CGroupSetController::kWritten)
        return false;
      return _handle_drag(part, clip, ClipKind::kGroup, &id);
    }
    if (subPart != CGroupSetController::kHeading) return false;
    // The first m_fixed_count entries of m_set_list keep their places. With three fixed sets, a
    // set at index 2 cannot be dragged and one at index 3 can.
    const auto at = std::find(m_set_list.begin(), m_set_list.end(), part);
    if (at == m_set_list.end() ||
        at - m_set_list.begin() < static_cast<std::ptrdiff_t>(m_fixed_count))
      return false;
    return test || _handle_drag(part, clip, ClipKind::kGroupSet, nullptr);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CGroupController::_handle_drag(std::int64_t part, Controller::IClipSource* clip,
                                    std::int64_t kind, const std::string* groupId) {
  CGroupSetController* set = SetOf(part);
  std::string setId;
  if (!set || !set->GetSetId(setId)) return false;
  // This order is what the drop handlers read back: the group store, the id of the source set and,
  // for a group, its own id. setId is a local, so its address is good only until this method
  // returns.
  std::vector<std::int64_t> words{Wire::Word(m_groups.get()), Wire::Word(&setId)};
  if (groupId) words.push_back(Wire::Word(groupId));
  if (!clip->Put(kind, &words)) return false;
  // The drag is announced only once the clip has accepted the words.
  clip->SetDrag(kGestureAnswerMove);
  return true;
}

// ---- drops

bool CGroupController::Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* clip,
                            bool test) {
  try {
    CGroupSetController* set = part >= kProfileSet ? SetOf(part) : nullptr;
    if (!set || !clip) return false;
    // The first kind found decides, and a refusal does not fall through to the next. References
    // are tried first and need both drag-source kinds; they are accepted per row, while groups are
    // accepted per set.
    if (clip->IsAvailable(ClipKind::kDragSource) && clip->IsAvailable(ClipKind::kDragSourceQuery)) {
      if (set->GetSubPartProperty(subPart, RowProperty::kAcceptsReferences, 0) == 0) return false;
      return _handle_drop_records(part, subPart, clip, test, nullptr) != 0;
    }
    if (clip->IsAvailable(ClipKind::kGroup))
      return set->GetProperty(CGroupSetController::SetProperty::kTakesGroups, 0) != 0 &&
             _handle_drop_group(part, clip, test) != 0;
    if (clip->IsAvailable(ClipKind::kGroupSet))
      return _is_valid_set_drop(part, subPart) && _handle_drop_groupset(part, clip, test) != 0;
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

std::int64_t CGroupController::_handle_drop_group(std::int64_t part, Controller::IClipSource* clip,
                                                  bool test) {
  std::vector<std::int64_t> words;
  if (!clip->Get(ClipKind::kGroup, &words)) return 0;
  // Set up before the checks below, so that every early return still releases the texts.
  ClipTexts texts(words);
  // Only a group of this library moves; the first word names the library's group store.
  if (words.size() < 3 || words[0] != Wire::Word(m_groups.get())) return 0;
  CGroupSetController* source = m_wrangler.SetById(texts.at(1));
  CGroupSetController* target = SetOf(part);
  const std::string groupId = texts.at(2);
  // Dropping a group on the set it came from changes nothing and is refused.
  if (!source || !target || groupId.empty() || source == target) return 0;
  // A test has to leave before the first change to either set.
  if (test) return kGestureAnswerMove;
  return _perform_group_drop(source, target, groupId);
}

// Takes the group out of the source, adds it to the target, then tells the pane what became of its
// row and of the selection. It answers 0 only when the source does not hold the group; once the
// group is found the answer is a move, even if one of the sets refuses.
std::int64_t CGroupController::_perform_group_drop(CGroupSetController* source,
                                                   CGroupSetController* target,
                                                   const std::string& groupId) {
  const std::int64_t sourcePart = source->GetPartCode();
  const std::int64_t targetPart = target->GetPartCode();
  const std::int64_t s = source->GetSubPartFromID(groupId);
  if (s == CGroupSetController::kNotInSet || s == CGroupSetController::kFailed) return 0;
  const std::int64_t selected = selected_row();
  // Row numbers are taken before the sets change, because removing and adding shift them. -1 means
  // that the group has no row in the pane.
  const std::int64_t r0 = PartCodesToRow(sourcePart, s);
  const bool wasSelected = r0 != -1 && r0 == selected;
  const bool sourceShown = is_part_visible(sourcePart, CGroupSetController::kHeading);
  if (!source->ForgetGroup(s, false)) return kGestureAnswerMove;
  const std::int64_t added = target->AddGroup(groupId);
  if (added == CGroupSetController::kNotInSet || added == CGroupSetController::kFailed) {
    // Nothing took the group: its row leaves the source and the list is kept as it is.
    if (r0 != -1 && sourceShown) send_part_size_changed(sourcePart, -1, r0);
    _flush_sets();
    return kGestureAnswerMove;
  }
  _flush_sets();
  if (r0 != -1) (void)force_filter_state(targetPart, added, true);
  std::int32_t delta = 0;
  // The row the group has after the move, or -1 if it shows none in the target.
  const std::int64_t r1 = refresh_one_list(targetPart, groupId, delta);
  // With both rows known the pane gets one move; with only the old one, a removal; with only the
  // new one, an insertion.
  if (r0 != -1 && sourceShown) {
    if (r1 == -1)
      send_part_size_changed(sourcePart, -1, r0);
    else
      send_move_rows(sourcePart, r0, r1, 1);
  } else if (r1 != -1) {
    // The new row is inserted where it now stands, not only below the heading.
    send_part_size_changed(targetPart, 1, r1);
  }
  if (CGroupSetWrangler::_groupset* record = m_wrangler._get_set(targetPart);
      record && record->collapsed)
    redraw_one_group(targetPart, CGroupSetController::kHeading);
  // A selected group keeps the selection at its new row. If it has none, the first row of the
  // automatic set is shown instead.
  if (wasSelected) {
    if (r1 == -1)
      show_one_group(kAutoSet, 0, true, true);
    else
      send_reorient_selected_row(r1, false);
  } else if (selected != -1 && r0 != -1 && r1 != -1) {
    // Another row was selected and slides by one when the group passes it. A group going from row
    // 3 to 8 moves a selection on 5 up to 4; going from 8 to 3 it pushes that selection down to 6.
    if (r0 < selected && selected <= r1)
      send_reorient_selected_row(selected - 1, false);
    else if (r1 <= selected && selected < r0 && r1 > 0)
      send_reorient_selected_row(selected + 1, false);
  }
  return kGestureAnswerMove;
}

bool CGroupController::_is_valid_set_drop(std::int64_t part, std::int64_t subPart) {
  // Sets are dropped between sets, so only the end row of a set is a target.
  if (!is_library_writable() || subPart != CGroupSetController::kEndOfSet) return false;
  std::int64_t visible = 0;
  // Counts the fixed sets that are in view. With three of them visible, the target needs an index
  // of at least 2, which is the last visible one if the hidden ones come after it.
  for (std::size_t i = 0; i < m_set_list.size() && i < m_fixed_count; ++i)
    if (is_part_visible(m_set_list[i], CGroupSetController::kHeading)) ++visible;
  const auto at = std::find(m_set_list.begin(), m_set_list.end(), part);
  // -2 for an unknown part stays below the limit even when no fixed set is visible and the limit
  // is -1.
  const std::int64_t index = at == m_set_list.end() ? -2 : at - m_set_list.begin();
  return index >= visible - 1;
}

std::int64_t CGroupController::_handle_drop_groupset(std::int64_t part,
                                                     Controller::IClipSource* clip, bool test) {
  std::vector<std::int64_t> words;
  if (!clip->Get(ClipKind::kGroupSet, &words)) return 0;
  ClipTexts texts(words);
  // Two words are needed here, the store and the set id; a set from another library's store is
  // refused.
  if (words.size() < 2 || words[0] != Wire::Word(m_groups.get())) return 0;
  if (test) return kGestureAnswerMove;
  CGroupSetController* dragged = m_wrangler.SetById(texts.at(1));
  if (!dragged || !SetOf(part) || dragged == SetOf(part)) return 0;
  auto indexOf = [this](std::int64_t code) -> std::int64_t {
    const auto at = std::find(m_set_list.begin(), m_set_list.end(), code);
    return at == m_set_list.end() ? -2 : at - m_set_list.begin();
  };
  const std::int64_t n = indexOf(dragged->GetPartCode());
  const std::int64_t t = indexOf(part);
  // n == t + 1 means that the set already follows the target: dragging index 5 onto the end of
  // index 4 changes nothing.
  if (n < 0 || n == t + 1) return 0;
  return _perform_groupset_drop(dragged, n, t);
}

std::int64_t CGroupController::_perform_groupset_drop(CGroupSetController* set, std::int64_t from,
                                                      std::int64_t after) {
  try {
    const std::int64_t part = set->GetPartCode();
    const std::int64_t selected = selected_row();
    std::int64_t selPart = 0, selSub = 0;
    // Where the selection is: -3 for no selected row, -2 for a row in the moving set or in a set
    // outside the list, otherwise the index of its set. It is read before the move, while the old
    // rows still hold.
    std::int64_t selIndex = -3;
    if (RowToPartCodes(selected, selPart, selSub)) {
      const auto at = std::find(m_set_list.begin(), m_set_list.end(), selPart);
      selIndex = selPart == part || at == m_set_list.end() ? -2 : at - m_set_list.begin();
    }
    // The rows the set takes in the pane: its heading, its groups and its end row.
    const std::int64_t rows = get_groupset_count(part) + 1;
    // The set lands right after the target: at its index when it came from above it, one
    // further when it came from below. move_set builds the new list in a copy, so a failure
    // leaves the old one whole.
    const std::int64_t fixed = static_cast<std::int64_t>(m_fixed_count);
    // With three fixed sets, a drop after index 1 gives 3, the first free place. A set from 6
    // dropped after 4 goes to 5; one from 4 dropped after 6 goes to 6, since taking it out has
    // moved the target up to 5.
    const std::int64_t position = after < fixed ? fixed : (after >= from ? after : after + 1);
    if (!move_set(part, position)) return 0;
    // A selection inside the moved set is looked up again by its part codes. One in a set that was
    // passed shifts by the height of the moved set: with 4 rows moved from index 3 to after index
    // 6, a selected row 20 in the set at index 5 becomes 16.
    if (selIndex == -2)
      send_reorient_selected_row(PartCodesToRow(selPart, selSub), false);
    else if (selIndex >= 0 && from < selIndex && selIndex <= after)
      send_reorient_selected_row(selected - rows, false);
    else if (selIndex >= 0 && after < selIndex && selIndex < from)
      send_reorient_selected_row(selected + rows, false);
    return kGestureAnswerMove;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}
