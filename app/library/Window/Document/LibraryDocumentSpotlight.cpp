// The library's part in the desktop's search: at its opening, as the user default
// "SupportSpotlightPref" says (0 always, 2 ask, else never); the file of every record in
// its "SpotLight" folder, each one the record's metadata (GetMetaData_forRecords) as a property
// list, kept current as records change; and its place in the list of searchable libraries.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "HVServices/IString.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/services/Spotlight/SpotlightSupport.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileOps.h"
#include "pf/PlistCodec.h"
#include "pf/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordFileExtension = ".qs1";

// "Always", "ask" or nothing: the user default as a number.
std::optional<int> SupportChoice() {
  // No defaults, no stored text and an empty text all give nullopt, kept apart from 0 because
  // spotlightStep takes 0 as "always" and would start building files.
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return std::nullopt;
  const std::optional<std::string> text = defaults->stringForKey(kSupportSpotlightPreference);
  if (!text || text->empty()) return std::nullopt;
  return std::atoi(text->c_str());
}

bool AskToKeep(const char* question) {
  return OZBasicAlert(Common::localized("Enable Spotlight Support"), Common::localized(question),
                      Common::localized("Yes"), Common::localized("Not Now"), std::nullopt) == 1;
}

}  // namespace

// Without a database or a folder name the path is empty, and spotlightRecordFile passes that on as
// an empty file path. An engine error leaves through FailOnError as an exception instead.
fs::path LibraryDocument::spotlightDataFolder(HVServices::IDatabase* database) const {
  if (!database) return {};
  Ovalith::CBasePtr<HVServices::IString> folder;
  HVServices::FailOnError(database->GetFolderPath(0, folder.Out()));
  return folder && folder->c_str() ? fs::path(folder->c_str()) : fs::path();
}

// The name joins the library's file name without its last extension, the record number and the
// extension: record 12 of "Papers.lib" gives "Papers.12.qs1". Writing and removing both get their
// path here, so a change to the pattern would leave files under the old names behind.
fs::path LibraryDocument::spotlightRecordFile(HVServices::IDatabase* database,
                                              std::int64_t recordNumber) const {
  const fs::path folder = SpotlightFolderPath(spotlightDataFolder(database), true);
  if (folder.empty()) return {};
  const std::string library = fs::path(fileName().displayUtf8()).stem().string();
  return folder / (library + "." + std::to_string(recordNumber) + kRecordFileExtension);
}

// Returns true only once the file is written. An unknown record, a number below 1, metadata that
// can't be encoded or a missing folder all give false, which addSpotlightIndex takes as a reason
// to stop.
bool LibraryDocument::writeSpotlightRecordFile(HVServices::IDatabase* database,
                                               const char* recordId) {
  std::int64_t number = 0;
  if (!database || database->GetRecordNumber(recordId, &number) != 0 || number <= 0) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> records = recordListFromRecordID(recordId);
  if (!records) return false;
  pf::Value::Dictionary metadata;
  GetMetaData_forRecords(metadata, records.get());
  const std::optional<std::string> plist = pf::PlistCodec::encode(pf::Value(std::move(metadata)));
  const fs::path file = spotlightRecordFile(database, number);
  if (!plist || file.empty()) return false;
  // The mode is octal: the owner may read and write, and nobody else has access to the record's
  // metadata.
  return pf::FileOps::current().writeAtomically(file.string(), *plist, 0600) == 0;
}

// Writes one file for each record and stops at the first that fails, whether by a false result or
// an exception. A library without records counts as written. The outcome is stored and also
// decides how the library is listed.
void LibraryDocument::addSpotlightIndex(HVServices::IDatabase* database) {
  const fs::path dataFolder = spotlightDataFolder(database);
  bool written = true;
  try {
    Ovalith::CBasePtr<HVServices::IRecordList> all;
    HVServices::FailOnError(database->GetAllRecords(all.Out()));
    for (std::int64_t i = 0, count = all ? all->GetCount() : 0; i < count && written; ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      HVServices::FailOnError(all->GetRecordKey(i, key.Out()));
      written = key && writeSpotlightRecordFile(database, key->c_str());
    }
  } catch (...) {
    Common::LogCaught();
    written = false;
  }
  // A build that failed offers the library the desktop search again.
  setShouldUpdateFullInfoSpotlight(dataFolder.string(), written);
  ListSearchableLibrary(dataFolder, written);
}

// Acts only on the choices 0 and 2. "Always" sets the support flag and builds the files if there
// were none. "Ask" puts at most one question per call: whether to take part while the support flag
// is unset, or whether to update while that flag is set and the X flag is not.
void LibraryDocument::spotlightStep(HVServices::IDatabase* database) {
  const std::optional<int> choice = SupportChoice();
  if (!choice || (*choice != 0 && *choice != 2)) return;
  const fs::path dataFolder = spotlightDataFolder(database);
  const std::wstring folder =
      Common::WidePath(pf::String::fromUtf8(dataFolder.string()).value_or(pf::String()));
  // Read before the flags below change, so it tells whether support was there before this step,
  // and with that whether the files must be built or the library only listed.
  const bool had = DatabaseHasSpotlightSupport(folder);
  if (*choice == 0) {
    setShouldUpdateSpotlightSupport(folder, true);
    if (!had)
      addSpotlightIndex(database);
    else
      ListSearchableLibrary(dataFolder, true);
    return;
  }
  if (!ShouldUpdateSpotlightSupport(folder)) {
    if (AskToKeep("Would you like to enable Spotlight Support")) {
      setShouldUpdateSpotlightSupport(folder, true);
      // Both flags are set together, so the next opening finds nothing to ask and returns at the X
      // check.
      setShouldUpdateSpotlightSupportX(folder, true);
      if (!had) addSpotlightIndex(database);
    } else {
      setShouldUpdateSpotlightSupport(folder, false);
      setShouldUpdateSpotlightSupportX(folder, false);
      ListSearchableLibrary(dataFolder, false);
    }
    return;
  }
  // Reached only when the library already takes part; with both flags set there is nothing left to
  // ask.
  if (ShouldUpdateSpotlightSupportX(folder)) return;
  if (AskToKeep("Would you like to update Spotlight information")) {
    setShouldUpdateSpotlightSupportX(folder, true);
    addSpotlightIndex(database);
  } else {
    setShouldUpdateSpotlightSupportX(folder, false);
  }
}

// Writes the record's file again when present is true and removes it when false. Exceptions are
// logged and go no further, so the caller's change to the record is not disturbed.
void LibraryDocument::updateSpotlightRecord(const char* recordId, bool present) {
  if (!recordId) return;
  try {
    Ovalith::CBasePtr<HVServices::IDatabase> database = getDatabase();
    const fs::path dataFolder = spotlightDataFolder(database.get());
    const std::wstring folder =
        Common::WidePath(pf::String::fromUtf8(dataFolder.string()).value_or(pf::String()));
    // Only a library whose files are all there and that takes part keeps them current.
    if (!ShouldUpdateSpotlightSupport(folder)) return;
    if (present) {
      (void)writeSpotlightRecordFile(database.get(), recordId);
      return;
    }
    // The file name contains the record number, so a removal works only while the engine can still
    // give the number for this id; otherwise the method returns and leaves the file.
    std::int64_t number = 0;
    if (database->GetRecordNumber(recordId, &number) != 0 || number <= 0) return;
    // With an error code passed in, remove reports a failure there instead of throwing, and a file
    // that is already gone is no error.
    std::error_code ec;
    (void)fs::remove(spotlightRecordFile(database.get(), number), ec);
  } catch (...) {
    Common::LogCaught();
  }
}
