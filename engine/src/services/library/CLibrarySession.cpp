#include "engine/src/services/library/CLibrarySession.h"

#include "Refloom/IUIServicesCallback.h"
#include "engine/src/attachments/FileTextCache.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"

#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"

namespace ozcore {

using OZ::Store::ChangeNotice;

CLibrarySession::CLibrarySession(CDatabaseService& service,
                                 std::unique_ptr<OZ::Store::Library> library, std::string path)
    : m_service(service), m_library(std::move(library)), m_path(std::move(path)) {
  m_temporary = m_library && m_library->isTemporary();
  if (m_library) {
    m_library->addListener(this);
    // The searches' word list is then read and kept at idle, before the first search.
    (void)OZ::Query::QueryContext::of(*m_library);
    // The text of attached files is read at idle for searches of it.
    (void)FileTextCache::Of(*m_library);
  }
}

CLibrarySession::~CLibrarySession() {
  Close();
}

std::uint32_t CLibrarySession::LibraryHandle() const {
  return m_libraryView ? m_libraryView->Handle() : 0;
}

bool CLibrarySession::OwnsHandle(std::uint32_t handle) const {
  if (handle == 0) return false;
  if (m_libraryView && m_libraryView->Handle() == handle) return true;
  return m_trashView && m_trashView->Handle() == handle;
}

CDatabase* CLibrarySession::TrashView() {
  if (!IsOpen()) return nullptr;
  if (!m_trashView) m_trashView = CDatabase::Create(shared_from_this(), true);
  return m_trashView.get();
}

std::string CLibrarySession::KeyFor(bool inTrash, OZ::Store::RecNo recno) {
  // Keys of the trash name the trash view, made when first needed.
  CDatabase* trash = inTrash ? TrashView() : nullptr;
  return OZ::Store::RecordList::keyOf({trash ? trash->Handle() : LibraryHandle(), recno});
}

void CLibrarySession::AddCallback(HVServices::IDatabaseNotifyCallback2* callback) {
  if (!callback) return;
  for (const auto& held : m_callbacks)
    if (held.get() == callback) return;
  m_callbacks.emplace_back(callback);
}

void CLibrarySession::FlushSetList() {
  if (!m_library || !m_setListFlush || m_flushingSetList) return;
  // Held for the call: the callback may remove itself.
  Ovalith::CBasePtr<Refloom::IGroupSetListFlush> callback = m_setListFlush;
  m_flushingSetList = true;
  callback->Flush();
  m_flushingSetList = false;
}

void CLibrarySession::Close() {
  if (!m_library) return;
  // Keep this session alive through the goodbyes: a callback may drop the last
  // database object that holds it.
  std::shared_ptr<CLibrarySession> self;
  try {
    self = shared_from_this();
  } catch (const std::bad_weak_ptr&) {
  }
  // The pane's pending set changes are written while the library can take them.
  FlushSetList();
  Ovalith::CBasePtr<Refloom::IGroupSetListFlush> flush = std::move(m_setListFlush);
  if (!m_library) return;
  std::unique_ptr<OZ::Store::Library> library = std::move(m_library);
  // The store delivers what is pending and then the closing notice, which
  // reaches the callbacks through onChanges before they are let go.
  m_library = nullptr;
  library->close();
  library->removeListener(this);
  m_callbacks.clear();
  m_trashView = nullptr;
  m_service.SessionClosed(this);
  m_service.Retire(std::move(library));
}

void CLibrarySession::onChanges(OZ::Store::Library& library,
                                const std::vector<ChangeNotice>& notices) {
  if (m_callbacks.empty()) {
    if (auto* ui = m_service.UICallback()) ui->NotifyLibraryChanged();
    return;
  }
  // A callback may register or drop callbacks, or close the library: walk a copy.
  const auto callbacks = m_callbacks;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const ChangeNotice& n = notices[i];
    // The flag tells that more notices of the same commit follow.
    const bool more = i + 1 < notices.size() || library.noticesFollow();
    std::string key;
    switch (n.kind) {
      case ChangeNotice::Kind::RecordDeleted:
        key = OZ::Store::RecordList::keyOf(
            {n.inTrash && m_trashView ? m_trashView->Handle() : LibraryHandle(), n.recno});
        break;
      case ChangeNotice::Kind::GroupChanged:
      case ChangeNotice::Kind::GroupDeleted:
        key = std::to_string(n.groupId);
        break;
      case ChangeNotice::Kind::DatabaseClosed:
        break;
      default:
        key = OZ::Store::RecordList::keyOf({LibraryHandle(), n.recno});
    }
    for (const auto& callback : callbacks) {
      HVServices::IDatabaseNotifyCallback2* cb = callback.get();
      switch (n.kind) {
        case ChangeNotice::Kind::RecordCreated:
          cb->OnRecordCreated(key.c_str(), more);
          break;
        case ChangeNotice::Kind::RecordChanged: {
          HVServices::RecordChangedHint hint;
          hint.what = n.what;
          hint.field = n.field;
          cb->OnRecordChangedEx(key.c_str(), more, hint);
          break;
        }
        case ChangeNotice::Kind::RecordDeleted:
          cb->OnRecordDeleted(key.c_str(), more);
          break;
        case ChangeNotice::Kind::RecordPutInTrash:
          cb->OnRecordPutInTrash(key.c_str(), more);
          break;
        case ChangeNotice::Kind::RecordSalvagedFromTrash:
          cb->OnRecordSalvagedFromTrash(key.c_str(), more);
          break;
        case ChangeNotice::Kind::GroupChanged:
          cb->OnGroupChanged(key.c_str(), more);
          break;
        case ChangeNotice::Kind::GroupDeleted:
          cb->OnGroupDeleted(key.c_str(), more);
          break;
        case ChangeNotice::Kind::DatabaseClosed:
          cb->OnDatabaseClosed(false);
          break;
      }
    }
  }
  if (auto* ui = m_service.UICallback()) ui->NotifyLibraryChanged();
  (void)library;
}

}  // namespace ozcore
