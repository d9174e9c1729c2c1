/*
 * Keeps the open libraries and hands out reference-counted database objects for them. A path goes
 * through CanonicalPath and FindOpen first, so a library that is already open is shared and not
 * opened twice; otherwise a Library is opened or created, wrapped in a session with a view, and
 * entered in m_sessions. Record keys take another way: the handle in the key is looked up in
 * m_views. Libraries handed to Retire wait in m_retired until Idle or the destructor frees them,
 * so Idle must run only when no call still uses one.
 */
#include "engine/src/services/library/CDatabaseService.h"

#include <algorithm>
#include <filesystem>

#include "engine/src/attachments/ScrapHolds.h"
#include "engine/src/conversion/LegacyLibrary.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseList.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace ozcore {

using OZ::Store::Library;
using OZ::Store::LibraryOptions;
using OZ::Store::TextCodec;

// The request is kept by reference, so it has to outlive the service.
CDatabaseService::CDatabaseService(CRequest& request) : m_request(request) {}

CDatabaseService::~CDatabaseService() {
  // Libraries still open at the end of the program are closed properly.
  const auto sessions = m_sessions;
  // The loop walks a copy because SessionClosed erases from m_sessions, which would invalidate a
  // loop over the vector itself. The copied pointers also keep each session alive until its Close
  // has returned.
  for (const auto& session : sessions)
    session->Close();
  // Cleared after the loop, so that libraries passed to Retire while the sessions closed are freed
  // too.
  m_retired.clear();
}

// Errors are not reported but worked around: if the absolute form fails, the path is used as
// given, and if weakly_canonical fails, the dots are resolved in the text alone, as in /a/b/../c
// to /a/c.
std::string CDatabaseService::CanonicalPath(const std::string& utf8Path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(utf8Path), ec);
  if (ec) p = fs::path(utf8Path);
  // Unlike canonical, this accepts a path whose last parts do not exist yet, which CreateDatabase
  // needs for a new library.
  fs::path canonical = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

// Asked from the request at each call, so no copy is kept here that could go stale.
Refloom::IUIServicesCallback* CDatabaseService::UICallback() const {
  return m_request.UIServices().Callback();
}

// Compares the text exactly, so the argument has to come from CanonicalPath; a relative path would
// miss a library that is open. The pointer is borrowed.
CDatabase* CDatabaseService::FindOpen(const std::string& canonicalPath) const {
  for (const auto& session : m_sessions)
    if (session->IsOpen() && session->Path() == canonicalPath) return session->LibraryView();
  return nullptr;
}

// Gives borrowed pointers in the order the sessions were added. The vector is a snapshot and does
// not follow sessions that open or close later.
std::vector<CDatabase*> CDatabaseService::OpenLibraries(bool includeTemporary) const {
  std::vector<CDatabase*> out;
  for (const auto& session : m_sessions)
    if (session->IsOpen() && session->LibraryView() &&
        (includeTemporary || !session->IsTemporary()))
      out.push_back(session->LibraryView());
  return out;
}

CDatabase* CDatabaseService::DatabaseForHandle(std::uint32_t handle) const {
  auto it = m_views.find(handle);
  return it == m_views.end() ? nullptr : it->second;
}

// Only the handle in the key is looked up. For the key 3:120 the view under handle 3 is returned,
// whether or not it has a record 120.
CDatabase* CDatabaseService::DatabaseForKey(std::string_view key, OZ::Store::RecordRef* ref) const {
  OZ::Store::RecordRef parsed;
  if (!OZ::Store::RecordList::parseKey(key, parsed)) return nullptr;
  // Filled as soon as the key parses, so a filled ref does not mean that the library is open: the
  // result can still be null.
  if (ref) *ref = parsed;
  return DatabaseForHandle(parsed.db);
}

void CDatabaseService::AddSession(std::shared_ptr<CLibrarySession> session) {
  m_sessions.push_back(std::move(session));
}

// Matches by address and drops the list's shared pointer, which destroys the session if nothing
// else holds it. A session that is not in the list changes nothing.
void CDatabaseService::SessionClosed(CLibrarySession* session) {
  std::erase_if(m_sessions, [&](const auto& s) { return s.get() == session; });
}

void CDatabaseService::Retire(std::unique_ptr<Library> library) {
  m_retired.push_back(std::move(library));
}

void CDatabaseService::Idle() {
  m_retired.clear();
  // One slice a pass, the libraries taking turns: the pass after a library has
  // worked starts with the one after it, so a busy library never starves the rest.
  const auto sessions = m_sessions;
  // Counted from the copy, so sessions added or closed during a turn do not disturb the loop.
  const std::size_t count = sessions.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The modulo wraps the start, which can equal count or lie past it once sessions have closed.
    // With three sessions and m_nextIdle at 2 the order is 2, 0, 1; if 0 does the work, the next
    // pass starts at 1. With no sessions the division is not reached.
    const std::size_t at = (m_nextIdle + i) % count;
    Library* lib = sessions[at]->Library();
    if (lib && lib->idleTurn()) {
      m_nextIdle = at + 1;
      break;
    }
  }
}

// Gives a database with one reference added for the caller, or an error with *database null.
// readOnly and rebuild count only for a library that is not open yet; one found open is shared as
// it is. The out pointer is not checked here, so it must not be null.
HVServices::HVResult CDatabaseService::Open(const std::string& path, bool readOnly, bool rebuild,
                                            CDatabase** database) {
  *database = nullptr;
  const std::string canonical = CanonicalPath(path);
  if (CDatabase* open = FindOpen(canonical)) {
    open->AddRef();
    *database = open;
    return HVServices::kNoError;
  }
  // A library of an older generation is not damaged: it has to be converted
  // first. Asked before opening, so that nothing (a rebuilt data folder) is
  // made for a file this engine will not open.
  std::int32_t generation = 0;
  if (OZ::Convert::LegacyLibrary::probe(canonical, generation))
    return CEngineCall::Fail(HVServices::kErrVersionNotSupported,
                             "The library " + fs::path(canonical).filename().string() +
                                 " was made by an older version of Refloom (format " +
                                 std::to_string(generation) +
                                 ") and must be converted before it can be opened.");
  LibraryOptions options;
  options.readOnly = readOnly;
  options.rebuildDataFolder = rebuild;
  std::unique_ptr<Library> library;
  OZ::Store::Status status = Library::open(canonical, options, library);
  if (!status) return CEngineCall::Result(status);
  // Files held for a clipboard long gone go now; a failure only leaves them.
  (void)ScrapHolds::Release(*library, false);
  // The move empties library, so any work on *library has to be done before this.
  auto session = std::make_shared<CLibrarySession>(*this, std::move(library), canonical);
  CDatabase* view = CDatabase::Create(session, false);
  session->SetLibraryView(view);
  // Entered only once the view is set, so that FindOpen does not come across a session without
  // one.
  AddSession(session);
  view->AddRef();
  *database = view;
  return HVServices::kNoError;
}

HVServices::HVResult CDatabaseService::OpenDatabase(const char* path, std::int32_t mode,
                                                    HVServices::IDatabase** database) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *database = nullptr;
    if (!path || !*path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path.");
    // Libraries open for writing unless their files are read-only or the caller only reads.
    const std::string utf8 = TextCodec::toUtf8FromCaller(path);
    const bool readOnly = (mode & HVServices::kOpenForReadingOnly) != 0;
    CDatabase* opened = nullptr;
    // Open sets its out value to null on entry, so the second try starts afresh, and if both fail
    // the caller gets null.
    HVServices::HVResult rc = Open(utf8, readOnly, false, &opened);
    // A library too old to be read as it is opens for writing, which upgrades it.
    if (readOnly && rc == HVServices::kErrConversionFailedReadOnly)
      rc = Open(utf8, false, false, &opened);
    *database = opened;
    return rc;
  });
}

HVServices::HVResult CDatabaseService::CreateDatabase(const char* path, std::int32_t options,
                                                      HVServices::IDatabase** database) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *database = nullptr;
    if (!path || !*path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path.");
    const std::string canonical = CanonicalPath(TextCodec::toUtf8FromCaller(path));
    // Replacing the files under an open session would pull them away from everyone who shares its
    // view.
    if (FindOpen(canonical))
      return CEngineCall::Fail(HVServices::kErrCannotReplaceOpenDatabase,
                               "The library " + canonical + " is open and cannot be replaced.");
    LibraryOptions libraryOptions;
    // Only bit 0 is looked at: options 1 and 3 make the library temporary, 0 and 2 do not.
    libraryOptions.temporary = (options & 1) != 0;
    std::unique_ptr<Library> library;
    OZ::Store::Status status = Library::create(canonical, libraryOptions, library);
    if (!status) return CEngineCall::Result(status);
    // The path is worked out again because weakly_canonical resolves only the parts that exist,
    // and some may exist only since the create above. FindOpen then compares like with like later.
    auto session =
        std::make_shared<CLibrarySession>(*this, std::move(library), CanonicalPath(canonical));
    CDatabase* view = CDatabase::Create(session, false);
    session->SetLibraryView(view);
    AddSession(session);
    view->AddRef();
    *database = view;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CDatabaseService::CreateDatabaseList(
    HVServices::IDatabaseList** list) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    CDatabaseList* made = CDatabaseList::Create(*this);
    // This reference belongs to the caller, who has to release it.
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CDatabaseService::CreateRecordList(HVServices::IRecordList** list) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    CRecordList* made = CRecordList::Create(*this);
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CDatabaseService::GetDatabaseList(HVServices::IDatabaseList** list) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    CDatabaseList* made = CDatabaseList::Create(*this);
    made->AddRef();
    // A library that cannot be added is passed over, so the others still reach the caller.
    // Temporary libraries are left out.
    for (CDatabase* db : OpenLibraries(false))
      (void)made->AddDatabase(db);
    *list = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CDatabaseService::GetDatabaseForKey(
    const char* recordKey, HVServices::IDatabase** database) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *database = nullptr;
    // A null key takes the same way out as an unknown one, so both give kErrNoProperty and not
    // kErrNullParameter.
    CDatabase* db = recordKey ? DatabaseForKey(recordKey) : nullptr;
    if (!db)
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               std::string("No open library holds the record ") +
                                   (recordKey ? recordKey : "(none)") + ".");
    db->AddRef();
    *database = db;
    return HVServices::kNoError;
  });
}

// The library has to be open already; this call does not open it.
HVServices::HVResult CDatabaseService::RegisterNotifyCallback(
    const char* path, HVServices::IDatabaseNotifyCallback2* callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path || !callback)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No path or no callback.");
    CDatabase* db = FindOpen(CanonicalPath(TextCodec::toUtf8FromCaller(path)));
    if (!db)
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               std::string("No library is open at ") + path + ".");
    // The callback goes to the session, which is the same one for everybody who opened this path.
    db->Session().AddCallback(callback);
    return HVServices::kNoError;
  });
}

HVServices::HVResult CDatabaseService::GetDataFolder(const char* path, std::int32_t flags,
                                                     HVServices::IWideString** folder) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path || !*path || !folder)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No path or no folder out.");
    (void)flags;
    // Worked out from the path alone: no open library is looked up, and flags has no effect.
    const fs::path library(TextCodec::toUtf8FromCaller(path));
    return CEngineCall::SetWideString(folder,
                                      TextCodec::toWide(Library::dataFolderFor(library).string()));
  });
}

}  // namespace ozcore
