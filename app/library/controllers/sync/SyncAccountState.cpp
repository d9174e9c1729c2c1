/*
 * Decides whether the open library may be synchronised with the account, and records how the last
 * run ended. Preferences hold the path and id of the account's library, which bind writes and
 * IsSyncLibrary compares; the library's own properties hold the user, which IsSafeToSync checks
 * before a run. ReadProperties loads the last sync time and USN into the session, and purge
 * empties the stored values and loads them again. RecordStatus keeps the outcome in preferences,
 * where IsPeriodicSyncEnabled and LastRunSucceeded read it.
 */
#include "app/library/controllers/sync/SyncAccountState.h"

#include <charconv>
#include <filesystem>

#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncInFlight.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/library/controllers/sync/SyncTexts.h"
#include "app/sync/Sync/SyncHelper.h"
#include "app/sync/SyncUsnContainer.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace {

namespace Property = Controller::DatabaseProperty;

// DisplayError stores server codes like this one as the last error. While it stands there,
// periodic sync stays off.
constexpr char kInvalidCredentials[] = "Server.AuthenticationToken.invalidUserCredentials";

SyncAccountState::Dialogs* gSyncAccountDialogs = nullptr;

// The whole text must be one number: "120" gives 120, while "", "12x" or a value too large for 64
// bits gives the fallback.
std::int64_t accountNumber(const std::string& text, std::int64_t fallback = 0) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// Whether two paths name the same library file. A copy elsewhere with the same name and
// the same library id is another library.
bool accountSameFile(const std::filesystem::path& one, const std::filesystem::path& other) {
  if (one.empty() || other.empty()) return false;
  // The file system's own comparison comes first because it sees through links, but it needs files
  // that exist. Otherwise the resolved, normalised paths are compared, and an error in resolving
  // either counts as different.
  std::error_code ec;
  if (std::filesystem::equivalent(one, other, ec) && !ec) return true;
  std::error_code ec1, ec2;
  const std::filesystem::path a = std::filesystem::weakly_canonical(one, ec1);
  const std::filesystem::path b = std::filesystem::weakly_canonical(other, ec2);
  return !ec1 && !ec2 && a.lexically_normal() == b.lexically_normal();
}

std::wstring accountPreference(const wchar_t* value) {
  return value ? value : L"";
}

}  // namespace

// The account's own dialogs, asked through the bag's controller.
bool SyncAccountState::Dialogs::do_sync_activation(bool fromSyncButton,
                                                   Transfer::ITransferDetails* details) {
  return Refloom::SyncHelper::do_sync_activation(fromSyncButton, details, nullptr);
}

bool SyncAccountState::Dialogs::do_activation_signup(bool fromSyncButton,
                                                     Transfer::ITransferDetails* details) {
  return Refloom::SyncHelper::do_activation_signup(fromSyncButton, details, nullptr);
}

SyncAccountState::Dialogs& SyncAccountState::Dialogs::Current() {
  static Dialogs none;
  return gSyncAccountDialogs ? *gSyncAccountDialogs : none;
}

void SyncAccountState::Dialogs::Install(Dialogs* dialogs) {
  gSyncAccountDialogs = dialogs;
}

// The library, session and in-flight items are held by reference and must outlive this object. The
// bound handler may be empty.
SyncAccountState::SyncAccountState(SyncLibrary& library, SyncSession& session,
                                   SyncInFlight& inFlight, std::function<void()> bound)
    : m_library(library), m_session(session), m_inFlight(inFlight), m_bound(std::move(bound)) {}

void SyncAccountState::ReadProperties() {
  Transfer::ITransferDetails* bag = m_session.Bag();
  // Reset first, so a library without the property doesn't keep the time of an earlier read.
  m_session.lastSyncTime = 0;
  std::string text;
  if (m_library.Property(Property::kLastSyncTime, text))
    m_session.lastSyncTime = accountNumber(text);
  std::string team;
  if (m_library.Property(Property::kSharedLibraryId, team)) {
    (void)bag->SetInfo(Transfer::akTeamGuid, team.c_str());
    if (!team.empty()) {
      std::string server;
      // The address must already be in the bag, since a failed read throws. The id is appended to
      // it: address "S" and id "T" become "S&shared_library_id=T".
      Transfer::ThrowOnError(Transfer::GetString(*bag, Transfer::akServer, server));
      server += "&shared_library_id=" + team;
      Transfer::ThrowOnError(bag->SetInfo(Transfer::akServer, server.c_str()));
    }
  }
  m_session.Usns().Initialize();
  CSitePrefs site;
  std::wstring usn;
  if (site.GetSetting(CSitePrefs::eSyncUsn, usn)) {
    // The fallback of -1 tells unreadable text from a real 0: "abc" leaves the container as
    // initialised, "0" updates it.
    const std::int64_t value = accountNumber(pf::wideToUtf8Replacing(usn), -1);
    if (value >= 0) (void)m_session.Usns().Update(value);
  }
}

bool SyncAccountState::IsPeriodicSyncEnabled() {
  CLibraryCoreController& controller = m_library.Controller();
  // A shared library passes even when automatic sync is switched off.
  if (!static_cast<bool>(Common::Preferences::bSyncAutomatically) &&
      !controller.send_library_is_shared())
    return false;
  if (pf::wideToUtf8Replacing(accountPreference(static_cast<const wchar_t*>(
          Common::Preferences::strSyncLastError))) == kInvalidCredentials)
    return false;
  if (!Refloom::SyncHelper::is_configured()) return false;
  // Every library has sync tracking, so only the account's record of its library tells
  // which one is synchronised.
  if (!controller.send_library_is_sync_database() || !IsSyncLibrary()) return false;
  SyncLibrary::DatabasePtr db;
  // Only a confirmed read-only database turns periodic sync off. If the database or the extension
  // can't be had, or the query fails, the answer stays true.
  if (!controller.send_get_user_database(db)) return true;
  bool readOnly = false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (ext && ext->IsReadOnly(db.get(), &readOnly) == 0 && readOnly) return false;
  return true;
}

bool SyncAccountState::Configure() {
  if (Refloom::SyncHelper::is_configured()) {
    if (IsSyncLibrary()) return true;
    const std::wstring syncPath =
        accountPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath));
    // With no library recorded there is nothing to replace, and binding a shared library leaves
    // the record alone, so neither asks. Otherwise the user must answer yes before this library
    // takes the recorded one's place; an alert that can't be shown counts as no.
    if (syncPath.empty() || m_library.Controller().send_library_is_shared()) return bind();
    std::int32_t answer = 0;
    if (m_library.Controller().DisplayWarning(SyncText::kMergeLibrary, answer, SyncAlert::kNoYes) &&
        answer == SyncAlert::kAnswerYes)
      return bind();
    return false;
  }
  if (Dialogs::Current().do_sync_activation(true, m_session.Bag())) return bind();
  return false;
}

bool SyncAccountState::IsSyncLibrary() {
  std::string path;
  if (!m_library.Controller().get_library_path(path)) return false;
  const std::wstring syncPath =
      accountPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath));
  if (!accountSameFile(path, pf::wideToUtf8Replacing(syncPath))) return false;
  // The path alone isn't enough, as another library may now lie there. A failed read leaves the id
  // empty, which is refused below, so two missing ids don't count as a match.
  std::string id;
  (void)m_library.Property(Property::kDatabaseId, id);
  const std::string prefId = pf::wideToUtf8Replacing(
      accountPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryID)));
  return !id.empty() && id == prefId;
}

bool SyncAccountState::bind() {
  SyncLibrary::DatabasePtr db;
  std::string path, id;
  // Both are fetched before any preference is written, so a failure here leaves the previous
  // record whole.
  if (!m_library.Database(db) || !m_library.Controller().get_library_path(path)) return false;
  (void)m_library.Property(Property::kDatabaseId, id);
  // A shared library doesn't displace the account's own library in the preferences.
  if (!m_library.Controller().send_library_is_shared()) {
    Common::Preferences::strSyncLibraryPath = pf::utf8ToWideReplacing(path).c_str();
    Common::Preferences::strSyncLibraryID = pf::utf8ToWideReplacing(id).c_str();
  }
  // Runs after the preferences are set, so the handler already sees the new binding.
  if (m_bound) m_bound();
  UpdateStatusGroup();
  return true;
}

bool SyncAccountState::LastRunSucceeded() {
  return accountPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError))
      .empty();
}

bool SyncAccountState::syncUser(std::string& user) {
  return Transfer::GetString(*m_session.Bag(), Transfer::akUID, user) == Transfer::errNone &&
         !user.empty();
}

// Compares the user stored in the library with the given one: 0 it couldn't be determined, 1 no
// user was ever stored, 2 the stored user is empty, 3 the same user, 4 another user. IsSafeToSync
// acts on these numbers.
std::int32_t SyncAccountState::expectedUser(const std::string& user) {
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    SyncLibrary::DatabasePtr db;
    if (!ext || !m_library.Database(db)) return 0;
    Ovalith::CBasePtr<HVServices::IString> value;
    const HVServices::HVResult rc =
        ext->GetDatabaseProperty(db.get(), Property::kSyncUser, value.Out());
    // Tested before the general failure, because a missing property is the normal state of a
    // library not yet linked.
    if (rc == HVServices::kErrNoProperty) return 1;
    if (rc != 0) return 0;
    const std::string stored = value ? value->c_str() : "";
    if (stored.empty()) return 2;
    return stored == user ? 3 : 4;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

bool SyncAccountState::IsSafeToSync() {
  CLibraryCoreController& controller = m_library.Controller();
  if (controller.send_library_is_shared()) return true;
  std::string user;
  if (!controller.send_library_is_sync_database() || !syncUser(user)) return false;
  std::int32_t answer = 0;
  const auto linkFailed = [&] {
    (void)controller.DisplayError(SyncText::kAccountLinkError, answer, SyncAlert::kOk);
    return false;
  };
  // True once the user is stored; otherwise the alert is shown and linkFailed supplies the false.
  const auto bindUser = [&] {
    return m_library.SetProperty(Property::kSyncUser, user) || linkFailed();
  };
  switch (expectedUser(user)) {
    case 1: {
      // A readable sync time without a user means the sync state belongs to no known account, so
      // it is purged before this user is stored.
      std::string last;
      if (m_library.Property(Property::kLastSyncTime, last) && !purge()) return linkFailed();
      return bindUser();
    }
    case 2:
      (void)controller.DisplayError(SyncText::kAccountInfoMissing, answer, SyncAlert::kOk);
      return false;
    case 3:
      return true;
    case 4:
      if (!controller.DisplayWarning(SyncText::kForgetAccount, answer, SyncAlert::kOkCancel) ||
          answer != SyncAlert::kAnswerOk)
        return false;
      // The purge comes before the new user is stored. If it fails, the old user remains and the
      // next attempt asks again instead of mixing two accounts' state.
      if (!purge()) return linkFailed();
      return bindUser();
    default:
      (void)controller.DisplayError(SyncText::kAccountError, answer, SyncAlert::kOk);
      return false;
  }
}

// Forgets what the library knows of its account, stopping at the first step that fails. Earlier
// steps aren't undone, so callers store a new user only after true.
bool SyncAccountState::purge() {
  if (!m_library.SetProperty(Property::kLastSyncTime, "")) return false;
  if (!m_library.SetProperty(Property::kReferencesUSN, "")) return false;
  if (!m_session.Usns().Clear()) return false;
  // The items of another account's creates are nothing of this one's.
  m_inFlight.Clear();
  // Must follow the emptying of the properties: the session then reads the empty time as 0.
  ReadProperties();
  SyncLibrary::SyncPtr sync;
  return m_library.Tracking(sync) && sync->PurgeTracking() == 0;
}

// The error text and the limit code are separate preferences, so clearing one leaves the other. An
// unknown status changes neither, but the status group is still told.
void SyncAccountState::RecordStatus(std::int32_t status, const wchar_t* text) {
  switch (status) {
    case kStatusError:
      // Never stored empty, because LastRunSucceeded takes an empty text for success.
      Common::Preferences::strSyncLastError = (text && *text) ? text : L"Low Memory";
      break;
    case kStatusErrorCleared:
      Common::Preferences::strSyncLastError = L"";
      break;
    case kStatusLimitCleared:
      Common::Preferences::nSyncFatalLimitCode = kLimitNone;
      break;
    case kLimitReached:
    case kLimitReferences:
    case kLimitGroups:
    case kLimitOther:
      Common::Preferences::nSyncFatalLimitCode = status;
      break;
    default:
      break;
  }
  UpdateStatusGroup();
}

std::int64_t SyncAccountState::DisplayError(Transfer::error code) {
  // A cancelled run is no failure: it shows nothing and leaves the last recorded outcome.
  if (code == Transfer::errCancelled) return 0;
  Transfer::ITransferDetails* bag = m_session.Bag();
  std::wstring serverCode;
  (void)Transfer::GetString(*bag, Transfer::kServerErrorCode, serverCode);
  const std::wstring last =
      accountPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError));
  const auto record = [&] {
    RecordStatus(kStatusError, serverCode.empty() ? L"Client.Error.Unknown" : serverCode.c_str());
  };
  // The same server code twice in a row is recorded but not shown again, so repeated runs don't
  // repeat the alert. An error without a server code is shown each time.
  if (!serverCode.empty() && serverCode == last) {
    record();
    return 0;
  }
  std::int64_t result = 0;
  try {
    CLibraryCoreController& controller = m_library.Controller();
    std::wstring text;
    // The message in the bag is preferred; without one, the general text is used with the error's
    // number in place of %1.
    if (Transfer::GetString(*bag, Transfer::kMessage, text) != Transfer::errNone || text.empty()) {
      (void)controller.LoadString(SyncText::kError, text);
      (void)CLibraryCoreController::replace_placeholder(L"%1", std::to_wstring(code), text);
    }
    std::int32_t answer = 0;
    if (!text.empty() && controller.DisplayError(text, answer, SyncAlert::kOk)) result = answer;
  } catch (...) {
    // The error is recorded below all the same; only its alert is lost.
    Common::LogCaught();
    result = 0;
  }
  record();
  return result;
}

void SyncAccountState::UpdateStatusGroup() {
  // Exceptions end here because callers have already stored their result, and a failed refresh
  // mustn't undo or hide it.
  try {
    Controller::ParameterVector v{m_library.Controller().send_library_is_sync_database() ? 1 : 0};
    (void)m_library.Send(Controller::BusMsg::kSyncStatusOfGroups, &v);
  } catch (...) {
    Common::LogCaught();
  }
}

bool SyncAccountState::UpdateClientTime() {
  std::string now;
  // The time comes from the bag rather than this computer's clock. Without one, the session and
  // the stored property keep their earlier time, and the result is still true.
  if (Transfer::GetString(*m_session.Bag(), Transfer::akSyncCurrentTime, now) ==
          Transfer::errNone &&
      !now.empty()) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(now.data(), now.data() + now.size(), value);
    if (ec == std::errc() && !now.empty()) m_session.lastSyncTime = value;
    (void)m_library.SetProperty(Property::kLastSyncTime, now);
  }
  return true;
}
