#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabaseNotifyCallback2.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupSetStorage.h"
#include "engine/src/storage/ChangeNotice.h"
#include "engine/src/storage/Library.h"

namespace ozcore {

class CDatabase;
class CDatabaseService;

// One open library as the engine's interfaces see it: the store's Library, its
// two database objects (the library and its trash view, each with a session
// handle of its own) and the change callbacks registered for it.
class CLibrarySession : public OZ::Store::ChangeListener,
                        public std::enable_shared_from_this<CLibrarySession> {
 public:
  CLibrarySession(CDatabaseService& service, std::unique_ptr<OZ::Store::Library> library,
                  std::string path);
  ~CLibrarySession() override;
  CLibrarySession(const CLibrarySession&) = delete;
  CLibrarySession& operator=(const CLibrarySession&) = delete;

  // Null once the library is closed.
  OZ::Store::Library* Library() const { return m_library.get(); }
  bool IsOpen() const { return m_library != nullptr; }
  const std::string& Path() const { return m_path; }
  CDatabaseService& Service() const { return m_service; }
  bool IsTemporary() const { return m_temporary; }

  CDatabase* LibraryView() const { return m_libraryView; }
  void SetLibraryView(CDatabase* view) { m_libraryView = view; }
  // The trash view, made on first use; the session holds it while open.
  CDatabase* TrashView();
  std::uint32_t LibraryHandle() const;
  bool OwnsHandle(std::uint32_t handle) const;
  // The key of a record as the library view or the trash view names it.
  std::string KeyFor(bool inTrash, OZ::Store::RecNo recno);

  void AddCallback(HVServices::IDatabaseNotifyCallback2* callback);
  // The groups pane's flush callback (one per library; null removes it). It is
  // called by FlushSetList: at every flush of the library and before it closes.
  void SetSetListFlush(Refloom::IGroupSetListFlush* callback) { m_setListFlush = callback; }
  void FlushSetList();
  // Delivers what is pending, says goodbye to the callbacks and closes the
  // library (a temporary one is deleted).
  void Close();

  void onChanges(OZ::Store::Library& library,
                 const std::vector<OZ::Store::ChangeNotice>& notices) override;

 private:
  CDatabaseService& m_service;
  std::unique_ptr<OZ::Store::Library> m_library;
  std::string m_path;
  bool m_temporary = false;
  CDatabase* m_libraryView = nullptr;        // not owned: it owns the session
  Ovalith::CBasePtr<CDatabase> m_trashView;  // owned while open
  std::vector<Ovalith::CBasePtr<HVServices::IDatabaseNotifyCallback2>> m_callbacks;
  Ovalith::CBasePtr<Refloom::IGroupSetListFlush> m_setListFlush;
  bool m_flushingSetList = false;
};

}  // namespace ozcore
