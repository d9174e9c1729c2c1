// The library controller's citation-index links, missing file links, sharing,
// activity feed and journal-matching hand-off.
#include "HVServices/FieldIds.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IParsedRecord.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/IMissingLinksGroup.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/OZWeb/SyncAccount.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CitationLinkAddress.h"
#include "app/library/controllers/LibrarySyncServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"

using namespace Controller;

namespace {

constexpr std::int64_t kMissingLinksIcon = 1060;

// The journal-matching service knows us by this id.
std::wstring JournalMatchingClientId() {
  return SyncAccount::ClientId("journalMatchingClientId");
}

// A reference that fails to load is returned with readable set to false instead of throwing, so
// one bad record does not end a report over many. The log call is the once-only kind because
// enabling the menu comes through here too.
CitationLinkAddress::Reference readReference(HVServices::IRecordList* list, std::int64_t index) {
  CitationLinkAddress::Reference r;
  try {
    OZRecord record;
    LoadXML(list, index, record);
    r.accession = record.GetField(HVServices::Fields::kAccessionNumber).text;
    r.url = record.GetField(HVServices::Fields::kUrl).text;
    r.provider = record.GetField(HVServices::Fields::kDatabaseProvider).text;
  } catch (...) {
    Common::LogCaughtOnce();
    r.readable = false;
  }
  return r;
}

}  // namespace

// ---- Citation-index links ----

bool CLibraryController::_selected_record_as_list(RecordListPtr& list) {
  ParameterVector p;
  // An answer of 0 means there is no single selected reference, and callers then turn to the whole
  // selection.
  if (send(SelectedRecordIdMsg::kCode, &p) == 0) return false;
  // The window hands over the record id with a reference of its own.
  Ovalith::CBasePtr<HVServices::IString> key = SelectedRecordIdMsg::Take(p);
  if (!key || !create_record_list(list)) return false;
  // If the key cannot be added the answer is still true but the list is null. Callers therefore
  // test the list as well, and do not fall back to the whole selection in this case.
  if (list->AddRecordKey(key->c_str()) != 0) list = nullptr;
  return true;
}

// The two report commands only need a count: of the selection for one, of the given list for the
// other. The remaining commands are judged by their first reference, taken from the given list,
// else the single selection, else the selected list.
bool CLibraryController::_menu_enable_open_link(std::int64_t command,
                                                HVServices::IRecordList* given) {
  try {
    if (command == MenuId::kCreateCitationReport) return get_selected_count() > 0;
    if (command == MenuId::kGroupCitationReport) return given && given->GetCount() > 0;
    RecordListPtr list(given);
    if (!list && !_selected_record_as_list(list)) {
      // The failed attempt may have left a newly created list behind, so it is dropped before the
      // selection is fetched.
      list = nullptr;
      get_selected_list(list);
    }
    if (!list || list->GetCount() == 0) return false;
    return CitationLinkAddress::CanOpen(command, readReference(list.get(), 0), load_string(125));
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

std::wstring CLibraryController::_get_url_from_selected_list(std::int64_t command,
                                                             HVServices::IRecordList* given) {
  try {
    RecordListPtr list(given);
    // The group report works on a given list only. Without one it gets an empty address and never
    // uses the selection in its place.
    if (!list && command != MenuId::kGroupCitationReport) {
      // The citation report covers the whole selection, so it skips the attempt to narrow it to
      // one reference.
      if (command == MenuId::kCreateCitationReport || !_selected_record_as_list(list)) {
        list = nullptr;
        get_selected_list(list);
      }
    }
    if (!list) return L"";
    const bool report =
        command == MenuId::kCreateCitationReport || command == MenuId::kGroupCitationReport;
    // With five references in the list a report reads all five and another command reads one. The
    // minimum keeps an empty list from being read at index 0.
    const std::int64_t n = report ? list->GetCount() : std::min<std::int64_t>(1, list->GetCount());
    std::vector<CitationLinkAddress::Reference> refs;
    for (std::int64_t i = 0; i < n; ++i)
      refs.push_back(readReference(list.get(), i));
    const std::wstring base =
        static_cast<const wchar_t*>(Common::Preferences::strLinksGatewayBaseUrl);
    return CitationLinkAddress::Build(command, refs, base, load_string(125), load_string(126));
  } catch (...) {
    Common::LogCaught();
    return L"";
  }
}

// With open false this is only a check, answering 1 or 0. With open true it answers the length of
// the launched address, so a result above zero means a page was requested, and 0 means that
// nothing was launched.
std::int64_t CLibraryController::_handle_do_open_record_link(std::int64_t command, bool open,
                                                             HVServices::IRecordList* list) {
  RecordListPtr held(list);
  // Opening checks again what enabling checked: the request may come from elsewhere.
  if (!_menu_enable_open_link(command, list)) {
    // Only the report commands explain a refusal, and only when opening was asked for, so a mere
    // check stays silent.
    if (open &&
        (command == MenuId::kCreateCitationReport || command == MenuId::kGroupCitationReport)) {
      std::int32_t result = 0;
      DisplayError(std::int64_t{81}, result, 0);
    }
    return 0;
  }
  if (!open) return 1;
  const std::wstring address = _get_url_from_selected_list(command, list);
  // The address depends on record fields and a preference, so it is tested before it is launched.
  // One that fails the test ends like an empty one: with the error for reports, silently for other
  // commands.
  if (!address.empty() && CitationLinkAddress::IsOpenableAddress(address)) {
    LaunchURL(address);
    return static_cast<std::int64_t>(address.size());
  }
  if (command == MenuId::kCreateCitationReport || command == MenuId::kGroupCitationReport) {
    std::int32_t result = 0;
    DisplayError(std::int64_t{81}, result, 0);
  }
  return 0;
}

// The null list makes the called methods use the window's selection.
void CLibraryController::_menu_handle_open_link(std::int64_t command) {
  _handle_do_open_record_link(command, true, nullptr);
}

// ---- Missing file links ----

bool CLibraryController::_default_missing_links_list(RecordListPtr& list) {
  // The library's records are required, the trash's are optional: if the trash is absent or cannot
  // be read, the list still holds the library's own. Both the search and the removal use this
  // list, so they cover the same records.
  if (!m_pDatabase || m_pDatabase->GetAllRecords(list.Out()) != 0 || !list) return false;
  RecordListPtr trashed;
  if (m_pTrash && m_pTrash->GetAllRecords(trashed.Out()) == 0 && trashed)
    (void)list->AppendList(trashed.get());
  return true;
}

void CLibraryController::_menu_handle_find_missing_links() {
  // A search that could not run or whose EndProgress answered false also yields 0, so message 50
  // appears then as well.
  if (_post_missing_links_autogroup(nullptr) == 0) {
    std::int32_t result = 0;
    DisplayMessage(std::int64_t{50}, result, 0);
  }
}

// A null list stands for the library together with its trash. The answer is the number of
// references with a missing link, and an autogroup is displayed only when that is at least one.
std::int64_t CLibraryController::_post_missing_links_autogroup(HVServices::IRecordList* given) {
  RecordListPtr list(given);
  if (!list && !_default_missing_links_list(list)) return 0;
  RecordListPtr found;
  const std::int64_t n = _find_missing_links(list.get(), found);
  if (n < 1) return n;
  std::wstring name;
  if (LoadString(49, name))
    display_as_autogroup(name, found.get(), kMissingLinksIcon, kMissingLinksIcon, nullptr);
  return n;
}

// Walks the list and collects the keys of records whose file link is missing. Every record is
// checked against the database its key belongs to, since the list may mix library and trash
// records. Records without a readable key or database are passed over.
std::int64_t CLibraryController::_find_missing_links(HVServices::IRecordList* list,
                                                     RecordListPtr& found) {
  HVServices::IProgress* progress = GetProgressService();
  if (!progress || !list || !create_record_list(found)) return 0;
  const std::wstring title = load_string(67);
  const std::int64_t count = list->GetCount();
  progress->BeginProgress(0, static_cast<std::int32_t>(count), title.c_str());
  for (std::int64_t i = 0; i < count; ++i) {
    // A false answer stops the walk early. Whether what was found so far counts is decided by
    // EndProgress at the end: if that answers false, the result is 0.
    if (!progress->UpdateProgress(static_cast<std::int32_t>(i))) break;
    Ovalith::CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    DatabasePtr db;
    if (!get_database(key->c_str(), db)) continue;
    if (IMissingLinksGroup::IsMissingLink(db.get(), key->c_str()))
      (void)found->AddRecordKey(key->c_str());
  }
  return progress->EndProgress() ? found->GetCount() : 0;
}

// Finds the groups by name, using string 49, the same string _post_missing_links_autogroup names
// its group with; the two must stay in step. Every group id returned is deleted. Failures are
// logged here, so the removal of the links goes on regardless.
void CLibraryController::_delete_missing_links_autogroup() {
  try {
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    if (!m_pDatabase || m_pDatabase->GetGroups(groups.Out()) != 0 || !groups) return;
    const std::string name = pf::wideToUtf8Replacing(load_string(49));
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (groups->GetGroupIdsByName(name.c_str(), 2, ids.Out()) != 0 || !ids) return;
    for (std::uint32_t i = 0; i < ids->size(); ++i)
      (void)groups->DeleteGroup(ids->item(static_cast<std::int32_t>(i)));
  } catch (...) {
    Common::LogCaught();
  }
}

// The order matters: confirm, delete the autogroup, save open edits, remove the links, refresh the
// shown list, report. Nothing is changed unless the warning is answered with 1.
void CLibraryController::_remove_missing_links() {
  try {
    std::int32_t answer = 0;
    if (!DisplayWarning(std::int64_t{51}, answer, 1) || answer != 1) return;
    _delete_missing_links_autogroup();
    RecordListPtr shown;
    // Edits still open in the window must be stored first, since the removal works on the records
    // in the databases. If they cannot be saved, no links are removed.
    if (!get_showing_list(shown) || !send_save_modified_records(shown.get())) return;
    std::int64_t removed = 0;
    RecordListPtr changed;
    RecordListPtr list;
    if (_default_missing_links_list(list)) {
      if (Refloom::IDatabaseExtension* ext = GetDatabaseExtension()) {
        Ovalith::CBasePtr<HVServices::IProgress> progress(GetProgressService());
        // A failed removal is counted as none removed, which leads to message 54 below.
        if (ext->RemoveMissingLinks(m_pDatabase.get(), list.get(), &removed, changed.Out(),
                                    progress.get()) != 0)
          removed = 0;
      }
    }
    std::int32_t result = 0;
    if (removed == 0) {
      DisplayMessage(std::int64_t{54}, result, 0);
      return;
    }
    // This count has to be taken before Intersect, which cuts the changed list down to the
    // references now showing. If 12 links went from 9 references and 4 of those are showing, the
    // message says 12 and 9 while 4 are passed on for display.
    const std::int64_t changedCount = changed ? changed->GetCount() : 0;
    if (changed && changed->Intersect(shown.get()) == 0)
      send_display_list(shown.get(), changed.get(), false);
    std::wstring text;
    replace_placeholders(load_string(53), {std::to_wstring(removed), std::to_wstring(changedCount)},
                         text);
    DisplayMessage(text, result, 0);
  } catch (...) {
    Common::LogCaught();
  }
}

// ---- Sharing ----

void CLibraryController::_store_account(Transfer::ITransferDetails* details) {
  // The account is read from the preferences at each call, so a sign-in made after the settings
  // changed uses the new values. Callers run this just before they authenticate.
  details->SetInfo(Transfer::kUser,
                   static_cast<const wchar_t*>(Common::Preferences::strSyncUserName));
  details->SetInfo(Transfer::kPassword,
                   static_cast<const wchar_t*>(Common::Preferences::strSyncPassword));
}

void CLibraryController::_menu_handle_file_share() {
  try {
    // The dialog needs a library set up for sync and then an account that passes the upgrade step.
    // The second is attempted only if the first succeeds. Transfer errors are shown to the user,
    // other failures are only logged.
    if (send(BusMsg::kConfigureSyncLibrary, nullptr) > 0 &&
        LibrarySyncServices::Current().attempt_account_upgrade(false, m_pTransferDetails.get()))
      send_show_dialog(DialogId::kShareLibrary);
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
  } catch (...) {
    Common::LogCaught();
  }
}

std::int64_t CLibraryController::_handle_do_share_group(const std::string* groupId,
                                                        const std::wstring* name) {
  try {
    if (!groupId || !name) return 0;
    // When the dialog is not built, the request is sent on at once, without the sync setup or the
    // account step.
    if (!DialogId::IsBuilt(DialogId::kShareLibrary))
      return send_show_dialog(DialogId::kShareLibrary);
    if (send(BusMsg::kConfigureSyncLibrary, nullptr) <= 0 ||
        !LibrarySyncServices::Current().attempt_account_upgrade(false, m_pTransferDetails.get()))
      return 0;
    // The message is given the caller's own pointers, so both strings must stay alive until this
    // call returns.
    return send_show_dialog(ShareGroupDialogMsg{groupId, name, AsBaseController()});
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

// Tells the sharing commands which service call to make: true for a group, false for an empty id,
// which callers treat as the whole library. A group whose GUID cannot be had throws instead of
// answering false; otherwise a request meant for one group would be carried out on the entire
// library.
bool CLibraryController::_set_group_details(const std::string& groupId) {
  if (groupId.empty()) return false;
  // A GUID left by an earlier request must never stand for this group.
  if (m_pTransferDetails) m_pTransferDetails->SetInfo(Transfer::akGroupID, "");
  std::string guid;
  // The listener writes the GUID through the pointer in the message, so both its answer and the
  // string are checked.
  if (send(GetGroupGuidMsg{&groupId, &guid}) <= 0 || guid.empty()) throw Transfer::errConnect;
  m_pTransferDetails->SetInfo(Transfer::akGroupID, guid.c_str());
  return true;
}

// The transfer details carry the arguments, so they are filled in before the service is called.
// With a group id the group is shared with the invitees; without one they are invited to the
// library. Only transfer errors are caught and displayed here, anything else passes to the caller.
bool CLibraryController::_handle_invite_members(const InviteMembersMsg& request) {
  try {
    if (!m_pTransferDetails) return false;
    m_pTransferDetails->SetInfo(Transfer::kInviteList, static_cast<void*>(request.invitees));
    m_pTransferDetails->SetInfo(Transfer::kInviteMessage, request.message->c_str());
    m_pTransferDetails->SetInfo(Transfer::kReadOnly, std::int64_t{request.readOnly ? 1 : 0});
    if (request.groupId && _set_group_details(*request.groupId))
      LibrarySyncServices::Current().share_group(m_pTransferDetails.get());
    else
      LibrarySyncServices::Current().invite_members(m_pTransferDetails.get());
    return true;
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
    return false;
  }
}

bool CLibraryController::_handle_get_library_details(const GetLibraryDetailsMsg& request,
                                                     std::int64_t& seats) {
  try {
    if (!m_pTransferDetails) return false;
    // The service call receives the caller's member list by pointer, so the list must outlive the
    // request.
    m_pTransferDetails->SetInfo(Transfer::kSharedUserList, static_cast<void*>(request.members));
    if (request.groupId && _set_group_details(*request.groupId))
      LibrarySyncServices::Current().get_shared_group_details(m_pTransferDetails.get());
    else
      LibrarySyncServices::Current().get_library_details(m_pTransferDetails.get());
    // A seat limit that cannot be read is reported as 0 and does not fail the request.
    if (m_pTransferDetails->GetInfo(Transfer::kMaxSeats, seats) != Transfer::errNone) seats = 0;
    return true;
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
    return false;
  }
}

std::int64_t CLibraryController::_handle_reinvite_member(const ReinviteMemberMsg& request) {
  try {
    const SharedLibraryUser* member = request.member;
    if (!m_pTransferDetails) return 0;
    // For a group, inviting again means sharing it again, and that call takes a list, so the
    // single address is wrapped in one. The library has a call of its own that takes the address
    // directly.
    std::vector<std::wstring> one{member->email};
    if (request.groupId && _set_group_details(*request.groupId)) {
      m_pTransferDetails->SetInfo(Transfer::kInviteList, static_cast<void*>(&one));
      LibrarySyncServices::Current().share_group(m_pTransferDetails.get());
      m_pTransferDetails->SetInfo(Transfer::kInviteList, static_cast<void*>(nullptr));
    } else {
      m_pTransferDetails->SetInfo(Transfer::kEmail, member->email.c_str());
      LibrarySyncServices::Current().reinvite_member(m_pTransferDetails.get());
    }
    std::int32_t result = 0;
    DisplayMessage(std::int64_t{189}, result, 0);
    return result;
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
    return 0;
  }
}

// The two cases identify the person differently: a group member is revoked by email, a library
// member by token.
bool CLibraryController::_handle_revoke_member(const RevokeMemberMsg& request) {
  try {
    const SharedLibraryUser* member = request.member;
    if (!m_pTransferDetails) return false;
    if (request.groupId && _set_group_details(*request.groupId)) {
      m_pTransferDetails->SetInfo(Transfer::kEmail, member->email.c_str());
      LibrarySyncServices::Current().revoke_group_member(m_pTransferDetails.get());
    } else {
      m_pTransferDetails->SetInfo(Transfer::kToken, member->token.c_str());
      LibrarySyncServices::Current().revoke_member(m_pTransferDetails.get());
    }
    return true;
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
    return false;
  }
}

bool CLibraryController::_handle_update_permission(const UpdatePermissionMsg& request) {
  try {
    const SharedLibraryUser* member = request.member;
    const std::string* groupId = request.groupId;
    if (!m_pTransferDetails) return false;
    m_pTransferDetails->SetInfo(Transfer::kToken, member->token.c_str());
    // For an entry whose member flag is set the email is sent empty and the token alone identifies
    // the person. Setting it explicitly also clears an address left by an earlier request, as the
    // details object is shared by these commands.
    m_pTransferDetails->SetInfo(Transfer::kEmail, member->member ? L"" : member->email.c_str());
    // The value sent is the opposite of the entry's flag: readOnly set sends 0, not set sends 1.
    // In _handle_invite_members the flag is passed on as it is.
    m_pTransferDetails->SetInfo(Transfer::kReadOnly, std::int64_t{member->readOnly ? 0 : 1});
    if (groupId && _set_group_details(*groupId))
      LibrarySyncServices::Current().update_shared_group_permission(m_pTransferDetails.get());
    else
      LibrarySyncServices::Current().update_permission(m_pTransferDetails.get());
    return true;
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
    return false;
  }
}

std::wstring CLibraryController::SharedGroupPageAddress(const std::wstring& siteAddress,
                                                        const std::wstring& token,
                                                        const std::wstring& guid) {
  if (token.empty() || siteAddress.empty()) return L"";
  // Percent encoding works on UTF-8 bytes, hence the conversion there and back. It keeps
  // characters such as & or # inside a value from being read as the start of the next part of the
  // address.
  auto value = [](const std::wstring& v) {
    return pf::utf8ToWideReplacing(pf::Url::percentEncode(pf::wideToUtf8Replacing(v)));
  };
  // The session token travels in the fragment: browsers send no fragment to
  // the server and keep none in its logs; the page reads it and signs in.
  return siteAddress + L"/viewsharedgroup?partnerApp=Refloom&guid=" + value(guid) + L"#token=" +
         value(token);
}

// Expects authentication to have stored the token in the transfer details already. Without a token
// or a site address nothing is launched.
void CLibraryController::_open_shared_group_page(const std::wstring& guid) {
  if (!m_pTransferDetails) return;
  std::wstring token;
  if (Transfer::GetString(*m_pTransferDetails, Transfer::kAuthToken, token) != Transfer::errNone)
    return;
  CSitePrefs site;
  std::wstring address;
  site.GetSetting(CSitePrefs::eWebSslServer, address);
  const std::wstring page = SharedGroupPageAddress(address, token, guid);
  if (!page.empty()) LaunchURL(page);
}

void CLibraryController::_handle_do_shared_group_click(const std::wstring* guid) {
  try {
    if (!guid || !m_pTransferDetails) return;
    _store_account(m_pTransferDetails.get());
    Ovalith::CBasePtr<HVServices::IProgress> progress(GetProgressService());
    // The old token is cleared so that the page can open only with one obtained by this sign-in.
    m_pTransferDetails->SetInfo(Transfer::kAuthToken, L"");
    if (!LibrarySyncServices::Current().do_authenticate(m_pTransferDetails.get(), progress.get()))
      return;
    _open_shared_group_page(*guid);
  } catch (Transfer::error e) {
    display_error(e, m_pTransferDetails.get());
  } catch (...) {
    Common::LogCaught();
  }
}

void CLibraryController::_handle_do_open_shared_group(const SharedItem* item,
                                                      ISharedGroupProgress* progress) {
  // A second click while the group is being opened starts nothing.
  if (!item || !progress || progress->IsActive() || !m_pTransferDetails) return;
  const std::wstring authorizing = load_string(183);
  // Starting the progress before the request is what makes the check above refuse a second click.
  progress->BeginProgress(0, 0, authorizing.c_str());
  _store_account(m_pTransferDetails.get());
  m_pTransferDetails->SetInfo(Transfer::kAuthToken, L"");
  Ovalith::CBasePtr<ISharedGroupProgress> onSuccessProgress(progress);
  Ovalith::CBasePtr<ISharedGroupProgress> onErrorProgress(progress);
  // The id is copied because the item belongs to the caller and may be gone when a handler runs.
  const std::wstring guid = item->id;
  // The handlers run later: they find this controller again by address and
  // do nothing when its window has closed meanwhile.
  CLibraryController* self = this;
  // Both handlers end the progress even if the window has closed, since a progress left active
  // would block the next attempt. On failure it is ended before the error is displayed. The
  // controller is looked up before it is used, as the captured pointer alone does not keep it
  // alive.
  LibrarySyncServices::Current().authenticate_async(
      m_pTransferDetails,
      [self, guid, onSuccessProgress] {
        if (IsLiveController(self)) self->_open_shared_group_page(guid);
        (void)onSuccessProgress->EndProgress();
      },
      [self, onErrorProgress](std::int32_t code) {
        (void)onErrorProgress->EndProgress();
        if (IsLiveController(self)) self->display_error(code, self->m_pTransferDetails.get());
      });
}

// ---- Journal matching ----

void CLibraryController::_handle_do_venuefit(HVServices::IRecordList* list) {
  // Exports each reference as XML, signs in, hands the citations to the service and opens its page
  // with the token and request id. References with no key or database are skipped, but a failed
  // export ends the whole command.
  if (!list || !m_pTransferDetails) return;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (!ext) return;
  std::vector<std::wstring> citations;
  for (std::int64_t i = 0; i < list->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    DatabasePtr db;
    if (list->GetRecordDatabase(key->c_str(), db.Out()) != 0 || !db) continue;
    Ovalith::CBasePtr<HVServices::IString> xml;
    HVServices::HVResult exported = ext->ExportRecord(db.get(), key->c_str(), 231, xml.Out());
    // Success without any text is turned into an error, so the text can be read below without a
    // null check.
    if (exported == 0 && !xml) exported = HVServices::kErrGeneric;
    // A reference that cannot be exported ends the command: the user is told why,
    // rather than sent to the service with part of the references.
    try {
      HVServices::FailOnError(exported);
    } catch (short) {
      return;
    }
    const std::string text = xml->c_str();
    const std::size_t first = text.find("<record>");
    if (first == std::string::npos) continue;
    const std::size_t last = text.rfind("</record>");
    // Keeps everything from the first opening tag through the last closing one, dropping the
    // wrapper around it. The 9 is the length of the closing tag: an opening tag at 40 and a last
    // closing tag at 500 give an end of 509 and 469 characters. Without a closing tag the rest of
    // the text is kept.
    const std::size_t end = last == std::string::npos || last < first ? text.size() : last + 9;
    citations.push_back(pf::utf8ToWideReplacing(text.substr(first, end - first)));
  }
  // With nothing to send, the user is not signed in at all.
  if (citations.empty()) return;
  try {
    // The details hold a pointer to a local vector. It is therefore reset to null after the
    // service calls and again in the handler for transfer errors, before the vector goes away.
    m_pTransferDetails->SetInfo(Transfer::kCitations, static_cast<void*>(&citations));
    _store_account(m_pTransferDetails.get());
    Ovalith::CBasePtr<HVServices::IProgress> progress(GetProgressService());
    auto& services = LibrarySyncServices::Current();
    const bool signedIn = services.do_authenticate(m_pTransferDetails.get(), progress.get());
    // These calls build on each other: authentication with the service, then the request id, then
    // the citations. An error in one throws and skips the rest.
    if (signedIn) {
      services.venuefit_authenticate(m_pTransferDetails.get(), progress.get());
      services.venuefit_get_request_id(m_pTransferDetails.get(), progress.get());
      services.venuefit_add_citations(m_pTransferDetails.get(), progress.get());
    }
    m_pTransferDetails->SetInfo(Transfer::kCitations, static_cast<void*>(nullptr));
    if (!signedIn) return;
    std::wstring token, request;
    (void)Transfer::GetString(*m_pTransferDetails, Transfer::kAuthToken, token);
    (void)Transfer::GetString(*m_pTransferDetails, Transfer::kRequestID, request);
    // The page needs both values, so a missing one ends the command without launching anything.
    if (token.empty() || request.empty()) return;
    CSitePrefs site;
    std::wstring address;
    site.GetSetting(CSitePrefs::eWebSslServer, address);
    auto value = [](const std::wstring& v) {
      return pf::utf8ToWideReplacing(pf::Url::percentEncode(pf::wideToUtf8Replacing(v)));
    };
    LaunchURL(address + L"/recommendjournal?token=" + value(token) + L"&req=" + value(request) +
              L"&partnerApp=" + value(L"Refloom 20") + L"&client_id=" +
              value(JournalMatchingClientId()));
  } catch (Transfer::error e) {
    m_pTransferDetails->SetInfo(Transfer::kCitations, static_cast<void*>(nullptr));
    display_error(e, m_pTransferDetails.get());
  }
}
