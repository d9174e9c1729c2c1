// The online side of the import controller: a source's connection file, the engine's remote
// database over it, and the one record a lookup retrieves, handed on as record XML.
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <vector>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Services/ConnectionPassword.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CImportController.h"
#include "foundation/Common/CaughtFailure.h"

namespace Controller {

namespace fs = std::filesystem;

// The engine's callbacks during a search, passed to the controller. The controller owns it;
// the engine holds it only while the search runs and counts nothing.
class CImportController::RemoteSink : public Refloom::IRemoteDatabaseSink {
 public:
  explicit RemoteSink(CImportController& owner) : m_owner(owner) {}
  std::int64_t AddRef() noexcept override { return 1; }
  std::int64_t Release() noexcept override { return 1; }
  void OnAddRecords(HVServices::IDatabase* database,
                    HVServices::IRecordList* records) noexcept override {
    // An exception leaving a noexcept method would end the process, so whatever the controller
    // throws is logged and stops here. The other callbacks follow the same pattern.
    try {
      m_owner.OnAddRecords(database, records);
    } catch (...) {
      Common::LogCaught();
    }
  }
  void OnImportRecords(const char* text) noexcept override {
    try {
      m_owner.OnImportRecords(text);
    } catch (...) {
      Common::LogCaught();
    }
  }
  void OnShowHTMLResponse(const char* text) noexcept override {
    try {
      (void)m_owner.OnShowHTMLResponse(text);
    } catch (...) {
      Common::LogCaught();
    }
  }
  bool OnAuthorizationRequired(std::int32_t type, const wchar_t* address, const wchar_t* realm,
                               HVServices::IWideString** userName,
                               HVServices::IWideString** password) noexcept override {
    try {
      return m_owner.OnAuthorizationRequired(static_cast<AuthType>(type), address, realm, userName,
                                             password);
    } catch (...) {
      Common::LogCaught();
      return false;
    }
  }

 private:
  // A plain reference to the controller whose m_sink holds this object. The engine must let go of
  // the sink before that controller goes, which close_connection sees to from the destructor.
  CImportController& m_owner;
};

namespace {

// A retrieval that has not ended after this many batches is given up: one record is asked.
constexpr int kMaxLookupRetrievalSteps = 8;

// "<record>…</record>" of each record of the library, in one record XML document.
bool exportAllRecords(HVServices::IDatabase* library, std::string& xml) {
  static const std::string kOpen = "<xml><records>", kClose = "</records></xml>";
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (!extension || !library || library->GetAllRecords(all.Out()) != 0 || !all) return false;
  std::string body;
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key, one;
    // One record that cannot be keyed or exported fails the whole call before xml is assigned, so
    // a partial document is not handed out.
    if (all->GetRecordKey(i, key.Out()) != 0 || !key ||
        extension->ExportRecord(library, key->c_str(), Refloom::RecordExportFormat::kRecordXmlBare,
                                one.Out()) != 0 ||
        !one)
      return false;
    std::string text = one->c_str();
    // Each export brings its own wrapper, which is cut off so that all bodies can share one. The
    // opening has 14 characters and the closing 16, so a text of 100 characters keeps the 70 from
    // position 14. The size test keeps the subtraction from wrapping around on a text too short to
    // hold both. A text without the wrapper is appended unchanged.
    if (text.rfind(kOpen, 0) == 0 && text.size() >= kOpen.size() + kClose.size() &&
        text.compare(text.size() - kClose.size(), kClose.size(), kClose) == 0)
      text = text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
    body += text;
  }
  xml = kOpen + body + kClose;
  // With no records xml is still a well-formed empty wrapper; false tells the caller that it holds
  // nothing.
  return all->GetCount() > 0;
}

bool emptyLibrary(HVServices::IDatabase* library) {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (!library || library->GetAllRecords(all.Out()) != 0 || !all) return false;
  // A library that is already empty counts as success without a delete call.
  return all->GetCount() == 0 || library->DeleteRecords(all.get(), 0, false) == 0;
}

}  // namespace

CImportController::CImportController() = default;

CImportController::~CImportController() {
  // The connection was given the retrieval library when it was opened, so it is closed before that
  // library and its folder go.
  close_connection();
  release_temporary_library(m_retrievals, m_retrievalsFolder);
}

// Makes a new folder under the system's temporary directory and a library inside it. Both outputs
// are assigned only at the end, so a failure leaves the caller's values as they were.
bool CImportController::create_temporary_library(const char* fileName,
                                                 Ovalith::CBasePtr<HVServices::IDatabase>& library,
                                                 fs::path& folder) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (!service || error) return false;
  std::string pattern = (base / "ozXXXXXX").string();
  if (!::mkdtemp(pattern.data())) return false;
  // mkdtemp writes the unique suffix over the six X characters in place, so the real path is read
  // back from the buffer.
  const fs::path made(pattern.c_str());
  // Option 1: a temporary library, never a user library, deleted with its data when closed.
  Ovalith::CBasePtr<HVServices::IDatabase> opened;
  if (service->CreateDatabase((made / fileName).string().c_str(), 1, opened.Out()) != 0 ||
      !opened) {
    // The folder exists by now and its path has not reached the caller, so it has to be removed
    // here.
    fs::remove_all(made, error);
    return false;
  }
  library = opened;
  folder = made;
  return true;
}

void CImportController::release_temporary_library(Ovalith::CBasePtr<HVServices::IDatabase>& library,
                                                  fs::path& folder) {
  // The library is closed before the folder holding its file is deleted. A null library and an
  // empty path are skipped, so a second call has nothing left to do. File errors go into the error
  // code instead of being thrown, which matters because the destructor comes through here.
  if (library) (void)library->Close();
  library = nullptr;
  std::error_code error;
  if (!folder.empty()) fs::remove_all(folder, error);
  folder.clear();
}

void CImportController::OnAddRecords(HVServices::IDatabase*, HVServices::IRecordList*) {}

void CImportController::OnImportRecords(const char* text) {
  // Null is stored as an empty string, since a std::string cannot be built from a null pointer.
  // Each call replaces the earlier text, which remote_search imports for sources that deliver XML.
  m_remoteResult = text ? text : "";
}

bool CImportController::OnShowHTMLResponse(const char*) {
  return false;
}

void CImportController::close_connection() {
  if (m_remote) {
    (void)m_remote->Close();
    // Detached after Close, so callbacks raised while closing still have a target, and before the
    // reference is dropped, so another holder of the object keeps no pointer to the sink.
    m_remote->SetSink(nullptr);
  }
  m_remote = nullptr;
}

bool CImportController::open_connection(const std::wstring& sourceName,
                                        Ovalith::CBasePtr<Refloom::IFilter>& connection) {
  // The old connection goes first, so every failed return below leaves connection null and
  // m_remote empty, and remote_search then refuses to run.
  connection = nullptr;
  close_connection();
  Refloom::IConnectionService* connections = GetConnectionService();
  Refloom::IRemoteDatabases* remotes = GetRemoteDatabases();
  if (!connections || !remotes || sourceName.empty()) return false;
  Ovalith::CBasePtr<HVServices::IWideString> path;
  if (connections->FindByName(sourceName.c_str(), path.Out()) != 0 || !path || !path->c_str())
    return false;
  Ovalith::CBasePtr<Refloom::IFilter> opened;
  if (connections->OpenFile(path->c_str(), opened.Out(), 1) != 0 || !opened) return false;
  // The password the user keeps for the catalogue, never in the file.
  (void)Refloom::ConnectionPassword::Fill(opened.get());
  // Made once and kept for later connections; remote_search empties it before each retrieval.
  if (!m_retrievals && !create_temporary_library("Retrieved.ozk", m_retrievals, m_retrievalsFolder))
    return false;
  if (!m_sink) m_sink = std::make_unique<RemoteSink>(*this);
  Ovalith::CBasePtr<Refloom::IRemoteDatabase> remote;
  if (remotes->NewRemoteDatabase(remote.Out()) != 0 || !remote ||
      remote->Init(opened.get(), m_sink.get()) != 0)
    return false;
  // A catalogue that asks for a log-in this lookup cannot give is not searched.
  std::int32_t needs = 0;
  if (remote->GetLoginNeeds(&needs) != 0 || needs != 0) return false;
  if (remote->Connect(m_retrievals.get(), m_sink.get(), nullptr) != 0) {
    (void)remote->Close();
    return false;
  }
  m_remote = remote;
  connection = opened;
  return true;
}

bool CImportController::remote_search(Refloom::IFilter*, const data_source& source,
                                      const std::string& query, HVServices::IProgress* progress,
                                      std::int32_t& hits, std::string& records) {
  // A true result means the search went through, with or without record text. Both outputs are
  // reset first, so an early failure leaves no result of a former search.
  hits = 0;
  records.clear();
  if (!m_remote || !m_retrievals) return false;
  std::int64_t found = 0, retrievable = 0;
  if (m_remote->Search(query.c_str(), &found, &retrievable, progress) != 0) return false;
  // A negative count becomes -1 and a large one is capped before the cast: 5000000000 is reported
  // as 2147483647.
  hits = found < 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(found, INT_MAX));
  // Only a single, retrievable match is fetched. With 3 found, hits is 3, records stays empty and
  // the call succeeds.
  if (found != 1 || retrievable < 1) return true;
  // The retrieval library holds only the record of this search.
  if (!emptyLibrary(m_retrievals.get())) return false;
  std::int64_t count = 1, first = 0;
  if (m_remote->Retrieve(&count, &first) != 0) return false;
  for (int step = 0; step < kMaxLookupRetrievalSteps; ++step) {
    std::int64_t remaining = 0;
    const HVServices::HVResult rc = m_remote->RetrieveStep(&remaining);
    // A stopped retrieval keeps what has arrived and goes on to the export, as does running out of
    // steps; other error codes fail the call.
    if (rc == HVServices::kErrRemoteDBStopped) break;
    if (rc != 0) return false;
    if (remaining <= 0) break;
  }
  // Record text a source hands over itself is read into the same library.
  if (source.deliversXml && !m_remoteResult.empty())
    (void)m_remote->ImportText(m_remoteResult.c_str());
  // A failed or empty export is not an error of the search: hits stays 1 and records is empty.
  if (!exportAllRecords(m_retrievals.get(), records)) records.clear();
  return true;
}

}  // namespace Controller
