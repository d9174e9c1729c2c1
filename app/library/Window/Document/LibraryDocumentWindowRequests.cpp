// What the engine, the controllers and other windows ask of a library window: showing and
// selecting records, handing out lists and the library, posting groups.
#include "HVServices/ResultCodes.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/pdfview/Window/OZReadOnlyQuery.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextConversion.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/Window.h"

namespace {

// Hands an object out through an out pointer: the caller gets a reference of its own.
template <class T>
void handOut(T** out, Ovalith::CBasePtr<T> object) {
  // Whatever the caller's pointer holds is released first, so it must be null or a reference the
  // caller owns; an uninitialised pointer would be released as if it were an object.
  if (*out) (*out)->Release();
  *out = object.Detach();
}

std::wstring wideName(const pf::String& name) {
  return Common::WideText(name);
}

// A null name is read as an empty one, and bytes that are not valid UTF-8 are replaced rather than
// refused.
std::wstring wideName(const char* utf8) {
  return pf::utf8ToWideReplacing(utf8 ? utf8 : "");
}

// The group controller's answer to a post or a delete as the engine reads it: its refusals
// (-2: no set takes the group, or an argument is missing; -3: creation refused or failed)
// are 23008, anything else 0.
HVServices::HVResult postingResult(std::int64_t answer) {
  return answer == -2 || answer == -3 ? HVServices::kErrNoProperty : 0;
}

}  // namespace

// --- showing and selecting

Ovalith::CBasePtr<HVServices::IRecordList> LibraryDocument::currentRecordList() const {
  // The list pane's pointer is wrapped in a counted one, so the caller can keep the list even if
  // the pane moves on to another. Without a pane the result is null.
  return Ovalith::CBasePtr<HVServices::IRecordList>(
      libraryRecordList() ? libraryRecordList()->currentRecordList() : nullptr);
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryDocument::GetSelectedRecordList() {
  return libraryRecordList() ? libraryRecordList()->GetSelectedRecordList() : nullptr;
}

void LibraryDocument::setRecordList(HVServices::IRecordList* list) {
  if (libraryRecordList()) libraryRecordList()->setRecordList(list);
}

void LibraryDocument::displayRecordList_selectedRecordList(HVServices::IRecordList* records,
                                                           HVServices::IRecordList* selection) {
  displayRecordList_recordSelection_selectedRecordList(records, LibraryRecordList::kSelectGiven,
                                                       selection);
}

void LibraryDocument::displayRecordList_recordSelection_selectedRecordList(
    HVServices::IRecordList* records, std::int32_t mode, HVServices::IRecordList* selection) {
  // Both lists are held for the call: showing one may let the other go.
  Ovalith::CBasePtr<HVServices::IRecordList> shown(records), selected(selection);
  if (libraryRecordList())
    libraryRecordList()->displayRecordList_recordSelection_selectedRecordList(shown.get(), mode,
                                                                              selected.get());
}

void LibraryDocument::sortAndDisplayRecordList_recordSelection_selectedRecordList(
    HVServices::IRecordList* records, std::int32_t mode, HVServices::IRecordList* selection) {
  if (libraryRecordList())
    libraryRecordList()->sortAndDisplayRecordList_recordSelection_selectedRecordList(records, mode,
                                                                                     selection);
}

// Shows the current list again with a new selection. The list is held in a local, because the pane
// is handed the very list it may let go of while displaying.
void LibraryDocument::selectRecords(HVServices::IRecordList* selection) {
  Ovalith::CBasePtr<HVServices::IRecordList> shown = currentRecordList();
  displayRecordList_selectedRecordList(shown.get(), selection);
}

void LibraryDocument::scrollToFirstSelectedRecord() {
  if (libraryRecordList()) libraryRecordList()->scrollToFirstSelectedRecord();
}

void LibraryDocument::UpdateQuickEdit(bool force) {
  if (libraryRecordList()) libraryRecordList()->UpdateQuickEdit(force);
}

void LibraryDocument::reloadData() {
  if (libraryRecordList()) libraryRecordList()->reloadData();
}

// Without a list pane the answer comes from the pasteboard alone: it must hold serialized records.
// pasteClipboard, by contrast, needs the pane and returns false without one.
bool LibraryDocument::canPasteClipboard() const {
  if (LibraryRecordList* list = libraryRecordList()) return list->canPasteClipboard();
  return pf::Pasteboard::general()->hasType(kRecordListSerializedDataType);
}

bool LibraryDocument::pasteClipboard() {
  LibraryRecordList* list = libraryRecordList();
  return list && list->pasteClipboard();
}

void LibraryDocument::handleReadOnlyQuery(const pf::Notification& notification) {
  // Only the library whose pane asks answers: the object is this document or one of its
  // views. With several libraries open, another library's answer would be wrong.
  pf::Object* asker = notification.object().objectValue().get();
  // The document itself or its list's table view counts as the asker. The comparison is by
  // address, so a notification without an object matches neither unless there is a pane whose
  // table view is null.
  bool mine = asker == this;
  if (!mine && libraryRecordList() && asker == libraryRecordList()->tableView()) mine = true;
  if (!mine) return;
  auto query = notification.userInfo().objectValue();
  // The answer travels back inside the query object that came with the notification. User info of
  // another type casts to null and is ignored.
  auto* holder = dynamic_cast<OZReadOnlyQuery*>(query.get());
  if (holder) holder->answer = IsReadOnly();
}

// --- the engine's window requests

std::vector<pf::Object*> LibraryDocument::getOZViews() {
  std::vector<pf::Object*> views;
  if (libraryRecordList() && libraryRecordList()->tableView())
    views.push_back(libraryRecordList()->tableView());
  if (GroupsPaneController* groups = groupsViewController(); groups && groups->outline())
    views.push_back(groups->outline());
  return views;
}

HVServices::HVResult LibraryDocument::display_selecting(IRecordList* records,
                                                        IRecordList* selection) {
  // Both lists are held across the two steps, since setting the new list may drop the last other
  // reference to either. selectRecords then reads the shown list back from the pane, so the list
  // has to be set first.
  Ovalith::CBasePtr<HVServices::IRecordList> shown(records), selected(selection);
  setRecordList(shown.get());
  selectRecords(selected.get());
  return 0;
}

// Type 0 gives the list on show, 1 the selected records and 2 the result of GetRecordList. On any
// other type, or when there is no such list, the caller's pointer is left as it was and
// kErrNoProperty comes back.
HVServices::HVResult LibraryDocument::getRecords_ofType(IRecordList** records,
                                                        HVServices::IUIDatabase::RecordType type) {
  if (!records) return HVServices::kErrNoProperty;
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  // The switch works on a plain number, so a value from the engine outside these three ends in the
  // default branch.
  switch (static_cast<int>(type)) {
    case 0:
      list = currentRecordList();
      break;
    case 1:
      list = GetSelectedRecordList();
      break;
    case 2:
      list = GetRecordList();
      break;
    default:
      return HVServices::kErrNoProperty;
  }
  if (!list) return HVServices::kErrNoProperty;
  handOut(records, std::move(list));
  return 0;
}

HVServices::HVResult LibraryDocument::getDatabase(HVServices::IDatabase** database) {
  Ovalith::CBasePtr<HVServices::IDatabase> user = getUserDatabase();
  // Both checks come before handOut, which reads and writes through the pointer; on failure
  // nothing has been written.
  if (!database || !user) return HVServices::kErrNoProperty;
  handOut(database, std::move(user));
  return 0;
}

// The type is passed as the group argument of the post, with no renaming, with sorting, and
// without a group set.
HVServices::HVResult LibraryDocument::display_asGroup_ofType(IRecordList* records,
                                                             const pf::String& name,
                                                             std::int64_t type) {
  return postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(type, name, false, records, true,
                                                                 nullptr);
}

// Kind 1 with records takes those records out of the view and tells the window's controllers. Kind
// 3 does nothing. Everything else reloads the list, including kind 1 when no records are given.
// The result is 0 in each case.
HVServices::HVResult LibraryDocument::refresh_with(std::int32_t kind, IRecordList* records) {
  if (kind == 1 && records) {
    Ovalith::CBasePtr<HVServices::IRecordList> shown = currentRecordList();
    Ovalith::CBasePtr<HVServices::IRecordList> left;
    Refloom::IRecordListExtension* lists = GetRecordListExtension();
    // With A, B and C on show and B passed in, the pane is given A and C, with kKeepRow and no
    // selection list. If the difference can't be computed the view stays as it is, but the
    // notification below is still sent.
    if (shown && lists && lists->Difference(shown.get(), records, left.Out()) == 0 && left)
      displayRecordList_recordSelection_selectedRecordList(left.get(), LibraryRecordList::kKeepRow,
                                                           nullptr);
    // Packed into a local because the notification is given its address; it is sent undeferred, so
    // the local outlives the call.
    HVServices::ParameterVector removed = Controller::RecordsTrashedMsg{records, true}.Pack();
    (void)sendControllerNotification_pParams_bDefer(Controller::RecordsTrashedMsg::kCode, &removed,
                                                    false);
  } else if (kind != 3) {
    reloadData();
  }
  return 0;
}

HVServices::HVResult LibraryDocument::postToGroups(std::int64_t code,
                                                   HVServices::ParameterVector& v) {
  // The window's own group controller posts, and its answer is the engine's; without one
  // the request goes to whichever controllers of the window listen, as every notification.
  if (Controller::CGeneralController* groups = getGroupController())
    return postingResult(groups->AcceptMessage(code, &v));
  (void)sendControllerNotification_pParams_bDefer(code, &v, false);
  // Whatever the listening controllers answer is dropped on this path, so the engine hears of a
  // refusal only when the window has its own group controller.
  return 0;
}

HVServices::HVResult LibraryDocument::postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
    std::int64_t group, const pf::String& groupName, bool rename, IRecordList* records, bool sort,
    const char* groupSetId) {
  try {
    // The message carries the addresses of these two locals, not copies, so both must stay alive
    // until postToGroups returns. The same holds for the names and the search spec in the methods
    // below.
    const std::wstring name = wideName(groupName);
    const std::string setId = groupSetId ? groupSetId : "";
    HVServices::ParameterVector v =
        Controller::PostGroupMsg{group,   &name, rename,
                                 records, sort,  setId.empty() ? nullptr : &setId}
            .Pack();
    return postToGroups(Controller::PostGroupMsg::kCode, v);
  } catch (...) {
    // Whatever was thrown, a failed conversion as well as a lack of memory, is logged and reported
    // as kErrMemory, so no exception crosses into the engine. The other posting methods end the
    // same way.
    Common::LogCaught();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult LibraryDocument::postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
    const pf::String& name, const char* searchSpecXml, bool rename, IRecordList* records,
    const char* groupSetId) {
  try {
    const std::wstring wide = wideName(name);
    // A missing search spec is parsed as empty text. Parsing happens inside the try, so a spec
    // that makes it throw ends as an error code and nothing is posted.
    Common::SearchSpec spec =
        Common::StorableSearchSpec(std::string(searchSpecXml ? searchSpecXml : ""));
    // Here the set id goes through as it was given, without the step from empty to null that the
    // plain group post makes.
    HVServices::ParameterVector v =
        Controller::PostSmartGroupMsg{&wide, &spec, rename, records, groupSetId}.Pack();
    return postToGroups(Controller::PostSmartGroupMsg::kCode, v);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult LibraryDocument::postAutoGroup_pRecords_icon_iconLarge(
    const pf::String& name, IRecordList* records, std::int64_t icon, std::int64_t iconLarge) {
  try {
    const std::wstring wide = wideName(name);
    // The two icon values are passed on untouched; the variant below hands over a file extension
    // in their place.
    HVServices::ParameterVector v =
        Controller::PostAutoGroupMsg{&wide, records, icon, iconLarge}.Pack();
    return postToGroups(Controller::PostAutoGroupMsg::kCode, v);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult LibraryDocument::postAutoGroupWithIconRule_pRecords_szExt(
    const char* name, IRecordList* records, const char* extension) {
  try {
    // The name arrives as UTF-8 here rather than as a pf::String, so the other wideName overload
    // is used and null becomes an empty name.
    const std::wstring wide = wideName(name);
    HVServices::ParameterVector v =
        Controller::PostAutoGroupIconRuleMsg{&wide, records, extension}.Pack();
    return postToGroups(Controller::PostAutoGroupIconRuleMsg::kCode, v);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult LibraryDocument::deleteAutoGroup(const char* name) {
  try {
    const std::wstring wide = wideName(name);
    HVServices::ParameterVector v = Controller::DeleteAutoGroupMsg{&wide}.Pack();
    // A deletion goes through the same mapping as a post: an answer of -2 or -3 from the group
    // controller becomes kErrNoProperty, anything else 0.
    return postToGroups(Controller::DeleteAutoGroupMsg::kCode, v);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrMemory;
  }
}

// The close is only asked for; the result is 0 even when there is no window, so it does not tell
// the engine whether the library closed.
HVServices::HVResult LibraryDocument::closeDatabase() {
  if (pf::Window* window = windowForSheet()) window->performClose(window);
  return 0;
}

std::int64_t LibraryDocument::getGroupPanelSortOrder() {
  // Any nonzero answer is reduced to 1, so callers can rely on getting 0 or 1.
  return sendControllerNotification_pParams_bDefer(Controller::BusMsg::kGroupPanelSortOrder,
                                                   nullptr, false) != 0
             ? 1
             : 0;
}
