/*
 * Offers library-wide work to callers that hold a library, a record list or just a path, without
 * adding to the library object itself. Operations report success or failure as an HVResult and
 * hand their results back through out parameters; they are noexcept, so an exception must not
 * leave them. The four record file operations share one route: the library is checked for writing,
 * keys or lists become record numbers, files are changed on disk, and then the record is saved, or
 * the files are put back. Apart from two borrowed services, the class declares one piece of state,
 * the map of copies still waiting for their files.
 */
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "Refloom/IDatabaseExtension.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CDatabase;
// The services are held by reference only, so a declaration is enough here. A source file that
// calls into them has to include their own headers.
class CDatabaseService;
class CReferenceTypeService;

// Extension 102: library operations beyond the library object: properties,
// term lists, comments, copies between libraries, whole-library files, batch
// field edits, missing links and export.
class CDatabaseExtension : public CEngineObject<Refloom::IDatabaseExtension> {
 public:
  // Binds both services without copying or owning them, so they must outlive the extension. There
  // is no default state: an extension cannot exist without the two.
  CDatabaseExtension(CDatabaseService& service, CReferenceTypeService& types)
      : m_service(service), m_types(types) {}

  HVServices::HVResult GetDatabaseProperty(HVServices::IDatabase* database, std::int32_t id,
                                           HVServices::IString** value) noexcept override;
  HVServices::HVResult SetDatabaseProperty(HVServices::IDatabase* database, std::int32_t id,
                                           const char* value) noexcept override;
  HVServices::HVResult GetTermLists(HVServices::IDatabase* database,
                                    Refloom::ITermLists** lists) noexcept override;
  // Operations on a single record take its key as text, while batches take an IRecordList.
  // RenameAttachment turns the key into a record number through the library's NumberOf, and the
  // file batches turn the list into numbers through NumbersOf.
  HVServices::HVResult GetRecordComments(HVServices::IDatabase* database, const char* key,
                                         Refloom::IRecordComments** comments) noexcept override;
  HVServices::HVResult GetDatabaseSync(HVServices::IDatabase* database,
                                       Refloom::IDatabaseSync** sync) noexcept override;
  HVServices::HVResult EditRecords(HVServices::IDatabase* database,
                                   HVServices::IRecordList* records, Refloom::IRecordEditor* editor,
                                   HVServices::IProgress* progress,
                                   std::int64_t* written) noexcept override;
  // Record files in batches (CDatabaseExtensionFiles.cpp).
  HVServices::HVResult ConvertLinksToStored(HVServices::IDatabase* database,
                                            HVServices::IRecordList* records,
                                            HVServices::IProgress* progress, std::int32_t reserved,
                                            std::int64_t* changed, std::int64_t* converted,
                                            std::int64_t* unconverted) noexcept override;
  // Hands the attachment text and the figure text of each record to one edit, which gives back
  // both fields, so the figure's removal and the new link are saved in the same update. The three
  // counts may be null and are filled even when the batch stops early; the reserved number is not
  // read.
  HVServices::HVResult ConvertFiguresToAttachments(HVServices::IDatabase* database,
                                                   HVServices::IRecordList* records,
                                                   HVServices::IProgress* progress,
                                                   std::int32_t reserved, std::int64_t* changed,
                                                   std::int64_t* converted,
                                                   std::int64_t* unconverted) noexcept override;
  // Renames one stored file, chosen by index, and saves the record's links afterwards. A name
  // equal to the present one succeeds without writing the record, and a null name is handled as an
  // empty one. A failed save puts the file's old name back.
  HVServices::HVResult RenameAttachment(HVServices::IDatabase* database, const char* key,
                                        std::int32_t index, const wchar_t* name) noexcept override;
  // Accepts only options of kind 5 with a pattern that names at least one field; otherwise it
  // fails before a library is looked at, with the counts set to zero. Null indexes and an empty
  // set of indexes are different requests: the first sets no restriction, the second passes on an
  // empty choice. Counts can be null.
  HVServices::HVResult RenameAttachments(
      HVServices::IDatabase* database, HVServices::IRecordList* list,
      HVServices::IProgress* progress, const HVServices::IRecordAttachments::RenameOptions* options,
      std::int64_t* records, std::int64_t* renamed, std::int64_t* empty, std::int64_t* failed,
      const LinkIndexes* indexes) noexcept override;
  HVServices::HVResult GetImageCollection(HVServices::IDatabase* database,
                                          Refloom::IImageCollection** figures) noexcept override;
  HVServices::HVResult GetPdfCollection(HVServices::IDatabase* database,
                                        Refloom::IPdfCollection** files) noexcept override;
  // Works across two libraries at once, so source and destination are separate arguments. The list
  // handed back through copied has the type that PostCopyRecords takes together with a
  // destination.
  HVServices::HVResult CopyRecords(HVServices::IDatabase* source, HVServices::IRecordList* records,
                                   HVServices::IDatabase* destination,
                                   HVServices::IRecordList** copied,
                                   HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult PostCopyRecords(HVServices::IDatabase* destination,
                                       HVServices::IRecordList* copied,
                                       std::int32_t flag) noexcept override;
  HVServices::HVResult IsReadOnly(HVServices::IDatabase* database,
                                  bool* readOnly) noexcept override;
  HVServices::HVResult OpenDatabase(HVServices::IDatabaseService* service, const char* path,
                                    std::int32_t flags, HVServices::IProgress* progress,
                                    std::int32_t rebuild,
                                    HVServices::IDatabase** database) noexcept override;
  // From here on some operations take a path instead of an IDatabase, so the caller needs no
  // library object to use them. Do not expect them to go through the checks that the file batches
  // make on an open library.
  HVServices::HVResult GetLibraryState(const char* path, bool* classified,
                                       std::int32_t* generation) noexcept override;
  HVServices::HVResult ConvertLibrary(const char* source, const char* destination,
                                      HVServices::IProgress* progress,
                                      std::int32_t options) noexcept override;
  HVServices::HVResult PrepareCopy(HVServices::IDatabase* database) noexcept override;
  HVServices::HVResult CopyLibraryFiles(const char* from, const char* to,
                                        bool* copied) noexcept override;
  HVServices::HVResult DeleteRecords(HVServices::IDatabase* database,
                                     HVServices::IRecordList* records) noexcept override;
  HVServices::HVResult CompleteExpandedLibrary(const char* path,
                                               HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult DeleteLibrary(const char* path) noexcept override;
  // The two paths differ in character type: source is narrow and destination is wide. Convert each
  // one separately and do not pass one on in place of the other.
  HVServices::HVResult RecoverRecords(const char* source, const wchar_t* destination,
                                      HVServices::IProgress* progress,
                                      std::int64_t* recovered) noexcept override;
  HVServices::HVResult RemoveMissingLinks(HVServices::IDatabase* database,
                                          HVServices::IRecordList* records, std::int64_t* removed,
                                          HVServices::IRecordList** changed,
                                          HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult ExportRecord(HVServices::IDatabase* database, const char* key,
                                    std::int32_t format,
                                    HVServices::IString** text) noexcept override;
  HVServices::HVResult PrepareTextCache(HVServices::IDatabase* database,
                                        HVServices::IRecordList* records) noexcept override;
  HVServices::HVResult SetFieldText(HVServices::IDatabase* database,
                                    HVServices::IRecordList* records, HVServices::FieldID field,
                                    const wchar_t* text, std::int32_t reserved1,
                                    std::int32_t reserved2) noexcept override;
  HVServices::HVResult SortAndCacheRecords(HVServices::IDatabase* database, const char* sortXml,
                                           HVServices::IRecordList* records) noexcept override;
  HVServices::HVResult GetCachedSort(HVServices::IDatabase* database, HVServices::IString** sortXml,
                                     HVServices::IRecordList** records) noexcept override;
  HVServices::HVResult RedoCachedSort(HVServices::IDatabase* database,
                                      HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult CountRecords(HVServices::IDatabase* database,
                                    HVServices::IRecordList* records,
                                    std::int64_t* count) noexcept override;
  HVServices::HVResult IsReadyForSmartRecalc(HVServices::IDatabase* database,
                                             bool* ready) noexcept override;
  // The ids arrive as a bare pointer, so the array's length is known only from count.
  HVServices::HVResult RemoveDatabaseProperties(HVServices::IDatabase* database,
                                                const std::int32_t* ids,
                                                std::size_t count) noexcept override;
  HVServices::HVResult UpdatePDFTextCache(HVServices::IDatabase* database,
                                          HVServices::IRecordList* records,
                                          bool permitProgress) noexcept override;
  HVServices::HVResult CleanUpAttachments(HVServices::IDatabase* database) noexcept override;
  HVServices::HVResult GetRetractionRecords(HVServices::IDatabase* database, std::int32_t selection,
                                            HVServices::IRecordList** records,
                                            std::int32_t reserved) noexcept override;
  HVServices::HVResult GetRetractionIds(HVServices::IDatabase* database,
                                        HVServices::IRecordList* records,
                                        HVServices::IString** dois,
                                        HVServices::IString** pmids) noexcept override;
  HVServices::HVResult ApplyRetractions(HVServices::IDatabase* database,
                                        HVServices::IRecordList* records,
                                        Refloom::IRetractionWatchList* notices) noexcept override;
  HVServices::HVResult GetRetractionNotice(HVServices::IDatabase* database, const char* key,
                                           bool* retracted, HVServices::IString** reasons,
                                           HVServices::IString** link) noexcept override;
  HVServices::HVResult GetSortLocale(HVServices::IDatabase* database,
                                     HVServices::IString** locale) noexcept override;

 private:
  // Both are borrowed references and cannot be pointed at another service later, which also rules
  // out assigning one extension to another. The map below needs its two levels because a record
  // number means something only within its library: copy 7 in one library and copy 7 in another
  // are separate entries, while within one library a number has room for a single source folder.
  CDatabaseService& m_service;
  CReferenceTypeService& m_types;
  // Records copied and not yet given files of their own: by the library they
  // were copied into (its file), each copy's number and the data folder of
  // the library it came from.
  std::map<std::string, std::map<std::int64_t, std::filesystem::path>> m_pendingCopies;
};

}  // namespace ozcore
