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
#include "HVServices/IDatabaseService.h"
#include "HVServices/IProgress.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/CLibraryInPlaceConversion.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/zip/CZipReader.h"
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

// A new, empty folder beside `next` (same file system), named after this
// process so that a later start can tell it was left by a kill.
std::optional<fs::path> MakeStagingFolder(const fs::path& next) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = Common::WorkingItemBeside(next, "expanding");
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Where a data folder that is replaced goes: beside it under a name that says
// so, for the user to look through or throw away; nothing of it is deleted.
std::optional<fs::path> ReplacedName(const fs::path& dataFolder) {
  for (int n = 1; n < 1000; ++n) {
    const std::string suffix = n == 1 ? " (replaced)" : " (replaced " + std::to_string(n) + ")";
    const fs::path candidate = dataFolder.parent_path() / (dataFolder.filename().string() + suffix);
    if (!Present(candidate)) return candidate;
  }
  return std::nullopt;
}

// Puts a completely extracted data folder in place. A folder already there
// (the user agreed to replace it) is moved aside first, and back when the new
// one cannot take its place.
bool InstallDataFolder(const fs::path& staging, const fs::path& dataFolder) {
  pf::FileOps& ops = pf::FileOps::current();
  if (!Present(dataFolder)) return ops.moveNoReplace(staging.string(), dataFolder.string()) == 0;
  const std::optional<fs::path> aside = ReplacedName(dataFolder);
  if (!aside || ops.moveNoReplace(dataFolder.string(), aside->string()) != 0) return false;
  if (ops.moveNoReplace(staging.string(), dataFolder.string()) != 0) {
    (void)ops.moveNoReplace(aside->string(), dataFolder.string());
    return false;
  }
  return true;
}

// What an earlier expansion that was killed left beside `target`: its staging
// folders go; a data folder that was put in place with the library it carries
// but not made a library yet is finished; the empty file that held the
// library's name while no data folder was in place goes.
void FinishInterruptedExpansion(Refloom::IDatabaseExtension* extension, const fs::path& target,
                                const fs::path& dataFolder) {
  (void)Common::RemoveStaleWorkingItems(target.parent_path());
  std::error_code ec;
  const auto kind = fs::symlink_status(target, ec);
  const bool placeholder =
      !fs::exists(kind) || (fs::is_regular_file(kind) && fs::file_size(target, ec) == 0 && !ec);
  if (!placeholder) return;
  if (Present(dataFolder)) {
    const fs::path carried = dataFolder / "Snapshot" / "Library.ozk";
    if (fs::is_regular_file(fs::symlink_status(carried, ec)))
      (void)extension->CompleteExpandedLibrary(target.c_str(), nullptr);
    return;
  }
  if (fs::exists(kind)) (void)pf::FileOps::current().removeFile(target.string());
}

// What an expansion has made so far, removed unless the expansion completes.
class ExpansionLeftovers {
 public:
  ~ExpansionLeftovers() { Discard(); }
  void SetPlaceholder(const fs::path& path) { m_placeholder = path; }
  void SetStaging(const fs::path& path) { m_staging = path; }
  void StagingInstalled() { m_staging.clear(); }
  void Discard() {
    if (!m_staging.empty()) RemoveItem(m_staging);
    std::error_code ec;
    // Only the empty file this expansion made: never a library that was there.
    if (!m_placeholder.empty() && fs::is_regular_file(fs::symlink_status(m_placeholder, ec)) &&
        fs::file_size(m_placeholder, ec) == 0)
      (void)pf::FileOps::current().removeFile(m_placeholder.string());
    m_staging.clear();
    m_placeholder.clear();
  }
  void Keep() {
    m_staging.clear();
    m_placeholder.clear();
  }

 private:
  fs::path m_placeholder;
  fs::path m_staging;
};

// A new empty file at the target; never replaces anything.
bool CreatePlaceholder(const fs::path& target) {
  if (target.empty()) return false;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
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

// The in-place conversion of an older library: the engine writes the converted
// library beside it, which then takes its place; nothing is moved on failure.
bool ConvertInPlace(Refloom::IDatabaseExtension* extension, const fs::path& library,
                    HVServices::IProgress* progress) {
  Refloom::CLibraryInPlaceConversion files(library);
  // A conversion a kill interrupted here before is finished or undone first.
  (void)files.finishInterrupted();
  const HVResult rc = extension->ConvertLibrary(library.string().c_str(),
                                                files.converted().string().c_str(), progress, 0);
  // A failed conversion wrote nothing (and what stands at the converted name is
  // not ours to remove); a failed swap undoes itself.
  if (rc == 0 && files.swapIn(nullptr)) return true;
  ICompressedLibraryUI::Current().Alert(Localized("IDS_FAIL_ON_OPEN_CONVERT"), {}, {});
  return false;
}

}  // namespace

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
  ExpansionLeftovers leftovers;
  try {
    fs::path target = archivePath.parent_path() / (archivePath.stem().string() + ".ozk");

    auto dataFolderOf = [&](const fs::path& library) {
      CBasePtr<HVServices::IWideString> folder;
      HVServices::FailOnError(service->GetDataFolder(library.c_str(), 0, folder.Out()));
      return FsPath(CPath(folder ? folder->c_str() : L""));
    };
    FinishInterruptedExpansion(extension, target, dataFolderOf(target));

    bool clash = true;
    if (checkClash && !Present(target)) clash = Present(dataFolderOf(target));
    if (clash && !AskReplace(target, dataFolderOf(target)) && !PickTarget(target)) return false;

    for (;;) {
      while (!CreatePlaceholder(target)) {
        ReportCreateFailure(FromFs(target));
        if (!PickTarget(target)) return false;
      }
      leftovers.SetPlaceholder(target);
      if (PreFlightExpandedLibrary(archive, FromFs(target))) break;
      // Not enough room there: the user chooses the place again.
      leftovers.Discard();
      ReportCreateFailure(FromFs(target));
      if (!PickTarget(target)) return false;
    }

    CBasePtr<HVServices::IWideString> dataFolderText;
    HVServices::FailOnError(service->GetDataFolder(target.c_str(), 0, dataFolderText.Out()));
    const fs::path dataFolder = FsPath(CPath(dataFolderText ? dataFolderText->c_str() : L""));

    CZipReader reader(progress.get());
    if (!reader.Open(archive)) {
      PromptInvalidArchive(archive);
      return false;
    }
    // Extracted beside the data folder first, so that a damaged archive or a
    // cancel leaves nothing half-written, and a data folder the user agreed
    // to replace goes only once the new one is complete.
    const std::optional<fs::path> staging = MakeStagingFolder(dataFolder);
    if (!staging) {
      ReportCreateFailure(FromFs(dataFolder));
      return false;
    }
    leftovers.SetStaging(*staging);
    try {
      if (!reader.Unzip(FromFs(*staging))) return false;  // cancelled
      reader.Close();
      // A compressed library carries its library in its data folder; an
      // archive without one is not a compressed library, and no new empty
      // library is made in its place.
      std::error_code ec;
      if (!fs::is_regular_file(fs::symlink_status(*staging / "Snapshot" / "Library.ozk", ec))) {
        PromptInvalidArchive(archive);
        return false;
      }
    } catch (const std::ios_base::failure& failure) {
      ShowSplit(pf::utf8ToWideReplacing(failure.what()));
      return false;
    }
    if (!InstallDataFolder(*staging, dataFolder)) {
      ReportCreateFailure(FromFs(dataFolder));
      return false;
    }
    leftovers.StagingInstalled();

    if (NeedsConversion(extension, target.string())) {
      if (!ConvertInPlace(extension, target, progress.get())) {
        (void)extension->DeleteLibrary(target.c_str());
        return false;
      }
    } else if (const HVResult rc =
                   extension->CompleteExpandedLibrary(target.c_str(), progress.get())) {
      // No library came of it: say why instead of answering one that is not there.
      reportFailure(rc, HVServices::FailureMessage(rc));
      (void)extension->DeleteLibrary(target.c_str());
      return false;
    }
    leftovers.Keep();
    library = FromFs(target);
    return true;
  } catch (HVResult) {
    return false;
  } catch (const std::ios_base::failure& failure) {
    ShowSplit(pf::utf8ToWideReplacing(failure.what()));
    return false;
  } catch (...) {
    return false;
  }
}
