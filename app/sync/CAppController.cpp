/*
 * Carries the application-wide side of sync: shared libraries, account sign-in, sync activation
 * and sync errors. Requests come in as bus messages through AcceptMessage or as the single menu
 * command handled here, and most go on to SyncHelper with the transfer details that Initialize
 * prepares. A listing fills m_sharedLibraries, which later requests for the list or for an owner
 * read. Opening a library prepares its file on disk, closes it again and sends the path to the
 * application as a message. Failures become a 0 or false answer, in some cases after an error
 * dialog.
 */
#include "app/sync/CAppController.h"

#include <system_error>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/sync/Sync/SyncHelper.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/KnownFolder.h"

namespace {

namespace BusMsg = Controller::BusMsg;
constexpr std::int64_t kAppSyncErrorString = 80;  // "IDS_SYNC_ERROR", "%1" the code

std::string appUtf8(const std::filesystem::path& path) {
  return path.string();
}

// The library's data folder: its file's path followed by " Data".
std::filesystem::path appDataFolder(const std::filesystem::path& file) {
  // The suffix follows the whole file name, extension included: "abc.oztk" gives "abc.oztk Data".
  // A library that is renamed therefore needs its folder renamed as well.
  return std::filesystem::path(file.string() + " Data");
}

// Ids and e-mail addresses: the Latin-1 part of code page 1252 carries them; anything else
// becomes "?".
std::string cp1252(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text)
    out += (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

void CAppController::Initialize() {
  (void)Refloom::SyncHelper::init_settings(m_details);
  // The details keep bare pointers to this controller and its map, so both must outlive their use.
  // The map pointer is how a listing reaches m_sharedLibraries, since list_shared_libraries is
  // given only the details.
  if (m_details) {
    (void)m_details->SetInfo(Transfer::kProxy, static_cast<void*>(AsBaseController()));
    (void)m_details->SetInfo(Transfer::kSharedLibraryMap, static_cast<void*>(&m_sharedLibraries));
  }
  // Listening starts after the details are set up, so no message arrives before the map is
  // registered with them.
  for (std::int64_t code : kListenedCodes)
    (void)Listen(code);
  m_initialized = true;
}

std::int64_t CAppController::AcceptMessage(std::int64_t code, Controller::ParameterVector* p) {
  try {
    switch (code) {
      case BusMsg::kDisplaySyncError:
        // The first parameter is the error code. The answer is what the user chose in the dialog,
        // not a plain success flag as in the other cases.
        return p && !p->empty() ? _display_error(static_cast<std::int32_t>((*p)[0])) : 0;
      case BusMsg::kSyncActivation:
        return Refloom::SyncHelper::do_sync_activation(false, m_details.get(),
                                                       ::GetProgressService())
                   ? 1
                   : 0;
      // Answers from the last listing without starting a new one; an empty map gives 0.
      case BusMsg::kGetSharedLibraryList: {
        auto request = Controller::GetSharedLibraryListMsg::Unpack(p);
        return request && request->list && _get_library_list(*request->list) ? 1 : 0;
      }
      case BusMsg::kOpenSharedLibrary: {
        auto request = Controller::OpenSharedLibraryMsg::Unpack(p);
        return request && request->library && _on_open_shared_library(*request->library) ? 1 : 0;
      }
      case BusMsg::kSharedLibraryOwner: {
        auto request = Controller::SharedLibraryOwnerMsg::Unpack(p);
        if (!request) return 0;
        // Only an empty map causes a new listing, with transfer errors kept off the screen. Once
        // anything is listed, an unknown id answers 0 without another exchange, and the caller's
        // owner string stays untouched.
        if (m_sharedLibraries.empty()) (void)_list_shared_libraries(false);
        auto it = m_sharedLibraries.find(*request->libraryId);
        if (it == m_sharedLibraries.end()) return 0;
        *request->owner = it->second.owner;
        return 1;
      }
      case BusMsg::kAuthenticate: {
        auto request = Controller::AuthenticateMsg::Unpack(p);
        return request && _handle_authenticate(request->userName, request->password) ? 1 : 0;
      }
      default:
        return 0;
    }
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// ---- the shared libraries

void CAppController::_menu_handle_file_open_shared_library() {
  // The chooser appears only when there is something to choose from.
  if (_list_shared_libraries(true))
    (void)send_show_dialog(Controller::DialogId::kSharedLibraryChooser);
}

bool CAppController::_list_shared_libraries(bool showErrors) {
  // Emptied first, so that a failed sign-in leaves no entries from an earlier listing and the
  // return value speaks for this attempt alone.
  m_sharedLibraries.clear();
  try {
    HVServices::IProgress* progress = ::GetProgressService();
    if (Refloom::SyncHelper::do_authenticate(m_details.get(), progress))
      Refloom::SyncHelper::list_shared_libraries(m_details.get(), progress);
  } catch (Transfer::error e) {
    if (showErrors) (void)_display_error(e);
  } catch (...) {
    Common::LogCaught();
  }
  // Judged by the map and not by how the calls ended: entries that arrived before an error still
  // count.
  return !m_sharedLibraries.empty();
}

bool CAppController::_get_library_list(std::vector<SharedItem>& list) {
  for (const auto& [id, item] : m_sharedLibraries)
    list.push_back(item);
  return !list.empty();
}

std::filesystem::path CAppController::SharedLibraryPath(const std::wstring& libraryId) {
  const std::filesystem::path support(
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, false).value_or(""));
  const std::filesystem::path id(libraryId);
  std::filesystem::path file = id;
  // Appending keeps dots that belong to the id: "a.b" gives "a.b/a.b.oztk", where replacing the
  // extension would lose the ".b".
  file += ".oztk";
  return support / "Refloom" / "Libraries" / id / file;
}

bool CAppController::_on_open_shared_library(const SharedItem& item) {
  // A library id names a folder: one that could leave "Libraries" is refused.
  const std::filesystem::path id(item.id);
  // This has to come before any path is built, because folders are created, renamed and removed
  // below it. The explicit length 2 keeps the null character in the search set; a string built
  // from the literal alone would stop before it.
  if (item.id.empty() || id.has_parent_path() || id.is_absolute() || id == "." || id == ".." ||
      item.id.find_first_of(std::wstring(L"\\\0", 2)) != std::wstring::npos)
    return false;
  const std::filesystem::path path = SharedLibraryPath(item.id);
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) return false;
  std::error_code ec;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  bool created = false;
  if (std::filesystem::exists(path, ec)) {
    bool classified = false;
    std::int32_t state = 0;
    // The state counts only when the call returns 0, and only states 1, 5 and 6 lead to a
    // conversion. Any other library is opened as it is.
    if (extension && extension->GetLibraryState(appUtf8(path).c_str(), &classified, &state) == 0 &&
        (state == 1 || state == 5 || state == 6)) {
      // The conversion writes to a second file beside the first, "abc-converted.oztk" for the id
      // "abc". If it reports failure, no file is swapped and the library is opened as it stands.
      std::filesystem::path converted = path.parent_path() / id;
      converted += "-converted.oztk";
      if (extension->ConvertLibrary(appUtf8(path).c_str(), appUtf8(converted).c_str(),
                                    ::GetProgressService(), 0) == 0) {
        std::filesystem::path backup = path.parent_path() / id;
        backup += "-backup.oztk";
        // The old file moves aside first to free its name for the converted one. The data folders
        // then follow in the same order, because their names derive from the file names.
        std::filesystem::rename(path, backup, ec);
        std::filesystem::rename(converted, path, ec);
        std::filesystem::rename(appDataFolder(path), appDataFolder(backup), ec);
        std::filesystem::rename(appDataFolder(converted), appDataFolder(path), ec);
        std::filesystem::remove(backup, ec);
        std::filesystem::remove_all(appDataFolder(backup), ec);
      }
    }
    (void)service->OpenDatabase(appUtf8(path).c_str(), 1, database.Out());
  } else {
    // On first opening, the id's own folder may not exist yet.
    std::filesystem::create_directories(path.parent_path(), ec);
    created = service->CreateDatabase(appUtf8(path).c_str(), 0, database.Out()) == 0;
  }
  // Covers a failed opening and a failed creation alike.
  if (!database) return false;
  if (extension) {
    // The id is written once, into a new file; the owner is written on every opening, so a changed
    // owner reaches an existing library.
    if (created)
      (void)extension->SetDatabaseProperty(
          database.get(), Controller::DatabaseProperty::kSharedLibraryId, cp1252(item.id).c_str());
    (void)extension->SetDatabaseProperty(
        database.get(), Controller::DatabaseProperty::kLibraryOwner, cp1252(item.owner).c_str());
  }
  // The application opens it again as a document of its own.
  (void)database->Close();
  // Drops this function's reference before the message goes out, so that it no longer holds the
  // file when the application opens it.
  database = nullptr;
  return send_open_library(path) != 0;
}

// ---- sign-in from the preferences, errors

bool CAppController::_handle_authenticate(const std::wstring* userName,
                                          const std::wstring* password) {
  // A null pointer is refused, whereas two empty strings are a valid request to clear the account.
  if (!userName || !password) return false;
  try {
    const std::wstring storedName =
        static_cast<const wchar_t*>(Common::Preferences::strSyncUserName);
    const std::wstring storedPassword =
        static_cast<const wchar_t*>(Common::Preferences::strSyncPassword);
    // An account cleared, or the one stored, needs no exchange with the service.
    const bool cleared = userName->empty() && password->empty();
    // Only a name and password that are both empty count as cleared. If authenticate throws, the
    // two assignments below are skipped and the stored account stays as it was.
    if (!cleared && (*userName != storedName || *password != storedPassword))
      Refloom::SyncHelper::authenticate(m_details.get(), ::GetProgressService(), *userName,
                                        *password);
    (void)(Common::Preferences::strSyncUserName = *userName);
    (void)(Common::Preferences::strSyncPassword = *password);
    return true;
  } catch (Transfer::error e) {
    (void)_display_error(e);
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

std::int64_t CAppController::_display_error(std::int32_t code) {
  // The user cancelled, so there is nothing to tell them.
  if (code == Transfer::errCancelled) return 0;
  try {
    std::wstring text;
    // The message held by the details comes first. The general text with the code in it serves
    // when there are no details, the lookup fails or the message is empty.
    if (!m_details ||
        Transfer::GetString(*m_details, Transfer::kMessage, text) != Transfer::errNone ||
        text.empty()) {
      text.clear();
      (void)LoadString(kAppSyncErrorString, text);
      // Only the first "%1" is replaced, so code 12 puts "12" in its place.
      if (const std::size_t at = text.find(L"%1"); at != std::wstring::npos)
        text.replace(at, 2, std::to_wstring(code));
    }
    std::int32_t answer = 0;
    return !text.empty() && DisplayError(text, answer, 0) ? answer : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

std::int64_t CAppController::send_open_library(const std::filesystem::path& path) {
  try {
    // The message carries the address of this local, which therefore has to live until Message
    // returns.
    const Ovalith::CP::v20::CPath library(path.wstring());
    Controller::ParameterVector v = Controller::OpenLibraryMsg{&library}.Pack();
    return Message(Controller::OpenLibraryMsg::kCode, &v, false);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// ---- the menu: only Open Shared Library

void CAppController::Menu(std::int64_t menuId, bool) {
  if (menuId == Controller::MenuId::kOpenSharedLibrary) _menu_handle_file_open_shared_library();
}
bool CAppController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&, std::int64_t&) {
  // Always enabled, whether or not an account is stored; the title and menu code are left
  // untouched.
  return menuId == Controller::MenuId::kOpenSharedLibrary;
}
bool CAppController::IsMenuHandled(std::int64_t menuId) {
  return menuId == Controller::MenuId::kOpenSharedLibrary;
}

// From here on the overrides decline: this controller offers no labels, settings, dynamic menus,
// mouse, drag or key handling of its own.
bool CAppController::GetLabel(std::int64_t, std::int64_t, std::wstring&) {
  return false;
}
bool CAppController::GetSettings(std::int64_t, std::int64_t, Controller::ISettings**) {
  return false;
}
bool CAppController::DynamicMenu(std::int64_t, std::int64_t,
                                 std::vector<Controller::dynamic_menu_item>&) {
  return false;
}
bool CAppController::Click(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CAppController::DoubleClick(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CAppController::RightClick(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CAppController::Drag(std::int64_t, std::int64_t, Controller::IClipSource*, bool) {
  return false;
}
bool CAppController::Drop(std::int64_t, std::int64_t, Controller::IClipSource*, bool) {
  return false;
}
bool CAppController::KeyDown(std::int64_t, std::int64_t, std::int64_t) {
  return false;
}
