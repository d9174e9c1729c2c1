// The library controller's menu commands and the messages it answers.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using namespace Controller;

namespace {

// The copy-references submenu offers the first 500 other libraries: ids
// above the last copy target belong to the group controller.
constexpr std::int32_t kMaxCopyTargets =
    static_cast<std::int32_t>(MenuId::kLastCopyTarget - MenuId::kFirstCopyTarget + 1);

// Both bounds count as targets, so a library's position in the list is its id minus
// kFirstCopyTarget, from 0 up to kMaxCopyTargets - 1.
bool IsCopyTarget(std::int64_t menuId) {
  return menuId >= MenuId::kFirstCopyTarget && menuId <= MenuId::kLastCopyTarget;
}

}  // namespace

// Says whether this controller or one of its subcontrollers answers the command, not whether it
// can run now; IsMenuEnabled decides that. The subcontrollers are asked last, so an id listed here
// is claimed even when none of them knows it.
bool CLibraryController::IsMenuHandled(std::int64_t menuId) {
  using namespace MenuId;
  static const std::int64_t ids[] = {kFileExport,
                                     kFileSaveCopy,
                                     kShareLibraryInvite,
                                     kActivityFeed,
                                     kEditCopyFormatted,
                                     kNewReference,
                                     kEditReferences,
                                     kLinkToPdf,
                                     kConvertPdfLinks,
                                     kRenamePdfs,
                                     kConvertFigures,
                                     kFindFullText,
                                     kFindFullTextAuthenticate,
                                     kRestoreTrash,
                                     kCopyReferences,
                                     kCopyToNewLibrary,
                                     kCopyToLocalLibrary,
                                     kCopyToChosenLibrary,
                                     kUnnamed51,
                                     kViewSourceRecord,
                                     kViewRelatedRecords,
                                     kCreateCitationReport,
                                     kMarkAsRead,
                                     kMarkAsUnread,
                                     kUnnamed1591,
                                     kCreateNewLibrary,
                                     kUnnamed1595,
                                     kUnnamed1596,
                                     kUnnamed1630,
                                     kSubjectBibliography,
                                     kFindMissingLinks,
                                     kRemoveMissingLinks};
  for (std::int64_t id : ids)
    if (id == menuId) return true;
  if (IsCopyTarget(menuId)) return true;
  for (auto& sub : m_subControllers)
    if (sub->IsMenuHandled(menuId)) return true;
  return false;
}

// Tests run from general to specific: an unbuilt command is refused first, then the switch decides
// by library state, then the copy targets, and whatever is left goes to the subcontrollers. title
// and menuCode are written only by some cases, so the caller must set them beforehand. An
// exception counts as disabled.
bool CLibraryController::IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                                       std::int64_t& menuCode) {
  try {
    // The state is wrapped in lambdas so that each query runs only when a case reaches it; the &&
    // chains below stop at the first failing test.
    auto online = [&] { return is_online_group_selected(); };
    auto trash = [&] { return is_trash_active(); };
    auto readOnly = [&] { return _is_read_only(); };
    auto selected = [&] { return get_selected_count(); };
    // A command whose performer is not built stays disabled, whatever its state.
    if (const ControllerCommand* command = FindCommand(menuId); command && !command->IsBuilt())
      return false;
    using namespace MenuId;
    switch (menuId) {
      case kFileExport:
      case kSubjectBibliography:
        // Exporting formats in an output style: without a style folder there is none.
        return !online() && get_showing_count() > 0 && Ovalith::StyleUtils::HasValidStyles();
      case kFileSaveCopy:
        return true;
      case kShareLibraryInvite:
        return !readOnly() && !_is_team_library();
      case kActivityFeed:
        return _has_activity();
      case kEditCopyFormatted:
        return selected() > 0;
      case kNewReference:
        return !online() && !readOnly() && !trash() && !_is_read_only_active();
      // Unlike the PDF commands below, this one tests neither the trash nor an online group, so
      // references selected there can be edited as long as the library is writable.
      case kEditReferences:
        return !readOnly() && selected() > 0;
      // Linking needs exactly one reference: with 0 or 2 selected it is disabled, while the batch
      // commands in the next case accept any number above 0.
      case kLinkToPdf:
        return !online() && !readOnly() && !trash() && selected() == 1;
      case kConvertPdfLinks:
      case kRenamePdfs:
      case kConvertFigures:
        return !online() && !readOnly() && !trash() && selected() > 0;
      case kFindFullText:
        return !online() && !readOnly() && !trash() && selected() > 0 &&
               CFindFullTextTasks::CanUseFindFullText();
      case kFindFullTextAuthenticate:
        return CFindFullTextTasks::CanUseAuthenticate();
      case kRestoreTrash:
        // The code and the title are set before the test, so the caller receives them even when
        // the answer is false, which is when hiding matters.
        menuCode = kHideWhenDisabled;
        title = load_string(89);
        return !readOnly() && trash() && selected() > 0;
      // This is the submenu itself, which stays open to the user in any state; its items are
      // enabled one by one through their own ids.
      case kCopyReferences:
        menuCode = kCopyReferences;
        return true;
      // The reverse of most cases: this copy is offered only while an online group is selected.
      case kCopyToLocalLibrary:
        return !readOnly() && !trash() && online() && selected() > 0;
      case kUnnamed51:
      case kUnnamed1632:
        return false;
      case kViewSourceRecord:
      case kViewRelatedRecords:
      case kCreateCitationReport:
        return !online() && !trash() && _menu_enable_open_link(menuId, nullptr);
      case kMarkAsRead:
      case kMarkAsUnread:
        menuCode = kHideWhenDisabled;
        return _menu_enable_change_read_status(menuId);
      case kCreateNewLibrary:
        return !readOnly();
      case kFindMissingLinks:
        return !online();
      // Removing changes the library and so needs write access; finding, one case above, is
      // allowed in a read-only library too.
      case kRemoveMissingLinks:
        return !readOnly() && !online();
      // The copy targets form a range of ids and cannot be listed as cases, so they are tested
      // after the switch.
      default:
        break;
    }
    if (menuId == kCopyToNewLibrary || menuId == kCopyToChosenLibrary || IsCopyTarget(menuId))
      return _menu_enable_named_library(menuId);
    return _enable_subcontroller_menu(menuId, focus, title, menuCode);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

// The copied records are of no use to a menu command, so the list is dropped here; the
// kCopyRecords message calls the same _copy_records and hands its list back.
void CLibraryController::_menu_handle_copy_references(std::int64_t menuId) {
  RecordListPtr copied;
  (void)_copy_records(menuId, copied);
}

// Runs the command without testing whether it is enabled; _handle_do_menu_item makes that test
// before it calls here. Ids without a branch, kFileExport among them, go to the subcontrollers,
// and if none claims the id nothing happens.
void CLibraryController::Menu(std::int64_t menuId, bool focus) {
  try {
    using namespace MenuId;
    if (menuId == kShareLibraryInvite) {
      // Held at 0 while the sharing call runs. Any new way out between these two assignments must
      // put it back to 1.
      m_bCanClose = 0;
      _menu_handle_file_share();
      m_bCanClose = 1;
    } else if (menuId == kEditReferences) {
      send_show_dialog(DialogId::kEditReferences);
    } else if (menuId == kRestoreTrash) {
      _menu_handle_recover_from_trash();
    } else if (menuId == kCopyToNewLibrary || menuId == kCopyToLocalLibrary ||
               menuId == kCopyToChosenLibrary || IsCopyTarget(menuId)) {
      _menu_handle_copy_references(menuId);
    } else if (menuId == kViewSourceRecord || menuId == kViewRelatedRecords ||
               menuId == kCreateCitationReport) {
      _menu_handle_open_link(menuId);
    } else if (menuId == kMarkAsRead || menuId == kMarkAsUnread) {
      _menu_handle_change_read_status(menuId);
    } else if (menuId == kFindMissingLinks) {
      _menu_handle_find_missing_links();
    } else if (menuId == kRemoveMissingLinks) {
      _remove_missing_links();
    } else {
      _handle_subcontroller_menu(menuId, focus);
    }
  } catch (...) {
    Common::LogCaught();
    // An exception from sharing skips the reset in its branch, so it is done here. For other
    // commands this does no harm, since their branches leave the flag alone.
    m_bCanClose = 1;
  }
}

bool CLibraryController::DynamicMenu(std::int64_t part, std::int64_t subPart,
                                     std::vector<Controller::dynamic_menu_item>& items) {
  // Only the copy-references submenu is filled at run time; for any other part the items are left
  // untouched.
  if (part != MenuId::kDynamicMenuPart || subPart != MenuId::kCopyReferences) return false;
  return _menu_build_copy_references(items);
}

// Every subcontroller that claims the id runs it; the loop does not stop at the first.
void CLibraryController::_handle_subcontroller_menu(std::int64_t menuId, bool focus) {
  for (auto& sub : m_subControllers)
    if (sub->IsMenuHandled(menuId)) sub->Menu(menuId, focus);
}

// One claiming subcontroller that enables the command is enough, and the search stops there. One
// that refuses may already have written title or menuCode, and those values stay.
bool CLibraryController::_enable_subcontroller_menu(std::int64_t menuId, bool focus,
                                                    std::wstring& title, std::int64_t& menuCode) {
  for (auto& sub : m_subControllers)
    if (sub->IsMenuHandled(menuId) && sub->IsMenuEnabled(menuId, focus, title, menuCode))
      return true;
  return false;
}

// Shared by the two fixed copy items and the numbered targets. All need a selection outside the
// trash, and all are disabled when the list of libraries cannot be read.
bool CLibraryController::_menu_enable_named_library(std::int64_t menuId) {
  if (is_trash_active()) return false;
  Ovalith::CBasePtr<HVServices::IDatabaseList> others;
  if (!_get_user_databases(others)) return false;
  const std::int64_t selected = get_selected_count();
  // These two do not point into the list, so their ids must be kept away from the index test
  // below. For a target, with 3 libraries in the list, kFirstCopyTarget + 2 passes and
  // kFirstCopyTarget + 3 does not.
  if (menuId == MenuId::kCopyToNewLibrary || menuId == MenuId::kCopyToChosenLibrary)
    return selected > 0;
  // The item must still name a library of the list: the list may have
  // shrunk since the menu was built.
  return selected > 0 && menuId - MenuId::kFirstCopyTarget < others->GetCount();
}

bool CLibraryController::_menu_build_copy_references(
    std::vector<Controller::dynamic_menu_item>& items) {
  std::wstring text;
  // A text that cannot be loaded leaves out its item instead of adding a blank one.
  if (LoadString(92, text)) items.push_back({MenuId::kCopyToNewLibrary, text});
  if (LoadString(93, text)) items.push_back({MenuId::kCopyToChosenLibrary, text});
  items.push_back({MenuId::kSeparator, L""});
  Ovalith::CBasePtr<HVServices::IDatabaseList> others;
  // Without the list the submenu still has its fixed items.
  if (_get_user_databases(others)) {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    // Caps the loop so that no id passes kLastCopyTarget: with 620 libraries, i runs from 0 to 499
    // and the rest are not offered.
    const std::int32_t n = std::min(others->GetCount(), kMaxCopyTargets);
    for (std::int32_t i = 0; i < n; ++i) {
      DatabasePtr db;
      // A library that cannot be opened from the list is skipped, yet its index stays used up. If
      // entry 1 fails, entries 0 and 2 still get kFirstCopyTarget + 0 and + 2.
      if (others->GetDatabaseAt(i, db.Out()) != 0 || !db) continue;
      std::wstring name;
      Ovalith::CBasePtr<HVServices::IString> value;
      if (ext &&
          ext->GetDatabaseProperty(db.get(), DatabaseProperty::kLibraryOwner, value.Out()) == 0 &&
          value)
        name = pf::utf8ToWideReplacing(value->c_str());
      // The title stands in when there is no extension, the property cannot be read or its text is
      // empty. A library with neither gets no item.
      if (name.empty()) get_database_title(db.get(), name);
      // The id must come from i, not from the number of items added, because
      // _menu_enable_named_library compares the same offset with the length of the list.
      if (!name.empty()) items.push_back({MenuId::kFirstCopyTarget + i, name});
    }
  }
  return !items.empty();
}

bool CLibraryController::_menu_enable_change_read_status(std::int64_t menuId) {
  try {
    RecordListPtr selection;
    if (_is_read_only() || !get_selected_list(selection)) return false;
    const std::int64_t n = selection->GetCount();
    // With several references the states may be mixed, so none is looked at and both commands are
    // enabled.
    if (n > 1) return true;
    if (n < 1) return false;
    OZRecord record;
    LoadXML(selection.get(), 0, record);
    // Only the text "1" means read; an empty field or any other value counts as unread.
    const bool read = record.GetField(HVServices::Fields::kRead) == CStyledString(L"1");
    // Offers just the command that changes something: a field of "1" enables kMarkAsUnread and
    // disables kMarkAsRead.
    return read ? menuId == MenuId::kMarkAsUnread : menuId == MenuId::kMarkAsRead;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

// Writes "1" or "0", the same texts the enabling test compares with, to the whole selection,
// including references already in that state.
void CLibraryController::_menu_handle_change_read_status(std::int64_t menuId) {
  RecordListPtr selection;
  if (get_selected_list(selection))
    _set_field_in_references(selection.get(), HVServices::Fields::kRead,
                             menuId == MenuId::kMarkAsRead ? L"1" : L"0");
}

bool CLibraryController::_set_field_in_references(HVServices::IRecordList* list,
                                                  HVServices::FieldID field,
                                                  const std::wstring& text) {
  DatabasePtr db = _get_current_database();
  if (!db) return false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (!ext) return false;
  // SetFieldText reports success as 0, which is turned into true here. The field is set for the
  // whole list in one call.
  if (ext->SetFieldText(db.get(), list, field, text.c_str(), 0, 0) != 0) return false;
  // The library's automatic groups follow their members' changes by themselves.
  return true;
}

void CLibraryController::_menu_handle_recover_from_trash() {
  RecordListPtr selection;
  if (!get_selected_list(selection)) return;
  RecordListPtr restored;
  // The refresh is sent only after a successful restore; on failure the display is left as it was.
  if (!_salvage_records(selection.get(), restored)) return;
  // The trash among the automatic groups shows what is left.
  send(RefreshPartsMsg{
      {Controller::GroupSetPart::kAutomatic, 0, 2, 0, DisplayedGroupMsg::kTrashGroup}});
}

bool CLibraryController::_handle_is_menu_enabled(std::int64_t menuId) {
  std::wstring title;
  // The title and code are needed only by a real menu, so both are thrown away on return.
  std::int64_t code = -1;
  return IsMenuEnabled(menuId, false, title, code);
}

// A message can ask for a command at any time, so the enabling test is made here first. True means
// that the command was enabled and started, not that it succeeded: Menu catches its own
// exceptions.
bool CLibraryController::_handle_do_menu_item(std::int64_t menuId) {
  try {
    if (!_handle_is_menu_enabled(menuId)) return false;
    Menu(menuId, false);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}
