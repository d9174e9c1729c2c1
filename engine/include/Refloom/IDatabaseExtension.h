#pragma once

#include <cstddef>
#include <cstdint>

#include "HVServices/IRecordAttachments.h"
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
class IRetractionWatchList;
class ITermLists;

// Extension 102: library operations beyond the library object itself. Paths
// are UTF-8 unless a method says otherwise; properties are UTF-8 text by id.
class IDatabaseExtension : public Ovalith::IBase {
 public:
  // kErrNoProperty when the library has no such property. Ids include 50 (a team
  // library's GUID), 51 (display name) and -1001 (the library's id).
  [[nodiscard]] virtual HVServices::HVResult GetDatabaseProperty(
      HVServices::IDatabase* database, std::int32_t id, HVServices::IString** value) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult SetDatabaseProperty(HVServices::IDatabase* database,
                                                                 std::int32_t id,
                                                                 const char* value) noexcept = 0;
  // Edits the records of a list in one transaction: the editor sees each
  // record and says whether to write it; a cancel (by the editor or the
  // progress) leaves the library as it was and answers kErrCancelled. `written`
  // counts the records that changed.
  [[nodiscard]] virtual HVServices::HVResult EditRecords(HVServices::IDatabase* database,
                                                         HVServices::IRecordList* records,
                                                         IRecordEditor* editor,
                                                         HVServices::IProgress* progress,
                                                         std::int64_t* written) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTermLists(HVServices::IDatabase* database,
                                                          ITermLists** lists) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetRecordComments(
      HVServices::IDatabase* database, const char* key, IRecordComments** comments) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetDatabaseSync(HVServices::IDatabase* database,
                                                             IDatabaseSync** sync) noexcept = 0;
  // The record-file batches below work record by record: each changed record
  // is written at once, so a cancel (kErrCancelled) or a failure keeps what was done
  // before it. The file-links field holds "ozdata:" links for files stored in
  // the data folder and file links for files linked where they lie.
  //
  // Stores a copy of every linked local file in the data folder and links the
  // copy instead; the linked file stays where it is. `changed` counts the
  // records written, `converted` the links made stored, `unconverted` the
  // links whose file is missing or could not be copied. `reserved` is 0.
  [[nodiscard]] virtual HVServices::HVResult ConvertLinksToStored(
      HVServices::IDatabase* database, HVServices::IRecordList* records,
      HVServices::IProgress* progress, std::int32_t reserved, std::int64_t* changed,
      std::int64_t* converted, std::int64_t* unconverted) noexcept = 0;
  // Turns each record's figure into a stored file attachment and empties the
  // figure field; counts as above (`unconverted`: figures left in place).
  [[nodiscard]] virtual HVServices::HVResult ConvertFiguresToAttachments(
      HVServices::IDatabase* database, HVServices::IRecordList* records,
      HVServices::IProgress* progress, std::int32_t reserved, std::int64_t* changed,
      std::int64_t* converted, std::int64_t* unconverted) noexcept = 0;
  // Renames the stored file of the record's link at `index` (from 0). The
  // name is made safe for a file name; kErrMemory for an index past the links or
  // a link that is not stored, kErrGeneric when another link of the record bears it.
  [[nodiscard]] virtual HVServices::HVResult RenameAttachment(HVServices::IDatabase* database,
                                                              const char* key, std::int32_t index,
                                                              const wchar_t* name) noexcept = 0;
  // Which links of a record a rename takes, by index from 0.
  struct LinkIndexes {
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
  };
  // Renames the stored files of the records' links after the options'
  // pattern of field ids (kind 5), each keeping its extension; `indexes`
  // null takes every stored link. `records` counts the records written,
  // `renamed` the files, `empty` the links whose fields gave no name and
  // `failed` the files that could not be renamed.
  [[nodiscard]] virtual HVServices::HVResult RenameAttachments(
      HVServices::IDatabase* database, HVServices::IRecordList* list,
      HVServices::IProgress* progress, const HVServices::IRecordAttachments::RenameOptions* options,
      std::int64_t* records, std::int64_t* renamed, std::int64_t* empty, std::int64_t* failed,
      const LinkIndexes* indexes) noexcept = 0;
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
  // Opens a library file: 0, kErrConversionFailedReadOnly/kErrConversionFailed (conversion failed),
  // kErrVersionNotSupported (version not supported) or kErrDataFolderMissing (data folder missing;
  // rebuild 1 recreates it).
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
  // when the library changed since); kErrNoProperty and null outs when there is none.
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
  // How many of the list's records the library or trash view holds now: each counted
  // once, records deleted or moved to the other view since the list was made left out.
  [[nodiscard]] virtual HVServices::HVResult CountRecords(HVServices::IDatabase* database,
                                                          HVServices::IRecordList* records,
                                                          std::int64_t* count) noexcept = 0;
  // Whether derived groups may search the library now: false while a change
  // of several steps (an import, a batch edit) is under way or after it closed.
  [[nodiscard]] virtual HVServices::HVResult IsReadyForSmartRecalc(HVServices::IDatabase* database,
                                                                   bool* ready) noexcept = 0;
  // Removes properties, all in one change; one that is absent is no failure. The
  // library's own id is kept (its copy gets a new one when it is copied).
  // kErrDatabaseReadOnly for a read-only library.
  [[nodiscard]] virtual HVServices::HVResult RemoveDatabaseProperties(
      HVServices::IDatabase* database, const std::int32_t* ids, std::size_t count) noexcept = 0;

  // Retraction notices. A reference is looked up by its DOI (the DOI field, else a
  // doi.org address in its URL) and its PubMed id (a numeric accession number from
  // PubMed or MEDLINE, else a PubMed address in its URL). Selection codes: 1 the
  // references not checked since their identifiers were last looked up, 13 every
  // reference with an identifier, 8 the references marked retracted. `reserved` is 0.
  enum RetractionSelection : std::int32_t {
    kRetractionToCheck = 1,
    kRetractionRetracted = 8,
    kRetractionAllIdentified = 13,
  };
  [[nodiscard]] virtual HVServices::HVResult GetRetractionRecords(
      HVServices::IDatabase* database, std::int32_t selection, HVServices::IRecordList** records,
      std::int32_t reserved) noexcept = 0;
  // The identifiers of the records, each list UTF-8 and separated by carriage returns,
  // each identifier once.
  [[nodiscard]] virtual HVServices::HVResult GetRetractionIds(
      HVServices::IDatabase* database, HVServices::IRecordList* records, HVServices::IString** dois,
      HVServices::IString** pmids) noexcept = 0;
  // Records the outcome of a lookup of the records, in one change: each is marked
  // checked with its identifiers as they are now and keeps exactly the notices that
  // name one of them.
  [[nodiscard]] virtual HVServices::HVResult ApplyRetractions(
      HVServices::IDatabase* database, HVServices::IRecordList* records,
      IRetractionWatchList* notices) noexcept = 0;
  // A reference's notices: `retracted` false and empty texts without one; `reasons`
  // each followed by a carriage return, `link` the first notice's first address.
  [[nodiscard]] virtual HVServices::HVResult GetRetractionNotice(
      HVServices::IDatabase* database, const char* key, bool* retracted,
      HVServices::IString** reasons, HVServices::IString** link) noexcept = 0;
  // The locale of the sort order the library keeps for its references (the one its list
  // is sorted by), UTF-8; empty when it keeps none or its order names no locale, which
  // sorts by the user's locale.
  [[nodiscard]] virtual HVServices::HVResult GetSortLocale(
      HVServices::IDatabase* database, HVServices::IString** locale) noexcept = 0;
};

}  // namespace Refloom
