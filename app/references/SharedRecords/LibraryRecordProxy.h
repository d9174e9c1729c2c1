#pragma once

#include <cstdint>
#include <string>

#include "app/references/SharedRecords/LibraryRecord.h"
#include "pf/KeyObservable.h"
#include "pf/Weak.h"

// One view's handle on a shared record. Each live proxy counts as one view of
// the record; when the last one ends, the record leaves its manager.
// Observable key: "libraryRecord".
class LibraryRecordProxy : public pf::KeyObservable {
 public:
  // The record and the view (a pf::Object that implements
  // LibraryRecordDelegateProtocol; may be none) are held weakly.
  LibraryRecordProxy(LibraryRecord* libraryRecord, pf::Object* delegate);
  ~LibraryRecordProxy() override;

  // True when the shared record's id equals the given one exactly.
  bool isProxyForRecord(const char* recordID) const;
  std::int64_t viewCount() const;

  LibraryRecord* libraryRecord() const { return m_libraryRecord.get(); }
  pf::Object* delegate() const { return m_delegate.get(); }

  pf::Value valueForKey(const std::string& key) const override;

 private:
  pf::Weak<LibraryRecord> m_libraryRecord;
  pf::Weak<pf::Object> m_delegate;
};
