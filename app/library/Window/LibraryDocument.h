#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"
#include "app/library/SharedRecords/LibraryRecordDocument.h"
#include "pf/Ref.h"
#include "pf/ui/Document.h"

class LibraryRecordManager;

// The document of one library: it opens the library through the engine's database
// service when it reads its file, shows it in a window titled with its name, and closes
// the library when the document closes. It owns the shared working copies of the records
// that its views have open, and brings them up to date when the library reports that a
// record changed.
class LibraryDocument : public pf::Document,
                        public Refloom::OZLibraryDocumentProtocol,
                        public LibraryRecordDocument,
                        public Common::CDatabaseNotificationClient {
 public:
  // The document type's name and the library file's extension and type code.
  static constexpr const char* kTypeName = "LibraryDocumentType";
  static constexpr const char* kExtension = "ozk";
  static constexpr const char* kTypeCode = "OZDB";
  // Posted with the document when a library agreed to close.
  static constexpr const char* kWillCloseLibraryNotification = "WillCloseLibrary";

  LibraryDocument();
  ~LibraryDocument() override;

  bool readFromFile_ofType(const pf::String& path, const std::string& type) override;
  void makeWindowControllers() override;
  void close() override;

  bool canCloseLibraryDocument() override;
  Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() override { return m_database; }

  // The number of references in the library; -1 when it is not open.
  std::int64_t recordCount() const;

  // The registry of the records that the window's views have open.
  LibraryRecordManager* libraryRecordManager() const { return m_libraryRecordManager.get(); }
  // Brings each of those records that a view has open up to date with the library,
  // keeping what the user has typed.
  void refreshRecords(const std::vector<std::string>& recordIDs);

  // --- the library's change reports
  void OnDatabaseClosed(bool flag) override;
  void OnRecordCreated(const char* recordId, bool flag) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;
  void OnRecordDeleted(const char* recordId, bool flag) override;
  void OnGroupChanged(const char* groupId, bool flag) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  void OnRecordPutInTrash(const char* recordId, bool flag) override;
  void OnRecordSalvagedFromTrash(const char* recordId, bool flag) override;
  // Why the last read failed (the engine's message), for the caller's report.
  const std::string& lastError() const { return m_lastError; }

 private:
  void closeDatabase();

  Ovalith::CBasePtr<HVServices::IDatabase> m_database;
  std::string m_lastError;
  pf::Ref<LibraryRecordManager> m_libraryRecordManager;
};
