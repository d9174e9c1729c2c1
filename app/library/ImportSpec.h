#pragma once

#include <cstdint>
#include <string>

namespace Controller {

// One import request, filled by the caller and handed by pointer to the library
// document, which passes it to the import controller (ImportMsg).
struct ImportSpec {
  // Import kinds this application asks for itself.
  static constexpr std::int64_t kImportFile = 8;        // a PDF as a PDF, else through `filter`
  static constexpr std::int64_t kImportWithFilter = 9;  // through the filter file in `filter`
  // Duplicates options, in the Import panel's order: every record imported, duplicates of
  // the library's records left out, or put into a second library.
  static constexpr std::int64_t kImportAll = 0;
  static constexpr std::int64_t kDiscardDuplicates = 1;
  static constexpr std::int64_t kDuplicatesLibrary = 2;
  // The user default of the option last chosen in the Import panel.
  static constexpr const char* kDuplicatesDefault = "defaultDuplicates";

  // Defaults: kind 0, no path or filter, duplicates option 0, "No Translation", no folder
  // options, and Find Full Text after the import as the user's preference says.
  ImportSpec();

  std::int64_t importOption = 0;
  std::wstring path;    // file or folder to import
  std::wstring filter;  // filter file, or the filters folder when the filter is to be chosen
  std::int64_t duplicates = 0;
  std::wstring textTranslation;
  bool includeSubfolders = false;
  bool createFolderGroups = false;
  bool findFullTextAfterImport = false;
  // No window takes the "Imported References" group: a file's import writes it into the
  // library in its own transaction, with the references.
  bool groupWithImport = false;
  // Answered by the import: the file could not be read as asked (its kind not told, or the
  // reader refused it), so another filter may read it; duplicates left out are no refusal.
  bool unreadable = false;
};

}  // namespace Controller
