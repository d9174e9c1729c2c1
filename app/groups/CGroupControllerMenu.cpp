// The group controller's menu commands, their enabling, and the double click that starts a
// rename.
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/GroupTypes.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace BusMsg = Controller::BusMsg;
namespace MenuId = Controller::MenuId;

namespace {

constexpr std::int64_t kShowAllReferences = 28;
constexpr std::int64_t kMayBeRenamed = 8;  // sub-part property
constexpr std::int64_t kFirstAddToGroupId = 589;
constexpr std::int64_t kLastAddToGroupId = 1588;
constexpr std::int64_t kAddReferencesToKind = 569;

bool menuTakesNewGroups(std::int64_t part) {
  return part == CGroupController::kAutoSet || part == CGroupController::kRootSet ||
         (part >= CGroupSetWrangler::kFirstUserPartCode &&
          part <= CGroupSetWrangler::kLastUserPartCode);
}

}  // namespace

bool CGroupController::focus_row(std::int64_t& part, std::int64_t& subPart) {
  return RowToPartCodes(Message(WindowMsg::kFocusGroupRow, nullptr, false), part, subPart);
}

bool CGroupController::is_library_writable() {
  try {
    ParameterVector v;
    return Message(BusMsg::kLibraryIsReadOnly, &v, false) == 0;
  } catch (...) {
    return true;
  }
}

bool CGroupController::IsMenuHandled(std::int64_t id) {
  return id == 0 || id == MenuId::kPasteAsPlainText || (id >= 28 && id <= 32) || id == 42 ||
         id == 43 || (id >= MenuId::kCreateGroup && id <= 574) || (id >= 579 && id <= 588) ||
         (id >= kFirstAddToGroupId && id <= kLastAddToGroupId);
}

bool CGroupController::IsMenuEnabled(std::int64_t id, bool focus, std::wstring& title,
                                     std::int64_t& kind) {
  try {
    std::int64_t part = 0, subPart = 0;
    switch (id) {
      case kShowAllReferences:
        return Message(WindowMsg::kShownReferenceCount, nullptr, false) !=
               Message(WindowMsg::kLibraryReferenceCount, nullptr, false);
      case MenuId::kCreateGroup:
        (void)LoadString(94, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kRenameGroup:
        (void)LoadString(97, title);
        return m_editable && focus && focus_row(part, subPart) &&
               subPart != CGroupSetController::kHeading && SetOf(part) &&
               SetOf(part)->GetSubPartProperty(subPart, kMayBeRenamed, 0) != 0 &&
               is_library_writable();
      case MenuId::kDeleteGroup:
        (void)LoadString(99, title);
        return m_editable && focus && focus_row(part, subPart) &&
               _delete_group(part, subPart, true) && is_library_writable();
      case MenuId::kAddReferencesTo:
        kind = kAddReferencesToKind;
        return true;
      default:
        // The other commands of the groups are not carried out yet: they stay disabled.
        return false;
    }
  } catch (...) {
    return false;
  }
}

void CGroupController::Menu(std::int64_t id, bool focus) {
  std::int64_t part = 0, subPart = 0;
  switch (id) {
    case kShowAllReferences: {
      send_change_active_group(kAutoSet, 0, true);
      DisplayGroupParams display;
      display.selectionMode = 1;
      send_display_group(kAutoSet, 0, display);
      return;
    }
    case MenuId::kCreateGroup: {
      CGroupSetController* set = nullptr;
      if (focus_row(part, subPart) &&
          (part == CGroupController::kRootSet ||
           (part != CGroupController::kAutoSet && menuTakesNewGroups(part))))
        set = SetOf(part);
      (void)post_group_to_set(set, GroupType::kCustom, nullptr, true, nullptr, false);
      _flush_sets();
      return;
    }
    case MenuId::kRenameGroup:
      if (m_editable && focus_row(part, subPart)) {
        if (!is_selected_group(part, subPart)) (void)Click(part, subPart, false);
        (void)DoubleClick(part, subPart, false);
      }
      return;
    case MenuId::kDeleteGroup:
      if (focus && focus_row(part, subPart) && _delete_group(part, subPart, true) &&
          _confirm_delete(part, subPart, true))
        (void)_delete_group(part, subPart, false);
      return;
    default:
      return;
  }
}

bool CGroupController::DoubleClick(std::int64_t part, std::int64_t subPart, bool testOnly) {
  CGroupSetController* set = SetOf(part);
  if (!m_editable || !set || set->GetSubPartProperty(subPart, kMayBeRenamed, 0) == 0) return false;
  if (!testOnly) {
    m_renaming_by_double_click = true;
    send_edit_name(part, subPart, true);
    m_renaming_by_double_click = false;
  }
  return true;
}
