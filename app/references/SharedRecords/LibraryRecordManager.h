#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"

class LibraryRecordDocument;

// The registry of one library document: one shared record for each record id
// that a view has open. Its dictionary is the only strong holder of the records.
class LibraryRecordManager : public pf::Object {
 public:
  // The document (a pf::Object that implements LibraryRecordDocument) is held weakly.
  explicit LibraryRecordManager(pf::Object* libraryDocument);
  ~LibraryRecordManager() override;

  // A new proxy on the shared record of the id, made and read from the library
  // when no view has it open; none when that fails (an engine failure is
  // reported). The delegate may be none.
  pf::Ref<LibraryRecordProxy> libraryRecordProxy_delegate(const char* recordID,
                                                          pf::Object* delegate);
  // Calls the block for each delegate of the open record of the id, in order,
  // until one call answers true.
  void enumerateDelegatesForRecordID_usingBlock(const char* recordID,
                                                const std::function<bool(pf::Object*)>& block);
  // The number of views of the open record of the id; 0 when none is open.
  std::int64_t viewCount(const char* recordID) const;

  LibraryRecordDocument* libraryDocument() const;
  const std::map<std::string, pf::Ref<LibraryRecord>>& libraryRecords() const {
    return m_libraryRecords;
  }

  // For the shared records: a record that ended, or a new record keyed anew
  // by the id its first save gave it.
  void removeLibraryRecord(LibraryRecord* record);
  void rekeyLibraryRecord(LibraryRecord* record, const std::string& recordID);

 private:
  pf::Weak<pf::Object> m_libraryDocument;
  std::map<std::string, pf::Ref<LibraryRecord>> m_libraryRecords;
};
