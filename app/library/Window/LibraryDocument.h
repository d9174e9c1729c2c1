#pragma once

#include <cstdint>
#include <string>

#include "Application/OZLibraryDocumentProtocol.h"
#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "pf/ui/Document.h"

// The document of one library: it opens the library through the engine's database
// service when it reads its file, shows it in a window titled with its name, and closes
// the library when the document closes.
class LibraryDocument : public pf::Document, public Refloom::OZLibraryDocumentProtocol {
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
  // Why the last read failed (the engine's message), for the caller's report.
  const std::string& lastError() const { return m_lastError; }

 private:
  void closeDatabase();

  Ovalith::CBasePtr<HVServices::IDatabase> m_database;
  std::string m_lastError;
};
