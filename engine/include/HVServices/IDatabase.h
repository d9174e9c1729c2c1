#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IDatabaseService;
class IGroups;
class IRecordAttachments;
class IRecordList;
class ISearchRun;
class IString;
class IUIDatabase;

// One open library, or the trash view of one. Record keys are valid while this
// object is open. Slots that the application calls by number are fixed; the
// reserved ones keep later methods in place.
class IDatabase : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult Close() noexcept = 0;
  // The library file's path (UTF-8).
  [[nodiscard]] virtual HVResult GetPath(IString** path) noexcept = 0;
  virtual std::int64_t GetRecordCount() noexcept = 0;
  [[nodiscard]] virtual HVResult GetAllRecords(IRecordList** records) noexcept = 0;
  // Kind 0 the data folder, 1 the folder that holds the library (UTF-8).
  [[nodiscard]] virtual HVResult GetFolderPath(std::int32_t kind, IString** path) noexcept = 0;
  // A library property by id (Refloom/LibraryPropertyIds.h); kLibraryId (and
  // kLibraryIdToo) the library's id, a UUID. kErrNoProperty when absent.
  [[nodiscard]] virtual HVResult GetProperty(std::int32_t id, IString** value) noexcept = 0;
  // The library's trash, a database of its own that the service hands out.
  [[nodiscard]] virtual HVResult GetTrashDatabase(IDatabaseService* service,
                                                  IDatabase** trash) noexcept = 0;
  // The clipboard flag keeps records that the clipboard still names.
  [[nodiscard]] virtual HVResult MoveToTrash(IRecordList* records, IRecordList** moved,
                                             bool keepForClipboard) noexcept = 0;
  [[nodiscard]] virtual HVResult RestoreFromTrash(IRecordList* records, IRecordList** restored,
                                                  bool keepForClipboard) noexcept = 0;
  // Deletes for good; the second argument is 0.
  [[nodiscard]] virtual HVResult DeleteRecords(IRecordList* records, std::int32_t reserved,
                                               bool keepForClipboard) noexcept = 0;
  [[nodiscard]] virtual HVResult GetRecordKey(std::int64_t recordNumber,
                                              IString** key) noexcept = 0;
  [[nodiscard]] virtual HVResult GetRecordNumber(const char* key,
                                                 std::int64_t* recordNumber) noexcept = 0;
  // Writes pending changes; precedes every direct use of the library's files.
  [[nodiscard]] virtual HVResult Flush() noexcept = 0;
  // Up to `count` of the records numbered `first` or above, in number order: what a pass over
  // a large library takes a batch at a time, at a cost that does not grow with the library.
  // `next` is the number the next batch starts from, 0 once no record is left.
  [[nodiscard]] virtual HVResult GetRecordsFrom(std::int64_t first, std::int64_t count,
                                                IRecordList** records,
                                                std::int64_t* next) noexcept {
    (void)first, (void)count, (void)records, (void)next;
    return kErrNotImplemented;
  }
  // True for a temporary library (an online search's), false for a library of the user.
  virtual bool IsTemporary() noexcept = 0;
  [[nodiscard]] virtual HVResult GetUIDatabase(IUIDatabase** uiDatabase) noexcept = 0;
  // An "OZQuery" (UTF-8 XML), over the whole library or within a list.
  [[nodiscard]] virtual HVResult Search(const char* queryXml, IRecordList* within,
                                        IRecordList** found) noexcept = 0;
  // The same search run a slice at a time by the caller (ISearchRun::Step).
  [[nodiscard]] virtual HVResult StartSearch(const char* /*queryXml*/, IRecordList* /*within*/,
                                             ISearchRun** /*run*/) noexcept {
    return kErrNotImplemented;
  }
  [[nodiscard]] virtual HVResult Reserved22() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved23() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved24() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved25() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved26() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult GetGroups(IGroups** groups) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved28() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved29() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved30() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved31() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved32() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved33() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult GetRecordAttachments(
      const char* key, IRecordAttachments** attachments) noexcept = 0;
};

}  // namespace HVServices
