#include "app/library/Window/LibraryQuickEditHost.h"

#include "app/library/Window/LibraryDocument.h"

LibraryQuickEditHost::LibraryQuickEditHost(LibraryDocument* document) : m_document(document) {}

LibraryRecordManager* LibraryQuickEditHost::libraryRecordManager() const {
  LibraryDocument* d = m_document.get();
  return d ? d->libraryRecordManager() : nullptr;
}

HVServices::IDatabaseList* LibraryQuickEditHost::dbList() const {
  LibraryDocument* d = m_document.get();
  return d ? d->dbList() : nullptr;
}

Ovalith::CBasePtr<HVServices::IDatabase> LibraryQuickEditHost::getDatabase() const {
  LibraryDocument* d = m_document.get();
  return d ? d->getDatabase() : nullptr;
}

pf::Document* LibraryQuickEditHost::document() const {
  return m_document.get();
}

pf::Window* LibraryQuickEditHost::window() const {
  LibraryDocument* d = m_document.get();
  return d ? d->windowForSheet() : nullptr;
}

bool LibraryQuickEditHost::IsReadOnly() const {
  LibraryDocument* d = m_document.get();
  return !d || d->IsReadOnly();
}

bool LibraryQuickEditHost::recordInTrash(const char* recordID) {
  LibraryDocument* d = m_document.get();
  return d && d->recordInTrash(recordID);
}

bool LibraryQuickEditHost::hasOpenReferenceWindow(const char* recordID) {
  LibraryDocument* d = m_document.get();
  return d && recordID && d->getOpenRefWinCon(recordID) != nullptr;
}

void LibraryQuickEditHost::notifyRecordsAdded(HVServices::IRecordList* records) {
  if (LibraryDocument* d = m_document.get()) d->notifyRecordsAdded(records);
}

void LibraryQuickEditHost::updateLibrary() {
  pf::Ref<LibraryDocument> d = m_document.lock();
  if (!d) return;
  d->reloadData();
  d->UpdateQuickEdit(false);
}
