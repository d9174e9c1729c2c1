#include "app/library/CompressedLibraryExpanding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <limits>
#include <random>

#include "Coreshelf/ReportFailure.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IProgress.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/zip/CZipReader.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/LibraryFolderLock.h"
#include "foundation/Common/WorkingItems.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"

namespace fs = std::filesystem;

using namespace CompressedLibraryCommon;
using HVServices::HVResult;
using Ovalith::CBasePtr;
using Ovalith::CP::v20::CPath;

namespace {

FreeSpaceQuery& InstalledFreeSpaceQuery() {
  static FreeSpaceQuery query;
  return query;
}

std::optional<std::uint64_t> FreeSpace(const std::string& folder) {
  if (const FreeSpaceQuery& query = InstalledFreeSpaceQuery()) return query(folder);
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// A new, empty folder beside `result` (same file system), named after this
// process so that a later start can tell it was left by a kill.
std::optional<fs::path> MakeWorkingFolder(const fs::path& result, const std::string& kind) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = Common::WorkingItemBeside(result, kind);
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// What an earlier expansion that was killed left beside `target`: its working
// folders go, or a library that was whole is moved into place; the empty file
// an older release put at the library's name while it expanded is completed
// from the data folder that carries the library, or goes when there is none.
void FinishInterruptedExpansion(Refloom::IDatabaseExtension* extension, const fs::path& target,
                                const fs::path& dataFolder) {
  (void)Common::RemoveStaleWorkingItems(target.parent_path());
  std::error_code ec;
  const auto kind = fs::symlink_status(target, ec);
  const bool placeholder = fs::is_regular_file(kind) && fs::file_size(target, ec) == 0 && !ec;
  if (!placeholder) return;
  if (Present(dataFolder)) {
    const fs::path carried = dataFolder / "Snapshot" / "Library.ozk";
    if (fs::is_regular_file(fs::symlink_status(carried, ec)))
      (void)extension->CompleteExpandedLibrary(target.c_str(), nullptr);
    return;
  }
  (void)pf::FileOps::current().removeFile(target.string());
}

// Names what is there: the library, or its data folder when that alone is.
bool AskReplace(const fs::path& target, const fs::path& dataFolder) {
  const fs::path existing = !Present(target) && Present(dataFolder) ? dataFolder : target;
  const std::wstring message = Format(Localized("%@ already exists.\rDo you want to replace it?"),
                                      CPath(existing.string()).str());
  const std::wstring informative = Format(
      Localized("A file or folder with the same name already exists in %@. Replacing it will "
                "overwrite its current contents."),
      FileNameOf(target.parent_path()));
  return ICompressedLibraryUI::Current().Alert(message, informative,
                                               {Localized("No"), Localized("Yes")}) == 1;
}

bool PickTarget(fs::path& target) {
  CPath chosen;
  if (!PromptExpandedLibrary(FromFs(target.parent_path()), FileNameOf(target), chosen) ||
      chosen.empty())
    return false;
  const std::optional<std::string> utf8 = Utf8Of(chosen);
  if (!utf8) return false;
  target = fs::path(*utf8);
  return true;
}

bool NeedsConversion(Refloom::IDatabaseExtension* extension, const std::string& library) {
  bool classified = false;
  std::int32_t generation = 0;
  if (extension->GetLibraryState(library.c_str(), &classified, &generation) != 0) return false;
  return classified && (generation == 1 || generation == 5 || generation == 6);
}

// Whether the library at `path` is open, in this process or in another one:
// it cannot be replaced then.
bool LibraryIsOpen(HVServices::IDatabaseService* service, const fs::path& path,
                   const fs::path& dataFolder) {
  if (Common::LibraryFolderHeld(dataFolder)) return true;
  CBasePtr<HVServices::IDatabaseList> open;
  if (service->GetDatabaseList(open.Out()) != 0 || !open) return false;
  std::error_code ec;
  for (std::int32_t i = 0, n = open->GetCount(); i < n; ++i) {
    CBasePtr<HVServices::IDatabase> database;
    CBasePtr<HVServices::IString> text;
    if (open->GetDatabaseAt(i, database.Out()) != 0 || !database ||
        database->GetPath(text.Out()) != 0 || !text || !text->c_str())
      continue;
    if (fs::equivalent(fs::path(text->c_str()), path, ec)) return true;
  }
  return false;
}

// The library an archive carries, made whole inside `staging`: at
// `staging/<name>.ozk` with its data folder beside it there. A library of an
// older generation is converted there too, so that nothing of the work is
// ever seen at the target before it is done.
bool MakeLibraryIn(Refloom::IDatabaseExtension* extension, const fs::path& library,
                   const fs::path& dataFolder, HVServices::IProgress* progress) {
  pf::FileOps& ops = pf::FileOps::current();
  if (!NeedsConversion(extension, library.string())) {
    if (const HVResult rc = extension->CompleteExpandedLibrary(library.c_str(), progress)) {
      // No library came of it: say why instead of answering one that is not there.
      reportFailure(rc, HVServices::FailureMessage(rc));
      return false;
    }
    return true;
  }
  const fs::path converting = library.parent_path() / "converted";
  const fs::path converted = converting / library.filename();
  if (ops.makeFolder(converting.string()) != 0 ||
      extension->ConvertLibrary(library.c_str(), converted.c_str(), progress, 0) != 0) {
    ICompressedLibraryUI::Current().Alert(Localized("IDS_FAIL_ON_OPEN_CONVERT"), {}, {});
    return false;
  }
  // The converted library takes the names of the one it was made from.
  const fs::path convertedData = converting / dataFolder.filename();
  if (ops.removeTree(dataFolder.string()) != 0 ||
      (Present(convertedData) &&
       ops.moveNoReplace(convertedData.string(), dataFolder.string()) != 0) ||
      ops.moveNoReplace(converted.string(), library.string()) != 0) {
    ReportCreateFailure(FromFs(library));
    return false;
  }
  (void)ops.removeEmptyFolder(converting.string());
  return true;
}

}  // namespace

void FinishInterruptedExpansion(const CPath& library) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  const std::optional<std::string> path = Utf8Of(library);
  if (!service || !extension || !path || path->empty()) return;
  CBasePtr<HVServices::IWideString> folder;
  if (service->GetDataFolder(path->c_str(), 0, folder.Out()) != 0 || !folder) return;
  FinishInterruptedExpansion(extension, fs::path(*path), FsPath(CPath(folder->c_str())));
}

FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query) {
  FreeSpaceQuery previous = std::move(InstalledFreeSpaceQuery());
  InstalledFreeSpaceQuery() = std::move(query);
  return previous;
}

bool PromptExpandedLibrary(const CPath& folder, const std::wstring& name, CPath& path) {
  return ICompressedLibraryUI::Current().PromptExpandedLibrary(folder, name, path);
}

void PromptInvalidArchive(const CPath& archive) {
  ShowSplit(Format(
      Localized(
          "Refloom cannot open this file.  The file is not a valid compressed library.\r(%@)"),
      archive.str()));
}

bool PreFlightExpandedLibrary(const CPath& archive, const CPath& library) {
  const std::optional<std::string> archiveUtf8 = Utf8Of(archive);
  const std::optional<std::string> libraryUtf8 = Utf8Of(library);
  if (!archiveUtf8 || !libraryUtf8) return false;
  std::string folder = fs::path(*libraryUtf8).parent_path().string();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK) != 0) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(*archiveUtf8, ec);
  if (ec) return false;
  const std::optional<std::uint64_t> free = FreeSpace(folder);
  if (!free || size > std::numeric_limits<std::uint64_t>::max() / 10) return false;
  if (static_cast<std::uint64_t>(size) * 10 >= *free) return false;
  // What the entries say they hold, which a small archive can make enormous:
  // it must fit too. (Extraction stops an entry that writes more than it said.)
  const std::optional<std::uint64_t> declared = CZipReader::DeclaredSize(archive);
  return !declared || *declared < *free;
}

bool ExpandCompressedLibrary(const CPath& archive, bool checkClash, CPath& library) {
  library = CPath();
  HVServices::IDatabaseService* service = GetDatabaseService();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  const std::optional<std::string> archiveUtf8 = Utf8Of(archive);
  if (!service || !extension || !archiveUtf8 || archiveUtf8->empty()) return false;
  const fs::path archivePath(*archiveUtf8);
  CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
  // The library is made in a working folder beside its place and moved into
  // it whole at the end; a kill before then leaves only that folder, which the
  // next start removes, and a kill while it moves is finished by the next start.
  fs::path working;
  struct Discard {
    fs::path& folder;
    ~Discard() {
      std::error_code ec;
      // Never what the user had agreed to replace, should it still be in there.
      const fs::path replaced = folder / Common::kReplacingFolder;
      if (!folder.empty() && (!Present(replaced) || fs::is_empty(replaced, ec))) RemoveItem(folder);
    }
  } discard{working};
  try {
    fs::path target = archivePath.parent_path() / (archivePath.stem().string() + ".ozk");

    auto dataFolderOf = [&](const fs::path& libraryPath) {
      CBasePtr<HVServices::IWideString> folder;
      HVServices::FailOnError(service->GetDataFolder(libraryPath.c_str(), 0, folder.Out()));
      return FsPath(CPath(folder ? folder->c_str() : L""));
    };
    FinishInterruptedExpansion(extension, target, dataFolderOf(target));

    bool clash = true;
    if (checkClash && !Present(target)) clash = Present(dataFolderOf(target));
    // "Yes" replaces what is there, once the new library is whole; "No" lets
    // the user choose another place.
    bool replace = clash && AskReplace(target, dataFolderOf(target));
    if (clash && !replace && !PickTarget(target)) return false;

    for (;;) {
      if (replace && Present(target) && LibraryIsOpen(service, target, dataFolderOf(target))) {
        reportFailure(HVServices::kErrCannotReplaceOpenDatabase,
                      HVServices::FailureMessage(HVServices::kErrCannotReplaceOpenDatabase));
        return false;
      }
      // A library at a place the user picked is never replaced: only the one agreed to.
      const bool placeable = !target.filename().empty() && (replace || !Present(target));
      if (placeable && PreFlightExpandedLibrary(archive, FromFs(target))) break;
      // Taken, or not enough room there: the user chooses the place again.
      ReportCreateFailure(FromFs(target));
      if (!PickTarget(target)) return false;
      replace = false;
    }
    // A data folder alone at the place is replaced, as it always was: moved aside.
    if (Present(dataFolderOf(target))) replace = true;

    const std::optional<fs::path> staging = MakeWorkingFolder(target, "expanding");
    if (!staging) {
      ReportCreateFailure(FromFs(target));
      return false;
    }
    working = *staging;
    const fs::path stagedLibrary = working / target.filename();
    const fs::path stagedData = dataFolderOf(stagedLibrary);
    if (pf::FileOps::current().makeFolder(stagedData.string()) != 0) {
      ReportCreateFailure(FromFs(target));
      return false;
    }

    CZipReader reader(progress.get());
    if (!reader.Open(archive)) {
      PromptInvalidArchive(archive);
      return false;
    }
    try {
      if (!reader.Unzip(FromFs(stagedData))) return false;  // cancelled
      reader.Close();
      // A compressed library carries its library in its data folder; an
      // archive without one is not a compressed library, and no new empty
      // library is made in its place.
      std::error_code ec;
      if (!fs::is_regular_file(fs::symlink_status(stagedData / "Snapshot" / "Library.ozk", ec))) {
        PromptInvalidArchive(archive);
        return false;
      }
    } catch (const std::ios_base::failure& failure) {
      ShowSplit(pf::utf8ToWideReplacing(failure.what()));
      return false;
    }
    if (!MakeLibraryIn(extension, stagedLibrary, stagedData, progress.get())) return false;

    // Whole now: it moves into place, replacing what the user agreed to (which
    // goes aside under names that say so, never deleted).
    const fs::path installing = Common::WorkingItemBeside(target, "installing");
    pf::FileOps& ops = pf::FileOps::current();
    if (replace && ops.makeFolder((working / Common::kReplacingFolder).string()) != 0) {
      ReportCreateFailure(FromFs(target));
      return false;
    }
    if (ops.moveNoReplace(working.string(), installing.string()) != 0) {
      ReportCreateFailure(FromFs(target));
      return false;
    }
    working = installing;
    if (!Common::InstallWorkingItem(installing)) {
      ReportCreateFailure(FromFs(target));
      return false;
    }
    working.clear();
    library = FromFs(target);
    return true;
  } catch (HVResult) {
    return false;
  } catch (const std::ios_base::failure& failure) {
    ShowSplit(pf::utf8ToWideReplacing(failure.what()));
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}
