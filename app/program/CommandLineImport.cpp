#include "app/program/CommandLineImport.h"

#include <optional>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/HeadlessLibrary.h"
#include "app/library/ImportFilterLookup.h"
#include "app/library/ImportSpec.h"
#include "app/library/controllers/CImportController.h"
#include "foundation/Common/Preferences.h"
#include "pf/Ref.h"
#include "pf/TextConversion.h"

namespace Refloom {

namespace fs = std::filesystem;

int ImportIntoLibrary(const fs::path& file, const std::string& filter, int duplicates,
                      const fs::path& library, std::ostream& out) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) {
    out << "import: the engine is not loaded\n";
    return 1;
  }
  Controller::ImportSpec spec;
  spec.path = file.wstring();
  spec.duplicates = duplicates;
  spec.findFullTextAfterImport = false;
  const std::wstring filters = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  if (filter.empty()) {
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

  std::error_code ec;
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
    if (said.empty()) out << "import: nothing could be imported from " << file.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace Refloom
