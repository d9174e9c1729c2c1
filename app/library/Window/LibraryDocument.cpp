#include "Window/LibraryDocument.h"

#include "Coreshelf/ReportFailure.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/ResultCodes.h"
#include "Services/EngineServices.h"
#include "Services/FailOnError.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

LibraryDocument::LibraryDocument() = default;

LibraryDocument::~LibraryDocument() {
  closeDatabase();
}

bool LibraryDocument::readFromFile_ofType(const pf::String& path, const std::string&) {
  m_lastError.clear();
  closeDatabase();
  HVServices::IDatabaseService* service = GetDatabaseService();
  std::optional<std::string> utf8 = path.utf8();
  HVServices::HVResult code = HVServices::kErrNotImplemented;
  if (service && utf8) {
    code = service->OpenDatabase(utf8->c_str(), 0, m_database.Out());
    if (code == 0 && !m_database) code = HVServices::kErrGeneric;
  }
  if (code == 0) return true;
  m_database.reset();
  std::wstring message = HVServices::FailureMessage(code);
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
  pf::NotificationCenter::defaultCenter().post(kWillCloseLibraryNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  return true;
}

void LibraryDocument::close() {
  pf::Ref<pf::Object> keep(this);
  pf::Document::close();
  closeDatabase();
}

std::int64_t LibraryDocument::recordCount() const {
  return m_database ? m_database->GetRecordCount() : -1;
}

void LibraryDocument::closeDatabase() {
  if (!m_database) return;
  (void)m_database->Close();
  m_database.reset();
}
