#include "app/program/CommandLineImport.h"

#include <optional>
#include <utility>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/CImportController.h"
#include "app/library/HeadlessLibrary.h"
#include "app/library/ImportFilterLookup.h"
#include "app/library/ImportSpec.h"
#include "foundation/Common/Preferences.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

namespace Refloom {

namespace fs = std::filesystem;

namespace {

int ImportOrSay(const fs::path& file, const std::string& filter, int duplicates,
                const fs::path& library, std::ostream& out) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) {
    out << "import: the engine is not loaded\n";
    return 1;
  }
  // The application names files in Unicode: a name that is not UTF-8 would reach
  // another file, or none.
  for (const auto& [path, what] : {std::pair{&file, "file"}, {&library, "library"}})
    if (!pf::String::fromUtf8(path->native())) {
      out << "import: the " << what << " name \"" << pf::utf8Replacing(path->native())
          << "\" is not valid UTF-8; rename it, or give another, to import\n";
      return 1;
    }
  std::error_code ec;
  const bool folder = fs::is_directory(file, ec);
  Controller::ImportSpec spec;
  spec.path = pf::utf8ToWideReplacing(file.native());
  spec.duplicates = duplicates;
  spec.findFullTextAfterImport = false;
  const std::wstring filters = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  if (folder) {
    // A folder is imported as the Import Folder command does: the PDF files in it and
    // in its subfolders.
    if (!filter.empty()) {
      out << "import: " << file.string()
          << " is a folder; a filter reads one file, and a folder's PDF files need none\n";
      return 1;
    }
    spec.importOption = ImportType::kRecordXml;
    spec.includeSubfolders = true;
  } else if (filter.empty()) {
    spec.importOption = ImportType::kAnyFile;
    spec.filter = filters;
  } else {
    const std::optional<std::wstring> path =
        Controller::FindImportFilter(pf::utf8ToWideReplacing(filter));
    if (!path) {
      out << "import: there is no filter named \"" << filter << "\"\n";
      return 1;
    }
    spec.importOption = ImportType::kFilter;
    spec.filter = *path;
  }

  const bool exists = fs::exists(library, ec);
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  const HVServices::HVResult rc = exists
                                      ? service->OpenDatabase(library.c_str(), 1, database.Out())
                                      : service->CreateDatabase(library.c_str(), 0, database.Out());
  if (rc != 0 || !database) {
    out << "import: the library " << library.string() << " cannot be "
        << (exists ? "opened" : "made") << ": "
        << pf::wideToUtf8Replacing(HVServices::FailureMessage(rc)) << "\n";
    return 1;
  }
  if (!exists) out << "import: made the library " << library.string() << "\n";

  std::int64_t imported = 0, found = 0;
  std::vector<std::wstring> said;
  {
    pf::Ref<Controller::HeadlessLibrary> host = pf::make<Controller::HeadlessLibrary>(database);
    imported = host->Import(spec);
    found = host->Importer().DuplicateCount();
    said = host->alerts;
    if (HVServices::IDatabase* second = host->Importer().DuplicatesLibrary()) (void)second->Close();
  }
  const std::int64_t total = database->GetRecordCount();
  (void)database->Close();

  out << "import: " << imported << " references imported from " << file.filename().string()
      << " into " << library.filename().string() << " (" << total << " references now); " << found
      << " duplicates found\n";
  for (const std::wstring& text : said)
    out << "import: " << pf::wideToUtf8Replacing(text) << "\n";
  if (imported == 0) {
    if (said.empty() && folder)
      out << "import: the folder " << file.string() << " holds no PDF file to import\n";
    else if (said.empty())
      out << "import: nothing could be imported from " << file.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int ImportIntoLibrary(const fs::path& file, const std::string& filter, int duplicates,
                      const fs::path& library, std::ostream& out) {
  // Whatever fails on the way is said: the command never ends without a word.
  try {
    return ImportOrSay(file, filter, duplicates, library, out);
  } catch (const std::exception& e) {
    out << "import: the import failed: " << pf::utf8Replacing(e.what()) << "\n";
  } catch (...) {
    out << "import: the import failed\n";
  }
  return 1;
}

}  // namespace Refloom
