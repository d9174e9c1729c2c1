#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImporter.h"
#include "engine/src/import/DuplicateIndex.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/storage/RecordData.h"

namespace ozcore {

class CDatabase;
class CDatabaseService;
class CImportTranslation;
class CRequest;

// Extension 108: reads files into record XML and stores record XML in a library,
// each store in one transaction.
class CImporter : public CEngineObject<Refloom::IImporter> {
 public:
  // Both out of line: the cache holds a ReadText, which is whole only in the importer's source.
  CImporter(CRequest& request, CDatabaseService& databases, CImportTranslation& translation);
  ~CImporter() override;

  HVServices::HVResult ImportFile(Refloom::IImportTranslation* translation, std::int32_t type,
                                  const wchar_t* path, const wchar_t* filterPath,
                                  const wchar_t* textTranslation, HVServices::IRecordList* records,
                                  HVServices::IDatabase* database, HVServices::IProgress* progress,
                                  HVServices::IString** result) noexcept override;
  HVServices::HVResult ImportXML(Refloom::IImportTranslation* translation, std::int32_t type,
                                 const wchar_t* sourcePath, const char* xml,
                                 HVServices::IDatabase* database, std::int32_t duplicates,
                                 HVServices::IProgress* progress,
                                 HVServices::IRecordList** imported,
                                 HVServices::IString** duplicatesXml,
                                 HVServices::IString** duplicatesLibraryPath,
                                 std::int64_t* duplicateCount) noexcept override;
  HVServices::HVResult ImportRead(Refloom::IImportTranslation* translation,
                                  HVServices::IDatabase* database, std::int32_t duplicates,
                                  HVServices::IProgress* progress,
                                  HVServices::IRecordList** imported,
                                  HVServices::IString** duplicatesXml,
                                  HVServices::IString** duplicatesLibraryPath,
                                  std::int64_t* duplicateCount) noexcept override;
  HVServices::HVResult ImportFileInto(
      Refloom::IImportTranslation* translation, std::int32_t type, const wchar_t* path,
      const wchar_t* filterPath, const wchar_t* textTranslation, HVServices::IDatabase* database,
      std::int32_t duplicates, HVServices::IProgress* progress, HVServices::IRecordList** imported,
      HVServices::IString** duplicatesXml, HVServices::IString** duplicatesLibraryPath,
      std::int64_t* duplicateCount, HVServices::IString** message) noexcept override;
  HVServices::HVResult GetTimes(Refloom::ImportTimes* times) noexcept override;
  HVServices::HVResult GetNotes(HVServices::IString** notes) noexcept override;
  HVServices::HVResult GetLinkedCount(std::int64_t* count) noexcept override;
  HVServices::HVResult SetImportedGroup(const char* name, std::int64_t icon,
                                        std::int64_t iconLarge) noexcept override;

  // Records read are stored once this many have gathered (or at the end of the file):
  // enough that a part's transaction work is small beside its records, few enough
  // that memory holds them easily: two are held at once, one stored while the next is
  // read.
  static constexpr std::size_t kPartRecords = 4096;
  // From this size on, a file's records are written straight into the library file
  // (Library::writeStraight): below it, the log's saved syncs are worth more.
  static constexpr std::size_t kStraightFromBytes = std::size_t{8} << 20;

  // The records of the last file read, shared with the text handed out for them,
  // which is made only when it is asked for.
  struct ReadRecords;
  class ReadText;

  // The library that receives the duplicates of a library.
  static std::string DuplicatesLibraryPath(const std::string& libraryPath);

 private:
  CImportTranslation& TranslationOf(Refloom::IImportTranslation* given) const;
  OZ::Import::DuplicateRule Rule() const;
  HVServices::HVResult RecordsOfLibrary(HVServices::IRecordList* records, const wchar_t* path,
                                        std::vector<OZ::Store::RecordData>& out);
  // The library records are stored in, when it takes them.
  static HVServices::HVResult Target(HVServices::IDatabase* database, CDatabase*& db,
                                     OZ::Store::Library*& library);
  // Stores records in one transaction, with the duplicates option and outputs of ImportXML.
  HVServices::HVResult StoreRecords(Refloom::IImportTranslation* translation, CDatabase* db,
                                    OZ::Store::Library* library,
                                    std::vector<OZ::Store::RecordData> records,
                                    std::int32_t duplicates, HVServices::IProgress* progress,
                                    HVServices::IRecordList** imported,
                                    HVServices::IString** duplicatesXml,
                                    HVServices::IString** duplicatesLibraryPath,
                                    std::int64_t* duplicateCount);
  // After records are stored: the duplicates option's outputs for the duplicates left out.
  HVServices::HVResult HandBackDuplicates(Refloom::IImportTranslation* translation,
                                          OZ::Store::Library* library,
                                          std::vector<OZ::Store::RecordData> doubles,
                                          std::int32_t duplicates,
                                          HVServices::IString** duplicatesXml,
                                          HVServices::IString** duplicatesLibraryPath,
                                          std::int64_t* duplicateCount);

  // The records of the last file read and the text handed out for them (held, so that
  // its address names it for as long as the records are kept): storing that very text
  // need not read it again.
  struct Cache {
    Ovalith::CBasePtr<ReadText> text;
    std::shared_ptr<ReadRecords> read;
  };

  // Lets go of records once stored, on a thread of its own: the caller need not
  // wait for millions of small blocks to be freed. The next call waits for it.
  // Every few parts the heaps' free room goes back to the system, on a thread of its own.
  void LetGo(std::vector<OZ::Store::RecordData> records);
  // Waits for the last records let go and the heaps' trimming.
  void LetGoneAll();

  CRequest& m_request;
  CDatabaseService& m_databases;
  CImportTranslation& m_translation;
  std::vector<std::string> m_notes;
  Refloom::ImportTimes m_times;
  std::int64_t m_linked = -1;  // records with file links stored by the last ImportFileInto
  Cache m_cache;
  std::future<void> m_letGo;  // the records of the last store, being freed
  std::future<void> m_trim;   // the heaps' free room, being given back
  std::size_t m_letGoParts = 0;
  // The automatic group the next ImportFileInto puts its references in.
  struct ImportedGroup {
    std::string name;
    std::int64_t icon = 0, iconLarge = 0;
  };
  std::optional<ImportedGroup> m_group;
};

}  // namespace ozcore
