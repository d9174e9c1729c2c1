#include "app/library/CompressedLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ios>
#include <limits>
#include <random>
#include <vector>

#include "Coreshelf/ReportFailure.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/CLibraryInPlaceConversion.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/SyncStripData.h"
#include "app/library/zip/CZipReader.h"
#include "app/library/zip/CZipWriter.h"
#include "foundation/CPHelpers2.0/CFileType.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/Common/ToUTF8.h"
#include "foundation/Common/UTF8ToWide.h"
#include "pf/FileOps.h"

namespace fs = std::filesystem;

using HVServices::HVResult;
using Ovalith::CBasePtr;
using Ovalith::CP::v20::CPath;

namespace {

constexpr std::uint32_t kCompressedLibraryType = 0x4F5A4B58;  // 'OZKX'
constexpr HVServices::FieldID kFileAttachmentsField = 34;
constexpr HVServices::FieldID kFigureField = 55;

// Engine failures on the roads below travel as their codes.
void Check(HVResult rc) {
  if (rc != HVServices::kNoError) throw rc;
}

std::optional<std::string> Utf8Of(const CPath& path) {
  std::string out;
  if (path.copy_ansi_item_checked(CPath::item_path, out, Ovalith::CP::enc_utf8) !=
      Ovalith::CP::conversion_status::ok)
    return std::nullopt;
  return out;
}

std::string RequireUtf8(const CPath& path) {
  std::optional<std::string> utf8 = Utf8Of(path);
  if (!utf8 || utf8->empty()) throw HVServices::kErrGeneric;
  return *utf8;
}

std::optional<std::string> Utf8Of(const std::wstring& text) {
  if (text.empty()) return std::string();
  std::string utf8 = Common::ToUTF8(text.c_str()).narrow();
  if (utf8.empty()) return std::nullopt;
  return utf8;
}

std::wstring Wide(const std::string& utf8) {
  return Common::UTF8ToWide(utf8.c_str()).wide();
}

fs::path FsPath(const CPath& path) {
  return fs::path(RequireUtf8(path));
}

CPath FromFs(const fs::path& path) {
  return CPath(path.string());
}

std::string Text(HVServices::IString* s) {
  return s && s->c_str() ? s->c_str() : "";
}

// The library file of an open library.
std::string LibraryPath(HVServices::IDatabase* library) {
  if (!library) throw HVServices::kErrGeneric;
  CBasePtr<HVServices::IString> path;
  Check(library->GetPath(path.Out()));
  std::string text = Text(path.get());
  if (text.empty()) throw HVServices::kErrGeneric;
  return text;
}

fs::path DataFolderOf(HVServices::IDatabase* library) {
  CBasePtr<HVServices::IString> folder;
  Check(library->GetFolderPath(0, folder.Out()));
  return fs::path(Text(folder.get()));
}

bool Present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The localized text of a key (the key itself when the table has none).
std::wstring Localized(const char* key) {
  std::wstring text = Common::wLocalString(key);
  if (text.empty()) text = Wide(key);
  return text;
}

std::wstring Format(std::wstring format, const std::wstring& argument) {
  const std::size_t at = format.find(L"%@");
  if (at != std::wstring::npos) format.replace(at, 2, argument);
  return format;
}

// Shows a text whose first carriage return separates the message from the
// informative text.
void ShowSplit(const std::wstring& text) {
  const std::size_t cr = text.find(L'\r');
  ICompressedLibraryUI::Current().Alert(
      text.substr(0, cr), cr == std::wstring::npos ? std::wstring() : text.substr(cr + 1), {});
}

std::wstring FileNameOf(const fs::path& path) {
  return Wide(path.filename().string());
}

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

// The file a record's field names relative to the data folder, with every link
// on the way resolved; nothing unless it lies strictly inside the data folder,
// so that a field holding "../x", an absolute path or a way through a link
// out of the folder never leads to a file elsewhere.
std::optional<fs::path> ItemInsideDataFolder(const fs::path& dataFolder,
                                             const std::wstring& relative) {
  const std::optional<std::string> utf8 = Utf8Of(relative);
  if (!utf8 || utf8->empty() || utf8->find('\0') != std::string::npos) return std::nullopt;
  const fs::path normal = fs::path(*utf8).lexically_normal();
  if (normal.empty() || normal.is_absolute() || *normal.begin() == "..") return std::nullopt;
  std::error_code ec;
  const fs::path base = fs::canonical(dataFolder, ec);
  if (ec) return std::nullopt;
  const fs::path target = fs::weakly_canonical(base / normal, ec);
  if (ec) return std::nullopt;
  auto [b, t] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  if (b != base.end() || t == target.end()) return std::nullopt;
  return target;
}

// Removes a figure's file that lies inside the data folder, and its own folder
// when that is left empty.
void RemoveFigureFile(const fs::path& dataFolder, const std::wstring& relative) {
  const std::optional<fs::path> target = ItemInsideDataFolder(dataFolder, relative);
  if (!target) return;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(*target, ec))) return;
  if (pf::FileOps::current().removeFile(target->string()) != 0) return;
  const fs::path parent = target->parent_path();
  if (parent != fs::canonical(dataFolder, ec))
    (void)pf::FileOps::current().removeEmptyFolder(parent.string());
}

std::wstring FieldText(Refloom::IParsedRecord* record, HVServices::FieldID field) {
  CBasePtr<HVServices::IWideString> text;
  if (record->GetFieldText(field, text.Out()) != 0 || !text || !text->c_str()) return {};
  return text->c_str();
}

// Every record of a library and of its trash.
std::vector<CBasePtr<HVServices::IRecordList>> RecordsAndTrash(HVServices::IDatabase* library) {
  std::vector<CBasePtr<HVServices::IRecordList>> lists;
  CBasePtr<HVServices::IRecordList> all;
  Check(library->GetAllRecords(all.Out()));
  lists.push_back(all);
  CBasePtr<HVServices::IDatabase> trash;
  if (library->GetTrashDatabase(GetDatabaseService(), trash.Out()) == 0 && trash) {
    CBasePtr<HVServices::IRecordList> trashed;
    Check(trash->GetAllRecords(trashed.Out()));
    lists.push_back(trashed);
  }
  return lists;
}

// The files that the records of a list keep in the library's data folder.
struct StoredFiles {
  std::vector<std::wstring> links;    // file-attachment field texts
  std::vector<std::wstring> figures;  // figure field texts
};

StoredFiles StoredFilesOf(HVServices::IRecordList* records) {
  StoredFiles files;
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser || !records) return files;
  for (std::int64_t i = 0, n = records->GetCount(); i < n; ++i) {
    CBasePtr<Refloom::IParsedRecord> record;
    Check(parser->ParseRecordAt(records, i, record.Out()));
    if (std::wstring links = FieldText(record.get(), kFileAttachmentsField); !links.empty())
      files.links.push_back(std::move(links));
    if (std::wstring figure = FieldText(record.get(), kFigureField); !figure.empty())
      files.figures.push_back(std::move(figure));
  }
  return files;
}

// Deletes the stored files of records that have been deleted, through the
// library's own collections, which touch nothing outside its data folder.
void DeleteStoredFiles(HVServices::IDatabase* library, const StoredFiles& files) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return;
  CBasePtr<Refloom::IPdfCollection> pdfs;
  if (!files.links.empty() && extension->GetPdfCollection(library, pdfs.Out()) == 0 && pdfs)
    for (const std::wstring& links : files.links)
      (void)pdfs->DeleteUnreferenced(links.c_str(), L"", false);
  CBasePtr<Refloom::IImageCollection> images;
  if (!files.figures.empty() && extension->GetImageCollection(library, images.Out()) == 0 && images)
    for (const std::wstring& figure : files.figures)
      (void)images->DeleteImage(figure.c_str(), false);
}

// Deletes records of a library for good, with the files they stored.
void DeleteRecordsAndFiles(HVServices::IDatabase* library, HVServices::IDatabase* owner,
                           HVServices::IRecordList* records) {
  const StoredFiles files = StoredFilesOf(records);
  Check(library->DeleteRecords(records, 0, false));
  DeleteStoredFiles(owner, files);
}

std::vector<std::string> Items(HVServices::IStringList* list) {
  std::vector<std::string> items;
  if (!list) return items;
  for (std::uint32_t i = 0, n = list->size(); i < n; ++i)
    items.emplace_back(
        list->item(static_cast<std::int32_t>(i)) ? list->item(static_cast<std::int32_t>(i)) : "");
  return items;
}

std::string RandomTag() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdef";
  std::string tag;
  std::uint64_t value = generator();
  for (int i = 0; i < 12; ++i, value >>= 4)
    tag.push_back(digits[value & 15]);
  return tag;
}

// A new, empty folder beside `next` (same file system), named so that nobody
// else uses it.
std::optional<fs::path> MakeStagingFolder(const fs::path& next) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        next.parent_path() / ("." + next.filename().string() + "." + RandomTag() + ".expanding");
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void RemoveItem(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return;
  if (fs::is_directory(status))
    (void)pf::FileOps::current().removeTree(path.string());
  else
    (void)pf::FileOps::current().removeFile(path.string());
}

// Puts a completely extracted data folder in place. A folder already there
// (the user agreed to replace it) goes only once the new one is in.
bool InstallDataFolder(const fs::path& staging, const fs::path& dataFolder) {
  pf::FileOps& ops = pf::FileOps::current();
  if (!Present(dataFolder)) return ops.moveNoReplace(staging.string(), dataFolder.string()) == 0;
  const fs::path old = dataFolder.parent_path() /
                       ("." + dataFolder.filename().string() + "." + RandomTag() + ".replaced");
  if (ops.moveNoReplace(dataFolder.string(), old.string()) != 0) return false;
  if (ops.moveNoReplace(staging.string(), dataFolder.string()) != 0) {
    (void)ops.moveNoReplace(old.string(), dataFolder.string());
    return false;
  }
  RemoveItem(old);
  return true;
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

bool AskReplace(const fs::path& target) {
  const std::wstring message = Format(Localized("%@ already exists.\rDo you want to replace it?"),
                                      CPath(target.string()).str());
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

bool IsCompressedLibrary(const CPath& path) {
  std::vector<std::uint32_t> types;
  if (!Ovalith::CP::CFileType::find_types(L"ozkx", types) ||
      std::find(types.begin(), types.end(), kCompressedLibraryType) == types.end())
    (void)Ovalith::CP::CFileType::register_type(kCompressedLibraryType, L"ozkx");
  if (path.empty()) return false;
  Ovalith::CP::CFileType type;
  path.get_filetype(type);
  return type.get_type() == kCompressedLibraryType;
}

CPath GetDefaultUserDir() {
  return Ovalith::CP::CSystemPath(Ovalith::CP::CSystemPath::sys_user_documents);
}

CPath GetTemporaryItemsFolder() {
  const Ovalith::CP::CSystemPath temp(Ovalith::CP::CSystemPath::sys_temp);
  const std::optional<std::string> base = Utf8Of(temp);
  if (!base || base->empty()) return {};
  // The temporary folder is shared by every user: the working files go into a
  // folder of this user's own that no one else can enter or replace.
  const fs::path folder =
      fs::path(*base) / ("Refloom-TemporaryItems-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return {};
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return FromFs(folder);
}

std::wstring GetLibraryName(const CPath& destination) {
  std::wstring name, extension;
  destination.copy_unicode_item(CPath::item_name, name);
  destination.copy_unicode_item(CPath::item_dot_extension, extension);
  if (!extension.empty() && extension.size() < name.size())
    name.resize(name.size() - extension.size());
  return name;
}

CPath GetDatabasePath(const CPath& workingCopy) {
  CPath archive;
  workingCopy.get_item(CPath::item_parent, archive);
  archive.append(GetLibraryName(workingCopy) + L".ozkx");
  return archive;
}

bool PromptCompressedLibrary(const CPath& folder, const std::wstring& name, CPath& path) {
  return ICompressedLibraryUI::Current().PromptCompressedLibrary(folder, name, path);
}

bool PromptExpandedLibrary(const CPath& folder, const std::wstring& name, CPath& path) {
  return ICompressedLibraryUI::Current().PromptExpandedLibrary(folder, name, path);
}

void ReportCompressionFailure(HVServices::IDatabase* library) {
  std::wstring name;
  try {
    name = FileNameOf(fs::path(LibraryPath(library)));
  } catch (...) {
  }
  ICompressedLibraryUI::Current().Alert(
      Format(Localized("The compression of library %@ failed.  Operation discontinued."), name), {},
      {});
}

void ReportCreateFailure(const CPath& path) {
  ShowSplit(Format(Localized("Refloom cannot save or create this file. Make sure the disk you want "
                             "to save the file on is not full, write-protected, or damaged.\r(%@)"),
                   path.str()));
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
  return static_cast<std::uint64_t>(size) * 10 < *free;
}

bool MoveCompressedLibary(HVServices::IDatabase*, const CPath& from, const CPath& to) {
  const std::optional<std::string> source = Utf8Of(from);
  const std::optional<std::string> destination = Utf8Of(to);
  if (!source || !destination || source->empty() || destination->empty()) return false;
  struct stat in {};
  if (::stat(source->c_str(), &in) != 0 || !S_ISREG(in.st_mode)) return false;
  struct stat out {};
  if (::stat(destination->c_str(), &out) == 0) {
    if (S_ISDIR(out.st_mode)) return false;
    if (out.st_dev == in.st_dev && out.st_ino == in.st_ino) return false;
  }
  // The destination is replaced only by a complete copy: a failed copy keeps
  // the file that was there.
  return pf::FileOps::current().copyFileReplacing(*source, *destination) == 0;
}

void RemoveTempLibraries(const CPath& destination) {
  const CPath temp = GetTemporaryItemsFolder();
  const std::optional<std::string> name = Utf8Of(GetLibraryName(destination));
  if (temp.empty() || !name) return;
  const fs::path folder = FsPath(temp);
  for (const char* suffix : {".ozkx", ".ozk", ".ozk-wal", ".ozk-shm", ".ozk-journal"}) {
    const fs::path file = folder / (*name + suffix);
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (fs::is_regular_file(status) || fs::is_symlink(status))
      (void)pf::FileOps::current().removeFile(file.string());
  }
  RemoveItem(folder / (*name + ".Data"));
}

HVResult SaveAsCopy(HVServices::IDatabase* library, CBasePtr<HVServices::IDatabase>& workingCopy,
                    const CPath& workingCopyPath) {
  workingCopy.reset();
  try {
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    HVServices::IDatabaseService* service = GetDatabaseService();
    if (!library || !extension || !service) return HVServices::kErrGeneric;
    Check(extension->PrepareCopy(library));
    const std::string from = LibraryPath(library);
    const std::string to = RequireUtf8(workingCopyPath);
    bool copied = false;
    Check(extension->CopyLibraryFiles(from.c_str(), to.c_str(), &copied));
    if (copied) (void)SyncStripData(workingCopyPath.c_str());
    CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
    return extension->OpenDatabase(service, to.c_str(), 1, progress.get(), 1, workingCopy.Out());
  } catch (HVResult code) {
    return code;
  } catch (...) {
    return HVServices::kErrGeneric;
  }
}

bool EquivalentRecordListForDB(HVServices::IRecordList* records,
                               HVServices::IRecordList* copyRecords, HVServices::IDatabase* library,
                               HVServices::IDatabase* copy) {
  if (!records || !copyRecords || !library || !copy) return false;
  for (std::int64_t i = 0, n = records->GetCount(); i < n; ++i) {
    CBasePtr<HVServices::IString> key;
    std::int64_t number = 0;
    CBasePtr<HVServices::IString> copyKey;
    if (records->GetRecordKey(i, key.Out()) != 0 || !key ||
        library->GetRecordNumber(key->c_str(), &number) != 0 ||
        copy->GetRecordKey(number, copyKey.Out()) != 0 || !copyKey ||
        copyRecords->AddRecordKey(copyKey->c_str()) != 0)
      return false;
  }
  return true;
}

HVResult SaveAsLibrary(HVServices::IDatabase* library, HVServices::IRecordList* records,
                       CBasePtr<HVServices::IDatabase>& workingCopy, CPath& destination,
                       bool onlyTheseRecords) {
  workingCopy.reset();
  try {
    if (!library) return HVServices::kErrGeneric;
    (void)library->Flush();
    const fs::path libraryFile(LibraryPath(library));

    CPath folder;
    std::wstring name;
    if (!destination.empty()) {
      destination.get_item(CPath::item_parent, folder);
      destination.copy_unicode_item(CPath::item_name, name);
    } else {
      folder = GetDefaultUserDir();
      name = GetLibraryName(FromFs(libraryFile)) + L".ozkx";
    }
    CPath chosen;
    if (!PromptCompressedLibrary(folder, name, chosen) || chosen.empty())
      return HVServices::kErrCancelled;
    destination = chosen;

    CPath copyPath = GetTemporaryItemsFolder();
    if (copyPath.empty()) return HVServices::kErrWritePermission;
    copyPath.append(GetLibraryName(destination) + L".ozk");
    // Working files left by an earlier run would stand in the copy's way.
    RemoveTempLibraries(destination);
    HVResult rc = SaveAsCopy(library, workingCopy, copyPath);
    if (rc != 0 || !onlyTheseRecords) return rc;

    HVServices::IDatabaseService* service = GetDatabaseService();
    Refloom::IRecordListExtension* lists = GetRecordListExtension();
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    if (!service || !lists || !extension) return HVServices::kErrGeneric;
    CBasePtr<HVServices::IRecordList> kept;
    Check(service->CreateRecordList(kept.Out()));
    // A record that cannot be found in the copy would leave the copy holding
    // more than was chosen: that is a failure, not a smaller pruning.
    if (!EquivalentRecordListForDB(records, kept.get(), library, workingCopy.get()))
      return HVServices::kErrNoProperty;
    CBasePtr<HVServices::IRecordList> all;
    Check(workingCopy->GetAllRecords(all.Out()));
    CBasePtr<HVServices::IRecordList> others;
    Check(lists->Difference(all.get(), kept.get(), others.Out()));
    if (others && others->GetCount() > 0) {
      const StoredFiles files = StoredFilesOf(others.get());
      Check(extension->DeleteRecords(workingCopy.get(), others.get()));
      DeleteStoredFiles(workingCopy.get(), files);
    }
    CBasePtr<HVServices::IDatabase> trash;
    Check(workingCopy->GetTrashDatabase(service, trash.Out()));
    CBasePtr<HVServices::IRecordList> trashed;
    Check(trash->GetAllRecords(trashed.Out()));
    if (trashed && trashed->GetCount() > 0)
      DeleteRecordsAndFiles(trash.get(), workingCopy.get(), trashed.get());
    return HVServices::kNoError;
  } catch (HVResult code) {
    return code;
  } catch (...) {
    return HVServices::kErrGeneric;
  }
}

void GetGroupRecordList(HVServices::IDatabase* library, const std::string& id,
                        HVServices::IRecordList* allRecords,
                        CBasePtr<HVServices::IRecordList>& records, bool isSet) {
  records.reset();
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!library || !lists || !service) throw HVServices::kErrGeneric;
  CBasePtr<HVServices::IGroups> groups;
  Check(library->GetGroups(groups.Out()));
  CBasePtr<HVServices::IRecordList> found;
  if (isSet) {
    CBasePtr<HVServices::IGroupSets> sets;
    Check(groups->GetGroupSets(sets.Out()));
    CBasePtr<HVServices::IGroupSet> set;
    Check(sets->OpenGroupSet(id.c_str(), set.Out()));
    CBasePtr<HVServices::IStringList> ids;
    Check(set->GetGroupIds(ids.Out()));
    Check(service->CreateRecordList(found.Out()));
    for (const std::string& groupId : Items(ids.get())) {
      CBasePtr<HVServices::IGroup> group;
      Check(groups->GetGroup(groupId.c_str(), group.Out()));
      CBasePtr<HVServices::IRecordList> merged;
      Check(lists->Union(found.get(), group.get(), merged.Out()));
      found = merged;
    }
  } else {
    CBasePtr<HVServices::IGroup> group;
    Check(groups->GetGroup(id.c_str(), group.Out()));
    Check(lists->Copy(group.get(), found.Out()));
  }
  if (allRecords && found) {
    CBasePtr<HVServices::IRecordList> shown;
    Check(lists->Intersection(found.get(), allRecords, shown.Out()));
    found = shown;
  }
  records = found;
}

void RemoveGroups(HVServices::IDatabase* copy, const std::string& keepId, bool isSet) {
  if (!copy) return;
  CBasePtr<HVServices::IGroups> groups;
  CBasePtr<HVServices::IGroupSets> sets;
  CBasePtr<HVServices::IStringList> setIds;
  if (copy->GetGroups(groups.Out()) != 0 || !groups || groups->GetGroupSets(sets.Out()) != 0 ||
      !sets || sets->GetGroupSetIds(setIds.Out()) != 0)
    return;
  std::vector<std::string> kept;  // the groups that stay
  const std::vector<std::string> setList = Items(setIds.get());
  bool stopped = false;
  for (auto s = setList.rbegin(); s != setList.rend() && !stopped; ++s) {
    CBasePtr<HVServices::IGroupSet> set;
    CBasePtr<HVServices::IStringList> ids;
    if (sets->OpenGroupSet(s->c_str(), set.Out()) != 0 || !set || set->GetGroupIds(ids.Out()) != 0)
      continue;
    const std::vector<std::string> members = Items(ids.get());
    if (isSet) {
      if (*s == keepId) {
        kept.insert(kept.end(), members.begin(), members.end());
        continue;
      }
      bool refused = false;
      for (auto g = members.rbegin(); g != members.rend(); ++g)
        if (groups->DeleteGroup(g->c_str()) != 0) {
          refused = true;
          break;
        }
      if (!refused) (void)sets->DeleteGroupSet(s->c_str());
    } else {
      std::size_t deleted = 0;
      for (auto g = members.rbegin(); g != members.rend(); ++g) {
        if (*g == keepId) {
          kept.push_back(*g);
          continue;
        }
        if (groups->DeleteGroup(g->c_str()) != 0) {
          stopped = true;
          break;
        }
        ++deleted;
      }
      if (!stopped && deleted == members.size()) (void)sets->DeleteGroupSet(s->c_str());
    }
  }
  if (stopped) return;
  // Groups that belong to no set would stay in the copy too: they go as well,
  // so that the copy keeps the chosen group (or set) only.
  if (!isSet) kept.push_back(keepId);
  CBasePtr<HVServices::IStringList> all;
  if (groups->GetGroupIds(0, true, all.Out()) != 0) return;
  for (const std::string& id : Items(all.get()))
    if (std::find(kept.begin(), kept.end(), id) == kept.end())
      if (groups->DeleteGroup(id.c_str()) != 0) return;
}

bool DeleteDbAttachments(HVServices::IDatabase* library, const CPath& dataFolder) {
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!library || !parser) throw HVServices::kErrGeneric;
  const fs::path folder = FsPath(dataFolder);
  for (const CBasePtr<HVServices::IRecordList>& list : RecordsAndTrash(library)) {
    for (std::int64_t i = 0, n = list->GetCount(); i < n; ++i) {
      CBasePtr<Refloom::IParsedRecord> record;
      Check(parser->ParseRecordAt(list.get(), i, record.Out()));
      bool changed = false;
      if (!FieldText(record.get(), kFileAttachmentsField).empty()) {
        Check(record->BeginField(kFileAttachmentsField));
        Check(record->EndField(kFileAttachmentsField));
        changed = true;
      }
      if (const std::wstring figure = FieldText(record.get(), kFigureField); !figure.empty()) {
        RemoveFigureFile(folder, figure);
        Check(record->BeginField(kFigureField));
        Check(record->EndField(kFigureField));
        changed = true;
      }
      if (changed) {
        CBasePtr<HVServices::IString> key;
        Check(record->Save(0, key.Out()));
      }
    }
  }
  return true;
}

bool RemoveFileAttachments(HVServices::IDatabase* recordsOf, HVServices::IDatabase* folderOf) {
  if (!recordsOf || !folderOf) throw HVServices::kErrGeneric;
  const fs::path dataFolder = DataFolderOf(folderOf);
  std::error_code ec;
  if (dataFolder.empty() || !fs::is_directory(fs::symlink_status(dataFolder, ec))) return false;
  (void)DeleteDbAttachments(recordsOf, FromFs(dataFolder));
  if (Refloom::IDatabaseExtension* extension = GetDatabaseExtension())
    (void)extension->CleanUpAttachments(recordsOf);
  if (recordsOf == folderOf) RemoveItem(dataFolder / "PDF");
  return true;
}

bool CreateCompressedLibrary(HVServices::IDatabase* workingCopy, const CPath& destination,
                             bool* reported) {
  if (reported) *reported = false;
  try {
    if (!workingCopy) return true;
    (void)workingCopy->Flush();
    CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
    CZipWriter writer(progress.get());
    const CPath archive = GetDatabasePath(CPath(LibraryPath(workingCopy)));
    const CPath dataFolder = FromFs(DataFolderOf(workingCopy));
    if (!writer.AddFileOrFolder(dataFolder)) {
      // Too large for an archive: the user hears it once, from here.
      ReportCreateFailure(archive);
      if (progress) (void)progress->EndProgress();
      if (reported) *reported = true;
      return true;
    }
    if (!writer.Open(archive, APPEND_STATUS_CREATE)) return true;
    if (writer.Save()) writer.Close();
    // A cancelled run left no archive, so nothing is copied and this fails.
    return !MoveCompressedLibary(workingCopy, archive, destination);
  } catch (...) {
    return true;
  }
}

HVResult SaveAsCompressedLibrary(HVServices::IDatabase* library, HVServices::IRecordList* selection,
                                 CPath& destination, int saveOpt, bool removeAttachments,
                                 const std::string& groupId, bool isSet) {
  CBasePtr<HVServices::IDatabase> copy;
  HVResult rc = HVServices::kNoError;
  try {
    if (!library) throw HVServices::kErrGeneric;
    CBasePtr<HVServices::IRecordList> records;
    bool onlyThese = false;
    if (saveOpt == 1) {
      records = selection;
      onlyThese = true;
    } else if (saveOpt == 2) {
      CBasePtr<HVServices::IRecordList> all;
      Check(library->GetAllRecords(all.Out()));
      GetGroupRecordList(library, groupId, all.get(), records, isSet);
      if (!records || records->GetCount() == 0) {
        ICompressedLibraryUI::Current().Alert(Localized("IDS_SEL_GROUP_EMPTY"), {}, {});
        return HVServices::kErrGeneric;
      }
      onlyThese = true;
    }
    rc = SaveAsLibrary(library, records.get(), copy, destination, onlyThese);
    if (rc == 0 && saveOpt == 2) RemoveGroups(copy.get(), groupId, isSet);
    if (rc == 0 && removeAttachments) (void)RemoveFileAttachments(copy.get(), copy.get());
    bool reported = false;
    if (rc == 0 && CreateCompressedLibrary(copy.get(), destination, &reported))
      rc = reported ? HVServices::kErrCancelled : HVServices::kErrGeneric;
  } catch (HVResult code) {
    rc = code == 0 ? HVServices::kErrGeneric : code;
  } catch (...) {
    rc = HVServices::kErrGeneric;
  }
  // The working copy is closed and its files go whatever happened: a copy
  // left behind would refuse the next compression of that name.
  if (copy) (void)copy->Close();
  copy.reset();
  if (!destination.empty()) RemoveTempLibraries(destination);
  if (rc != 0 && rc != HVServices::kErrCancelled) ReportCompressionFailure(library);
  return rc;
}

HVResult MailCompressedLibrary(HVServices::IDatabase* library, HVServices::IRecordList* selection,
                               CPath& destination, int saveOpt, bool removeAttachments,
                               const std::string& groupId, bool isSet, bool mailAsked,
                               const std::function<void(const CPath&)>& mail) {
  const HVResult rc = SaveAsCompressedLibrary(library, selection, destination, saveOpt,
                                              removeAttachments, groupId, isSet);
  if (rc == 0 && mailAsked) {
    std::error_code ec;
    const std::optional<std::string> path = Utf8Of(destination);
    if (path && fs::is_regular_file(*path, ec)) {
      if (mail) mail(destination);
    } else {
      ICompressedLibraryUI::Current().Alert(
          Localized("The library compression failed.  No email attachment is available."), {}, {});
    }
  }
  if (!destination.empty()) RemoveTempLibraries(destination);
  return rc;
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

    bool clash = true;
    if (checkClash && !Present(target)) {
      CBasePtr<HVServices::IWideString> folder;
      HVServices::FailOnError(service->GetDataFolder(target.c_str(), 0, folder.Out()));
      clash = folder && Present(FsPath(CPath(folder->c_str())));
    }
    if (clash && !AskReplace(target) && !PickTarget(target)) return false;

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
    } catch (const std::ios_base::failure& failure) {
      ShowSplit(Wide(failure.what()));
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
    ShowSplit(Wide(failure.what()));
    return false;
  } catch (...) {
    return false;
  }
}
