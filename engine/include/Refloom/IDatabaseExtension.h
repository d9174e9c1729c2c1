#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IDatabaseService;
class IProgress;
class IRecordList;
class IString;
}  // namespace HVServices

namespace Refloom {

class IDatabaseSync;
class IImageCollection;
class IPdfCollection;
class IRecordComments;
class IRecordEditor;
class ITermLists;

// Extension 102: library operations beyond the library object itself. Paths
// are UTF-8 unless a method says otherwise; properties are UTF-8 text by id.
class IDatabaseExtension : public Ovalith::IBase {
 public:
  // 23008 when the library has no such property. Ids include 50 (a team
  // library's GUID), 51 (display name) and -1001 (the library's id).
  [[nodiscard]] virtual HVServices::HVResult GetDatabaseProperty(
      HVServices::IDatabase* database, std::int32_t id, HVServices::IString** value) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult SetDatabaseProperty(HVServices::IDatabase* database,
                                                                 std::int32_t id,
                                                                 const char* value) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved6() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult GetTermLists(HVServices::IDatabase* database,
                                                          ITermLists** lists) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetRecordComments(
      HVServices::IDatabase* database, const char* key, IRecordComments** comments) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetDatabaseSync(HVServices::IDatabase* database,
                                                             IDatabaseSync** sync) noexcept = 0;
  // Edits the records of a list in one transaction: the editor sees each
  // record and says whether to write it; a cancel (by the editor or the
  // progress) leaves the library as it was and answers 23047. `written`
  // counts the records that changed.
  [[nodiscard]] virtual HVServices::HVResult EditRecords(HVServices::IDatabase* database,
                                                         HVServices::IRecordList* records,
                                                         IRecordEditor* editor,
                                                         HVServices::IProgress* progress,
                                                         std::int64_t* written) noexcept = 0;
  // How many of the list's records the library or trash view holds now: each counted
  // once, records deleted or moved to the other view since the list was made left out.
  [[nodiscard]] virtual HVServices::HVResult CountRecords(HVServices::IDatabase* database,
                                                          HVServices::IRecordList* records,
                                                          std::int64_t* count) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved12() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved13() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult GetImageCollection(
      HVServices::IDatabase* database, IImageCollection** figures) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetPdfCollection(HVServices::IDatabase* database,
                                                              IPdfCollection** files) noexcept = 0;
  // Copies records into another library; the copies come back in order.
  [[nodiscard]] virtual HVServices::HVResult CopyRecords(
      HVServices::IDatabase* source, HVServices::IRecordList* records,
      HVServices::IDatabase* destination, HVServices::IRecordList** copied,
      HVServices::IProgress* progress) noexcept = 0;
  // Completes a copy (attachments, groups) in the destination; flag 1.
  [[nodiscard]] virtual HVServices::HVResult PostCopyRecords(HVServices::IDatabase* destination,
                                                             HVServices::IRecordList* copied,
                                                             std::int32_t flag) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult IsReadOnly(HVServices::IDatabase* database,
                                                        bool* readOnly) noexcept = 0;
  // Opens a library file: 0, 23012/23013 (conversion failed), 23014 (version
  // not supported) or 23055 (data folder missing; rebuild 1 recreates it).
  [[nodiscard]] virtual HVServices::HVResult OpenDatabase(
      HVServices::IDatabaseService* service, const char* path, std::int32_t flags,
      HVServices::IProgress* progress, std::int32_t rebuild,
      HVServices::IDatabase** database) noexcept = 0;
  // The format generation of a library file; generations 1, 5 and 6 need conversion.
  [[nodiscard]] virtual HVServices::HVResult GetLibraryState(const char* path, bool* classified,
                                                             std::int32_t* generation) noexcept = 0;
  // Writes the converted library (file and data folder) at the destination.
  [[nodiscard]] virtual HVServices::HVResult ConvertLibrary(const char* source,
                                                            const char* destination,
                                                            HVServices::IProgress* progress,
                                                            std::int32_t options) noexcept = 0;
  // Precedes a copy of the library's files.
  [[nodiscard]] virtual HVServices::HVResult PrepareCopy(
      HVServices::IDatabase* database) noexcept = 0;
  // Copies a library file and its data folder; copied tells whether it was done.
  [[nodiscard]] virtual HVServices::HVResult CopyLibraryFiles(const char* from, const char* to,
                                                              bool* copied) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult DeleteRecords(
      HVServices::IDatabase* database, HVServices::IRecordList* records) noexcept = 0;
  // Completes a library from an expanded data folder.
  [[nodiscard]] virtual HVServices::HVResult CompleteExpandedLibrary(
      const char* path, HVServices::IProgress* progress) noexcept = 0;
  // Deletes a closed library's file and data folder.
  [[nodiscard]] virtual HVServices::HVResult DeleteLibrary(const char* path) noexcept = 0;
  // Recovers the readable records of a damaged library into a new one.
  [[nodiscard]] virtual HVServices::HVResult RecoverRecords(const char* source,
                                                            const wchar_t* destination,
                                                            HVServices::IProgress* progress,
                                                            std::int64_t* recovered) noexcept = 0;
  // Drops the links to missing files from the records; count of links removed.
  [[nodiscard]] virtual HVServices::HVResult RemoveMissingLinks(
      HVServices::IDatabase* database, HVServices::IRecordList* records, std::int64_t* removed,
      HVServices::IRecordList** changed, HVServices::IProgress* progress) noexcept = 0;
  // One record as text in an engine format (231: record XML with declaration).
  [[nodiscard]] virtual HVServices::HVResult ExportRecord(HVServices::IDatabase* database,
                                                          const char* key, std::int32_t format,
                                                          HVServices::IString** text) noexcept = 0;
  // First of the text-cache pair: marks the records whose file text is stale.
  [[nodiscard]] virtual HVServices::HVResult PrepareTextCache(
      HVServices::IDatabase* database, HVServices::IRecordList* records) noexcept = 0;
  // Sets one field of every record of a list; the last two arguments are 0.
  [[nodiscard]] virtual HVServices::HVResult SetFieldText(
      HVServices::IDatabase* database, HVServices::IRecordList* records, HVServices::FieldID field,
      const wchar_t* text, std::int32_t reserved1, std::int32_t reserved2) noexcept = 0;
  // Sorts a list of the library's records in place and, when it holds exactly
  // the library's records, keeps the order as the library's cached sort.
  [[nodiscard]] virtual HVServices::HVResult SortAndCacheRecords(
      HVServices::IDatabase* database, const char* sortXml,
      HVServices::IRecordList* records) noexcept = 0;
  // The cached sort's order description and its list of every record (sorted again
  // when the library changed since); 23008 and null outs when there is none.
  [[nodiscard]] virtual HVServices::HVResult GetCachedSort(
      HVServices::IDatabase* database, HVServices::IString** sortXml,
      HVServices::IRecordList** records) noexcept = 0;
  // Second of the text-cache pair: extracts the stale text.
  [[nodiscard]] virtual HVServices::HVResult UpdatePDFTextCache(HVServices::IDatabase* database,
                                                                HVServices::IRecordList* records,
                                                                bool permitProgress) noexcept = 0;
  // Finishes the removal of a library's attachments.
  [[nodiscard]] virtual HVServices::HVResult CleanUpAttachments(
      HVServices::IDatabase* database) noexcept = 0;
  // Sorts the cached sort again (after the sorting preferences changed).
  [[nodiscard]] virtual HVServices::HVResult RedoCachedSort(
      HVServices::IDatabase* database, HVServices::IProgress* progress) noexcept = 0;
};

}  // namespace Refloom
