#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"
#include "Refloom/ImportTypes.h"

namespace HVServices {
class IDatabase;
class IProgress;
class IRecordList;
class IString;
}  // namespace HVServices

namespace Refloom {

class IImportTranslation;

// Where the time of the last file import went, in seconds: looking at the file's bytes
// before reading it (its encoding), reading it into records, storing them and
// word-indexing them.
struct ImportTimes {
  double reading = 0;
  double parsing = 0;
  double storing = 0;
  double indexing = 0;
};

// Extension 108: brings references into a library, in two steps: a file is read
// into record XML (ImportFile), then record XML is stored (ImportXML, or ImportRead
// for the records just read), all of it in one transaction: a cancel or an error
// leaves the library as it was.
class IImporter : public Ovalith::IBase {
 public:
  // Reads a file. Success (0): `result` holds the records as XML. Failure: it holds
  // the reason, in words for the user. The records argument serves type 1 only.
  [[nodiscard]] virtual HVServices::HVResult ImportFile(
      IImportTranslation* translation, std::int32_t type, const wchar_t* path,
      const wchar_t* filterPath, const wchar_t* textTranslation, HVServices::IRecordList* records,
      HVServices::IDatabase* database, HVServices::IProgress* progress,
      HVServices::IString** result) noexcept = 0;
  // Stores records. Duplicates (by the duplicate settings of extension 114) of
  // references already in the library: option 0 imports them, 1 leaves them out, 2
  // leaves them out and hands them back as XML with the path of the library they
  // belong in ("<name> Duplicates.ozk" beside the library, made when missing). Every
  // output is optional.
  [[nodiscard]] virtual HVServices::HVResult ImportXML(
      IImportTranslation* translation, std::int32_t type, const wchar_t* sourcePath,
      const char* xml, HVServices::IDatabase* database, std::int32_t duplicates,
      HVServices::IProgress* progress, HVServices::IRecordList** imported,
      HVServices::IString** duplicatesXml, HVServices::IString** duplicatesLibraryPath,
      std::int64_t* duplicateCount) noexcept = 0;
  // Stores the records of the last file read (ImportFile) as ImportXML stores their
  // text, without that text being made: the same duplicates options and outputs.
  // The records are handed over: the text ImportFile gave for them is empty when it
  // was not asked for before, and a second call finds nothing to store.
  [[nodiscard]] virtual HVServices::HVResult ImportRead(
      IImportTranslation* translation, HVServices::IDatabase* database, std::int32_t duplicates,
      HVServices::IProgress* progress, HVServices::IRecordList** imported,
      HVServices::IString** duplicatesXml, HVServices::IString** duplicatesLibraryPath,
      std::int64_t* duplicateCount) noexcept = 0;
  // Reads a file and stores its records in one go, as ImportFile then ImportRead do,
  // with the same duplicates option and outputs, but a part at a time: the file, its
  // records and their text are never in memory whole, whatever the file's size. All of
  // it is one transaction: a cancel or an error anywhere in the file leaves the library
  // as it was. Failure: `message` (optional) holds the reason in words for the user when
  // the file could not be read. Types 1 (another library) and PDF files are not taken.
  [[nodiscard]] virtual HVServices::HVResult ImportFileInto(
      IImportTranslation* translation, std::int32_t type, const wchar_t* path,
      const wchar_t* filterPath, const wchar_t* textTranslation, HVServices::IDatabase* database,
      std::int32_t duplicates, HVServices::IProgress* progress, HVServices::IRecordList** imported,
      HVServices::IString** duplicatesXml, HVServices::IString** duplicatesLibraryPath,
      std::int64_t* duplicateCount, HVServices::IString** message) noexcept = 0;
  // Where the time of the last ImportFileInto went.
  [[nodiscard]] virtual HVServices::HVResult GetTimes(ImportTimes* times) noexcept = 0;
  // What the last file read could not take (a record cut short, unknown tags), one
  // line each; empty when it read everything.
  [[nodiscard]] virtual HVServices::HVResult GetNotes(HVServices::IString** notes) noexcept = 0;
  // How many of the records the last ImportFileInto stored link files (0 spares the caller
  // a pass over them looking for links); -1 when the last call was another or failed.
  [[nodiscard]] virtual HVServices::HVResult GetLinkedCount(std::int64_t* count) noexcept = 0;
  // Names the automatic group that the next ImportFileInto puts the references it stores
  // in, as IUIDatabase::CreateAutoGroup puts them: into the library, replacing the members
  // of a group of that name, inside the import's own transaction (the group changes with
  // the import or not at all); or, when a window shows the library, posted to the window
  // once they are stored. Nothing is put when none is stored. The caller does not make
  // the group itself. A null or empty name asks for none.
  [[nodiscard]] virtual HVServices::HVResult SetImportedGroup(const char* name, std::int64_t icon,
                                                              std::int64_t iconLarge) noexcept = 0;
};

}  // namespace Refloom
