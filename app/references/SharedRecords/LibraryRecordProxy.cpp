/*
 * Ties the life of a shared record to the views that show it: construction registers the delegate
 * and raises the view count, destruction undoes both. The record is held weakly, so the queries
 * answer null, zero or false once it has gone.
 */
#include "app/references/SharedRecords/LibraryRecordProxy.h"

#include "app/references/SharedRecords/LibraryRecordManager.h"

LibraryRecordProxy::LibraryRecordProxy(LibraryRecord* libraryRecord, pf::Object* delegate)
    : m_libraryRecord(libraryRecord), m_delegate(delegate) {
  if (!libraryRecord) return;
  libraryRecord->addDelegate(delegate);
  libraryRecord->setViewCount(libraryRecord->viewCount() + 1);
}

LibraryRecordProxy::~LibraryRecordProxy() {
  // The strong reference keeps the record alive while the manager drops its own.
  pf::Ref<LibraryRecord> record = m_libraryRecord.lock();
  if (!record) return;
  // Counted per view, so a view with several proxies stays told while one lives.
  record->removeDelegate(m_delegate);
  // Read before the decrement, so 1 means this is the last view: of two proxies, the first to end
  // sees 2 and the second sees 1 and removes the record.
  const std::int64_t count = record->viewCount();
  record->setViewCount(count - 1);
  if (count == 1)
    if (LibraryRecordManager* manager = record->libraryRecordManager())
      manager->removeLibraryRecord(record.get());
}

// A null id matches nothing, while an empty one matches a record that has no id yet.
bool LibraryRecordProxy::isProxyForRecord(const char* recordID) const {
  LibraryRecord* record = m_libraryRecord.get();
  return record && recordID && record->recordID() == recordID;
}

std::int64_t LibraryRecordProxy::viewCount() const {
  LibraryRecord* record = m_libraryRecord.get();
  return record ? record->viewCount() : 0;
}

pf::Value LibraryRecordProxy::valueForKey(const std::string& key) const {
  if (key == "libraryRecord") return pf::Value(m_libraryRecord.lock());
  return {};
}
