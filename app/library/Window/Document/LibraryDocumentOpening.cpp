// Opening a library file into its document.
#include <filesystem>
#include <optional>
#include <string>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IUIServicesExtension.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/CompressedLibraryExpanding.h"
#include "app/library/OpenedFileKind.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZDocumentController.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextConversion.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"

bool LibraryDocument::readFromFile_ofType(const pf::String& path, const std::string&) {
  m_lastError.clear();
  if (!GetRequest()) return false;
  releaseLibrary();
  m_strConvertedFile = pf::String();
  m_bOpenConvertedFile = false;
  pf::String toOpen = path;
  if (KindOfOpenedFile(path) == OpenedFileKind::kCompressedLibrary) {
    // The expansion says what went wrong itself.
    Ovalith::CP::v20::CPath library;
    if (!ExpandCompressedLibrary(Ovalith::CP::v20::CPath(Common::WidePath(path)), true, library))
      return false;
    m_strConvertedFile = pf::String::fromWide(library.str()).value_or(pf::String());
    m_bOpenConvertedFile = true;
    toOpen = m_strConvertedFile;
  }
  if (openLibrary(toOpen)) return true;
  // Nothing stays half-open: no database, no stores.
  releaseLibrary();
  return false;
}

bool LibraryDocument::openLibrary(const pf::String& toOpen) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  const auto file = toOpen.utf8();
  if (!service || !file) return false;
  (void)service->CreateDatabaseList(m_dbList.Out());
  if (!m_dbList) return false;
  try {
    // The library that is opened is the one checked: for a compressed library that is
    // the library expanded from it, never the archive.
    if (OZDocumentController::needsConversion(toOpen)) {
      showOpenFailure(HVServices::kErrConversionFailed);
      return false;
    }
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    HVServices::HVResult code = openDatabase(*file, 0, database);
    if (code == HVServices::kErrDataFolderMissing) {
      // Declining is the user's own choice: nothing further is said.
      if (!okToRebuildDataFolder(toOpen)) return false;
      _check_sync_data_folder_rebuild(file->c_str());
      code = openDatabase(*file, 1, database);
    }
    if (code != 0 || !database) {
      showOpenFailure(code != 0 ? code : HVServices::kErrGeneric);
      return false;
    }
    (void)m_dbList->AddDatabase(database.get());
    // A library whose figure or file store cannot be reached does not open: its
    // attachments would be lost to every view.
    associateImages();
    Common::CDatabaseNotificationHelper::RegisterClient(database.get(), this);
  } catch (...) {
    // FailOnError queued the engine's message for the user.
    Common::LogCaught();
    if (m_lastError.empty()) m_lastError = "the library could not be opened";
    return false;
  }
  if (IsReadOnly()) {
    (void)OZBasicAlert(pf::String(u"Refloom"),
                       pf::String::format(Common::localized("IDS_DB_IS_READ_ONLY"), displayName()),
                       std::nullopt, std::nullopt, std::nullopt);
    return true;
  }
  try {
    spotlightStep(getUserDatabase().get());
  } catch (...) {
    // The library opens whatever the desktop search's step met; its message is not shown.
    Common::LogCaught();
    FailureReporter::shared().clearAllErrors();
  }
  return true;
}

HVServices::HVResult LibraryDocument::openDatabase(
    const std::string& path, std::int32_t rebuild,
    Ovalith::CBasePtr<HVServices::IDatabase>& database) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return HVServices::kErrNotImplemented;
  Ovalith::CBasePtr<HVServices::IDatabaseService> service(GetDatabaseService());
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  database.reset();
  return extension->OpenDatabase(service.get(), path.c_str(), 0, progress.get(), rebuild,
                                 database.Out());
}

void LibraryDocument::showOpenFailure(HVServices::HVResult code) {
  const char* key = code == HVServices::kErrConversionFailedReadOnly ? "IDS_DB_CONVERSION_FAILED_RO"
                    : code == HVServices::kErrConversionFailed       ? "IDS_DB_CONVERSION_FAILED"
                    : code == HVServices::kErrVersionNotSupported    ? "IDS_DB_BAD_VERSION"
                                                                     : nullptr;
  if (!key) {
    m_lastError =
        pf::String::fromWide(HVServices::FailureMessage(code)).value_or(pf::String()).displayUtf8();
    HVServices::FailOnError(code);  // queues the engine's message and throws
    return;
  }
  const pf::String message = pf::String::format(Common::localized(key), displayName());
  m_lastError = message.displayUtf8();
  (void)OZBasicAlert(pf::String(u"Refloom"), message, std::nullopt, std::nullopt, std::nullopt);
}

void LibraryDocument::_check_sync_data_folder_rebuild(const char* path) {
  const std::wstring synced = static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath);
  if (synced.empty() || !path) return;
  // The same library may be named through a link or with "..": the canonical forms are
  // compared, so a rebuilt data folder of the synchronised library is never missed (sync
  // would take its missing files for deletions).
  auto canonical = [](const std::filesystem::path& p) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(p, error);
    return error ? p.lexically_normal() : result;
  };
  const std::optional<std::wstring> wide = pf::utf8ToWide(path);
  if (!wide || canonical(*wide) != canonical(synced)) return;
  Common::Preferences::strSyncLastError = L"Client.DataFolder.Replaced";
  if (Refloom::IUIServicesExtension* services = GetUIServiceExtension())
    (void)services->PreferencesChanged();
}

bool LibraryDocument::okToRebuildDataFolder(const pf::String& path) {
  auto alert = pf::make<pf::Alert>();
  (void)alert->addButtonWithTitle(Common::localized("Cancel"));
  (void)alert->addButtonWithTitle(Common::localized("Open"));
  alert->setMessageText(
      pf::String::format(Common::localized("IDS_MISSING_DATA_FOLDER_TITLE"), path));
  alert->setInformativeText(Common::localized("IDS_MISSING_DATA_FOLDER_MSG"));
  alert->setAlertStyle(pf::AlertStyle::Warning);
  return alert->runModal() == 1001;
}

void LibraryDocument::associateImages() {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!database || !extension) HVServices::FailOnError(HVServices::kErrMemory);
  HVServices::FailOnError(extension->GetImageCollection(database.get(), m_pImages.Out()));
  HVServices::FailOnError(extension->GetPdfCollection(database.get(), m_pPdfs.Out()));
  if (!m_pImages || !m_pPdfs) HVServices::FailOnError(HVServices::kErrMemory);
}

void LibraryDocument::releaseLibrary() {
  Common::CDatabaseNotificationHelper::ForgetClient(this);
  m_pImages.reset();
  m_pPdfs.reset();
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  if (database) {
    (void)m_dbList->RemoveDatabase(database.get());
    (void)database->Close();
  }
  m_dbList.reset();
}
