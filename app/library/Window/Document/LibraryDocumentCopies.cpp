// Copies of a library and library packages.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/SyncStripData.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/DocumentController.h"

namespace fs = std::filesystem;

namespace {

// The library's file path; empty without a library.
std::string libraryFilePath(HVServices::IDatabase* database) {
  Ovalith::CBasePtr<HVServices::IString> path;
  HVServices::FailOnError(database->GetPath(path.Out()));
  return path && path->c_str() ? path->c_str() : "";
}

void showCopyFailure(const pf::String& message) {
  (void)OZBasicAlert(pf::String(u"Refloom"), message, std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace

std::string LibraryDocument::proposedCopyName(const std::string& libraryFileName) {
  const std::string copy = " " + Common::localized("Copy").utf8().value_or(std::string("Copy"));
  const std::size_t period = libraryFileName.find('.');
  if (period == std::string::npos) return libraryFileName + copy;
  // The name up to its first period: the extension, and all after it, goes.
  return libraryFileName.substr(0, period) + copy;
}

void LibraryDocument::OnFileSaveCopy(pf::Object*) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IDatabaseService> service(GetDatabaseService());
  if (!database || !extension || !service) return;
  std::string source;
  try {
    source = libraryFilePath(database.get());
  } catch (...) {
    Common::LogCaught();
    return;  // the engine's message is queued
  }
  const fs::path from(source);
  const std::optional<pf::String> chosen = NewLibraryPanel::runPickerWithTitle_forDirectory_file(
      Common::localized("Save A Copy"), pf::String::literal(from.parent_path().string()),
      pf::String::literal(proposedCopyName(from.filename().string())));
  if (!chosen) return;
  const std::string destination = chosen->utf8().value_or(std::string());
  bool copied = false;
  HVServices::HVResult rc =
      destination.empty() ? HVServices::kErrGeneric : extension->PrepareCopy(database.get());
  if (rc == 0) rc = extension->CopyLibraryFiles(source.c_str(), destination.c_str(), &copied);
  if (rc == 0 && copied) {
    // The copy is a library of its own: it keeps no tie to the online library. A copy
    // that would keep it is not left behind, where a sync could change the account's
    // library through it.
    rc = SyncStripData(Common::WidePath(*chosen).c_str());
    if (rc == 0) return;
    (void)extension->DeleteLibrary(destination.c_str());
  }
  // A failed copy is said, never passed over.
  pf::String message = Common::localized("The copy of the library could not be saved.");
  if (rc != 0)
    message = message + pf::String(u" ") +
              pf::String::fromWide(HVServices::FailureMessage(rc)).value_or(pf::String());
  showCopyFailure(message);
}

void LibraryDocument::OnFileSendPackage(pf::Object*) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  if (!database) return;
  fs::path library, data;
  try {
    HVServices::FailOnError(database->Flush());
    Ovalith::CBasePtr<HVServices::IString> folder;
    HVServices::FailOnError(database->GetFolderPath(0, folder.Out()));
    data = folder && folder->c_str() ? folder->c_str() : "";
    library = libraryFilePath(database.get());
  } catch (...) {
    Common::LogCaught();
    return;  // the engine's message is queued
  }
  if (library.empty() || data.empty()) return;
  fs::path package = library;
  package.replace_extension("ozkp");
  const fs::path movedLibrary = package / library.filename();
  const fs::path movedData = package / data.filename();
  database.reset();

  // The library is closed before its files move, so no write lands between the moves.
  pf::Ref<LibraryDocument> keep(this);
  close();
  std::error_code ec;
  const bool madePackage = fs::create_directories(package, ec);
  bool moved = false;
  if (!ec && !fs::exists(movedLibrary) && !fs::exists(movedData)) {
    fs::rename(library, movedLibrary, ec);
    if (!ec) {
      fs::rename(data, movedData, ec);
      if (!ec) {
        moved = true;
      } else {
        // Never a library file apart from its data folder: the file goes back.
        std::error_code back;
        fs::rename(movedLibrary, library, back);
      }
    }
  } else if (!ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  if (!moved && madePackage) {
    std::error_code ignored;
    fs::remove(package, ignored);  // only when empty: nothing of the user's is removed
  }
  if (!moved)
    showCopyFailure(pf::String::format(Common::localized("The library could not be moved into %@."),
                                       pf::String::literal(package.string())) +
                    pf::String(u" ") + pf::String::literal(ec.message()));
  if (pf::DocumentController* dc = pf::DocumentController::sharedIfAny())
    (void)dc->openDocumentWithContentsOfFile_display(
        pf::String::literal((moved ? movedLibrary : library).string()), true);
}
