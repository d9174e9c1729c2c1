/*
 * Ties one engine database to one document. Reading a file closes the previous database, opens the
 * new one and registers the document for its change reports; a failed read leaves no database and
 * keeps the message for the caller. Change reports lead to refreshRecords, which touches just the
 * records that views have open. Closing and destruction both end in closeDatabase, which can run
 * more than once.
 */
#include "app/library/Window/LibraryDocument.h"

#include "Coreshelf/ReportFailure.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/SharedRecords/LibraryRecordManager.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

LibraryDocument::LibraryDocument() : m_libraryRecordManager(pf::make<LibraryRecordManager>(this)) {}

LibraryDocument::~LibraryDocument() {
  closeDatabase();
}

bool LibraryDocument::readFromFile_ofType(const pf::String& path, const std::string&) {
  m_lastError.clear();
  // The old library is closed before the open call writes into m_database; from here a failed read
  // leaves the document without a library.
  closeDatabase();
  HVServices::IDatabaseService* service = GetDatabaseService();
  std::optional<std::string> utf8 = path.utf8();
  HVServices::HVResult code = HVServices::kErrNotImplemented;
  // Without a service or a path that converts to UTF-8, the code stays kErrNotImplemented and
  // takes the failure path below.
  if (service && utf8) {
    code = service->OpenDatabase(utf8->c_str(), 0, m_database.Out());
    // Success without a database counts as a failure, so the registration below has a database to
    // work on.
    if (code == 0 && !m_database) code = HVServices::kErrGeneric;
  }
  if (code == 0) {
    // Records that views have open follow changes made to the library elsewhere.
    Common::CDatabaseNotificationHelper::RegisterClient(m_database.get(), this);
    return true;
  }
  m_database.reset();
  // A library that needs converting, or that no version of this engine opens, is
  // told as such; the general engine texts would call it a generic failure.
  const char* key = code == HVServices::kErrConversionFailedReadOnly ? "IDS_DB_CONVERSION_FAILED_RO"
                    : code == HVServices::kErrConversionFailed       ? "IDS_DB_CONVERSION_FAILED"
                    : code == HVServices::kErrVersionNotSupported    ? "IDS_DB_BAD_VERSION"
                                                                     : nullptr;
  std::wstring message = key ? Common::wLocalString(key) : std::wstring();
  if (message.empty()) message = HVServices::FailureMessage(code);
  m_lastError = pf::String::fromWide(message).value_or(pf::String()).displayUtf8();
  // Conversion, version and read-only refusals reach the user after the current event.
  reportFailure(code, message);
  return false;
}

void LibraryDocument::makeWindowControllers() {
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 900, 600), pf::WindowStyleStandard);
  auto controller = pf::make<pf::WindowController>(window);
  addWindowController(controller);
  controller->synchronizeWindowTitleWithDocumentName();
}

bool LibraryDocument::canCloseLibraryDocument() {
  // Listeners hear of the closing before the answer, and that answer does not depend on them.
  pf::NotificationCenter::defaultCenter().post(kWillCloseLibraryNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  return true;
}

void LibraryDocument::close() {
  // The base class's close may drop the last outside reference; this one keeps the members valid
  // for closeDatabase.
  pf::Ref<pf::Object> keep(this);
  pf::Document::close();
  closeDatabase();
}

std::int64_t LibraryDocument::recordCount() const {
  return m_database ? m_database->GetRecordCount() : -1;
}

void LibraryDocument::refreshRecords(const std::vector<std::string>& recordIDs) {
  pf::Ref<LibraryRecordManager> manager = m_libraryRecordManager;
  for (const std::string& id : recordIDs) {
    if (manager->viewCount(id.c_str()) <= 0) continue;
    // A proxy of its own keeps the record while it is refreshed.
    pf::Ref<LibraryRecordProxy> proxy = manager->libraryRecordProxy_delegate(id.c_str(), nullptr);
    if (proxy && proxy->libraryRecord()) (void)proxy->libraryRecord()->refreshRecord();
  }
}

void LibraryDocument::OnRecordChanged(const char* recordId, bool,
                                      const HVServices::RecordChangedHint&) {
  // A null id must stop here, because building a std::string from it is undefined.
  if (recordId) refreshRecords({recordId});
}

void LibraryDocument::OnDatabaseClosed(bool) {}
void LibraryDocument::OnRecordCreated(const char*, bool) {}
void LibraryDocument::OnRecordDeleted(const char*, bool) {}
void LibraryDocument::OnGroupChanged(const char*, bool) {}
void LibraryDocument::OnGroupDeleted(const char*, bool) {}
void LibraryDocument::OnRecordPutInTrash(const char*, bool) {}
void LibraryDocument::OnRecordSalvagedFromTrash(const char*, bool) {}

void LibraryDocument::closeDatabase() {
  // The client is forgotten before the engine closes the database, so reports sent while it closes
  // don't reach a document that is letting go of it. This also runs when no database is open.
  Common::CDatabaseNotificationHelper::ForgetClient(this);
  if (!m_database) return;
  (void)m_database->Close();
  m_database.reset();
}
