/*
 * Hands out proxies on shared working copies, so that views with the same record id edit one
 * LibraryRecord. A request finds the record in the map or loads it through the document, and the
 * new proxy adds itself to the record's view count. When the last proxy ends, its destructor calls
 * removeLibraryRecord, which drops the map entry.
 */
#include "app/references/SharedRecords/LibraryRecordManager.h"

#include <memory>

#include "HVServices/FieldIds.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecordDocument.h"
#include "foundation/Common/CaughtFailure.h"

LibraryRecordManager::LibraryRecordManager(pf::Object* libraryDocument)
    : m_libraryDocument(libraryDocument) {}

LibraryRecordManager::~LibraryRecordManager() {
  // Records outliving their manager (a proxy still held) find no manager.
  for (auto& [id, record] : m_libraryRecords)
    record->setLibraryRecordManager(nullptr);
}

LibraryRecordDocument* LibraryRecordManager::libraryDocument() const {
  // The cast gives null both when the weakly held document has gone and when it does not implement
  // LibraryRecordDocument, so the result needs a test.
  return dynamic_cast<LibraryRecordDocument*>(m_libraryDocument.get());
}

pf::Ref<LibraryRecordProxy> LibraryRecordManager::libraryRecordProxy_delegate(
    const char* recordID, pf::Object* delegate) {
  const std::string id = recordID ? recordID : "";
  pf::Ref<LibraryRecord> record;
  if (auto found = m_libraryRecords.find(id); found != m_libraryRecords.end()) {
    record = found->second;
  } else {
    // The record enters the map only after each step here has succeeded, so a failure leaves no
    // half-built entry and the next request for the id starts afresh.
    try {
      record = pf::make<LibraryRecord>();
      record->setLibraryRecordManager(this);
      record->setRecordID(id);
      LibraryRecordDocument* document = libraryDocument();
      if (!document) return {};
      // An empty id means a new record, which has nothing to read. The revert frame is copied
      // after the read, so it starts out equal to the working copy.
      if (!id.empty()) document->readRecord_record(id.c_str(), record->ozRecord());
      *record->ozRecordRevertFrame() = *record->ozRecord();

      auto database = document->getDatabase();
      Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
      if (!extension) HVServices::FailOnError(HVServices::kErrGeneric);
      Ovalith::CBasePtr<Refloom::IImageCollection> figures;
      HVServices::FailOnError(extension->GetImageCollection(database.get(), figures.Out()));
      record->setImageFieldHelper(std::make_unique<CImageFieldHelper>(
          figures.get(), record->ozRecord()->GetField(HVServices::Fields::kFigure).text));
      Ovalith::CBasePtr<Refloom::IPdfCollection> files;
      HVServices::FailOnError(extension->GetPdfCollection(database.get(), files.Out()));
      record->setPdfFieldHelper(std::make_unique<CPdfFieldHelper>(
          files.get(), record->ozRecord()->GetField(HVServices::Fields::kFileAttachments).text,
          record.get()));
    } catch (...) {
      // Engine failures were reported where they came from.
      Common::LogCaught();
      return {};
    }
    m_libraryRecords[id] = record;
  }
  return pf::make<LibraryRecordProxy>(record.get(), delegate);
}

void LibraryRecordManager::enumerateDelegatesForRecordID_usingBlock(
    const char* recordID, const std::function<bool(pf::Object*)>& block) {
  auto found = m_libraryRecords.find(recordID ? recordID : "");
  if (found == m_libraryRecords.end() || !block) return;
  // The extra reference keeps the record alive if the block ends its last proxy, which takes the
  // record out of the map.
  pf::Ref<LibraryRecord> record = found->second;
  for (pf::Object* delegate : record->delegates())
    if (block(delegate)) break;
}

std::int64_t LibraryRecordManager::viewCount(const char* recordID) const {
  auto found = m_libraryRecords.find(recordID ? recordID : "");
  return found == m_libraryRecords.end() ? 0 : found->second->viewCount();
}

void LibraryRecordManager::removeLibraryRecord(LibraryRecord* record) {
  // By identity: the entry under the record's id may be another record's.
  for (auto it = m_libraryRecords.begin(); it != m_libraryRecords.end(); ++it) {
    if (it->second.get() == record) {
      // Moved out before the erase, so the record lives until its manager pointer is cleared.
      pf::Ref<LibraryRecord> ending = std::move(it->second);
      m_libraryRecords.erase(it);
      ending->setLibraryRecordManager(nullptr);
      return;
    }
  }
}

void LibraryRecordManager::rekeyLibraryRecord(LibraryRecord* record, const std::string& recordID) {
  // A new record sits under the empty key; saved as "12", its entry moves to "12" and the empty
  // key is free for another new record. If "12" is taken, the entry keeps its old key.
  if (m_libraryRecords.count(recordID)) return;  // another view's record has that id
  for (auto it = m_libraryRecords.begin(); it != m_libraryRecords.end(); ++it) {
    if (it->second.get() == record) {
      pf::Ref<LibraryRecord> moved = std::move(it->second);
      m_libraryRecords.erase(it);
      m_libraryRecords.emplace(recordID, std::move(moved));
      return;
    }
  }
}
