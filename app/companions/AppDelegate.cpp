/*
 * Converts one library file into a new file and turns each outcome into a message and an exit
 * status. The checks that need only the file system come first, so a missing source or an occupied
 * target name is answered before the engine is loaded. Once it is loaded, its database extension
 * classifies the library, the generation decides whether there is anything to do, and the same
 * extension writes the new file. Failure codes of both extension calls are worded by one function.
 */
#include "app/companions/AppDelegate.h"

#include <ostream>
#include <string>
#include <system_error>

#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IParsePDFTaskImp.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/core/Services/LoadEngine.h"
#include "pf/String.h"

namespace fs = std::filesystem;

namespace {

// A process whose engine is loaded already goes on as after a first load; for another result the
// engine's own reason goes to the error stream and the caller ends with kNoEngine.
bool converterLoadEngine(std::ostream& errors) {
  (void)Refloom::ApplicationUserDefaults();
  (void)Refloom::RegisterApplicationDefaults();
  // A conversion asks nothing of the user: the engine gets no window services.
  Refloom::EngineRegistrations registrations;
  // The registrations are handed a raw pointer, so this holder has to stay in scope until
  // LoadEngine has returned.
  Ovalith::CBasePtr<Refloom::IPrefsService> prefs(Refloom::IPrefsServiceImp::CreateInstance());
  registrations.prefsService = prefs.get();
  registrations.parsePDFTaskFactory = &Refloom::IParsePDFTaskImp::CreateObject;
  const Refloom::EngineLoadResult result = Refloom::LoadEngine(registrations);
  if (result == Refloom::EngineLoadResult::kLoaded ||
      result == Refloom::EngineLoadResult::kAlreadyLoaded)
    return true;
  errors << "refloom-convert: the engine cannot be loaded (" << Refloom::LastEngineLoadError()
         << ")\n";
  return false;
}

// Why the engine refused, said for the library.
std::string converterRefusal(HVServices::HVResult code, const fs::path& library,
                             const fs::path& converted) {
  const std::string name = "\"" + library.filename().string() + "\"";
  // Answers about the source give its file name alone, while answers about the target give its
  // full path, since the user may not have chosen that name.
  switch (code) {
    case HVServices::kErrDatabaseDamaged:
    case HVServices::kErrDatabase:
      return "the library " + name + " is damaged and cannot be converted";
    case HVServices::kErrConversionFailed:
      return "the file " + name + " is not a Refloom library that can be converted";
    case HVServices::kErrCannotReplaceOpenDatabase:
      return "\"" + converted.string() + "\" or its data folder exists already; give another name";
    case HVServices::kErrWritePermission:
    case HVServices::kErrFileAccessDenied:
      return "\"" + converted.string() + "\" cannot be written";
    case HVServices::kErrDiskFull:
      return "the disk is full";
    // A code without a sentence of its own still shows its key, so the message tells one failure
    // from another.
    default:
      return std::string("the library ") + name + " cannot be converted (" +
             HVServices::ResultCodeKey(code) + ")";
  }
}

}  // namespace

fs::path AppDelegate::convertedName(const fs::path& library) {
  // Only the last extension is dropped: "a/Field.Notes.ozk" gives "a/Field.Notes-Converted.ozk".
  return library.parent_path() / (library.stem().string() + "-Converted.ozk");
}

int AppDelegate::applicationDidFinishLaunching(const fs::path& given,
                                               const std::optional<fs::path>& name,
                                               std::ostream& out, std::ostream& errors) {
  std::error_code ec;
  // With the error code passed, a failure gives an empty path instead of an exception, and the
  // next check refuses that as a missing library.
  const fs::path library = fs::absolute(given, ec);
  if (!fs::is_regular_file(library, ec)) {
    errors << "refloom-convert: there is no library at \"" << given.string() << "\"\n";
    return kRefused;
  }
  // The default name is built from the absolute library path and so lands beside it; a given
  // relative name counts from the working directory.
  const fs::path converted = fs::absolute(name ? *name : convertedName(library), ec);
  // The engine reads a name that is not UTF-8 as another.
  if (!pf::String::fromUtf8(library.native()) || !pf::String::fromUtf8(converted.native())) {
    errors << "refloom-convert: a file name is not valid UTF-8\n";
    return kBadCommandLine;
  }
  // The status of the link itself is asked for, so a symbolic link that points nowhere also counts
  // as a name in the way.
  if (fs::exists(fs::symlink_status(converted, ec))) {
    errors << "refloom-convert: \"" << converted.string()
           << "\" exists already; give another name\n";
    return kRefused;
  }
  if (!converterLoadEngine(errors)) return kNoEngine;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) {
    errors << "refloom-convert: the engine has no library service\n";
    return kNoEngine;
  }
  bool classified = false;
  std::int32_t generation = 0;
  const HVServices::HVResult state =
      extension->GetLibraryState(library.c_str(), &classified, &generation);
  // The two out values are looked at only after this check has passed.
  if (state != HVServices::kNoError) {
    errors << "refloom-convert: " << converterRefusal(state, library, converted) << "\n";
    return kRefused;
  }
  // Here the call succeeded but did not recognise the file; no failure code exists, so one is
  // supplied to get the "not a Refloom library" sentence.
  if (!classified) {
    errors << "refloom-convert: "
           << converterRefusal(HVServices::kErrConversionFailed, library, converted) << "\n";
    return kRefused;
  }
  // Generation 6 goes on to the conversion, for example, while 7 ends here with status 3, before a
  // target file is asked for.
  if (generation != 1 && generation != 5 && generation != 6) {
    out << "refloom-convert: \"" << library.filename().string()
        << "\" is in the current format already; nothing to convert\n";
    return kCurrentAlready;
  }
  const HVServices::HVResult rc =
      extension->ConvertLibrary(library.c_str(), converted.c_str(), nullptr, 0);
  if (rc != HVServices::kNoError) {
    errors << "refloom-convert: " << converterRefusal(rc, library, converted) << "\n";
    return kRefused;
  }
  out << "converted: " << library.string() << " (generation " << generation << ") -> "
      << converted.string() << "\n";
  return kConverted;
}
