/*
 * Builds a compressed library by making a full working copy in a per-user temporary folder,
 * thinning it there, zipping it and copying the archive to the place the user picked.
 * SaveAsCompressedLibrary drives the order: SaveAsLibrary asks for the destination, copies and
 * prunes records, RemoveGroups and RemoveFileAttachments take out more, CreateCompressedLibrary
 * packs the result, and RemoveTempLibraries clears up. The pruning works on the copy, not on the
 * source library. Working files are named after the destination, which is how the separate steps
 * find them again. A shared lock on the temporary folder, held for the whole run, keeps
 * RemoveLeftTemporaryItems from emptying it meanwhile.
 */
#include "app/library/CompressedLibraryMaking.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "HVServices/FieldIds.h"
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
#include "HVServices/ResultCodes.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/SyncStripData.h"
#include "app/library/zip/CZipWriter.h"
#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/WorkingItems.h"
#include "pf/FileOps.h"

namespace fs = std::filesystem;

using namespace CompressedLibraryCommon;
using HVServices::Fields;
using HVServices::HVResult;
using Ovalith::CBasePtr;
using Ovalith::CP::v20::CPath;

namespace {

// Engine failures on the roads below travel as their codes.
void Check(HVResult rc) {
  // The code is thrown as a plain HVResult, so the save functions can catch it by that type and
  // return it unchanged, while other exceptions are logged there and become kErrGeneric.
  if (rc != HVServices::kNoError) throw rc;
}

// A path or name as UTF-8: nothing for text without that form or holding a zero.
std::optional<std::string> Utf8Of(const std::wstring& text) {
  std::string utf8;
  if (Ovalith::CP::CStringZadedozod::checked_to_narrow(text, Ovalith::CP::enc_utf8, 0, utf8) !=
      Ovalith::CP::conversion_status::ok)
    return std::nullopt;
  return utf8;
}

// A null object and a null text both become an empty string, so callers test for empty instead of
// null.
std::string Text(HVServices::IString* s) {
  return s && s->c_str() ? s->c_str() : "";
}

// The library file of an open library.
std::string LibraryPath(HVServices::IDatabase* library) {
  // Throws instead of answering with an empty path, so a caller never goes on to build file names
  // from nothing.
  if (!library) throw HVServices::kErrGeneric;
  CBasePtr<HVServices::IString> path;
  Check(library->GetPath(path.Out()));
  std::string text = Text(path.get());
  if (text.empty()) throw HVServices::kErrGeneric;
  return text;
}

// The library must not be null here. The path may come back empty when the engine gives no text,
// which RemoveFileAttachments checks before using it.
fs::path DataFolderOf(HVServices::IDatabase* library) {
  CBasePtr<HVServices::IString> folder;
  Check(library->GetFolderPath(0, folder.Out()));
  return fs::path(Text(folder.get()));
}

// The file a record's field names relative to the data folder, with every link
// on the way resolved; nothing unless it lies strictly inside the data folder,
// so that a field holding "../x", an absolute path or a way through a link
// out of the folder never leads to a file elsewhere.
std::optional<fs::path> ItemInsideDataFolder(const fs::path& dataFolder,
                                             const std::wstring& relative) {
  const std::optional<std::string> utf8 = Utf8Of(relative);
  // A zero inside the text would end the path early in the system calls, so the file checked and
  // the file touched could differ.
  if (!utf8 || utf8->empty() || utf8->find('\0') != std::string::npos) return std::nullopt;
  // Normalising first moves any remaining ".." to the front, so looking at the first component is
  // enough: "a/../../x" becomes "../x" and is refused, while "a/../b.png" becomes "b.png" and
  // passes.
  const fs::path normal = fs::path(*utf8).lexically_normal();
  if (normal.empty() || normal.is_absolute() || *normal.begin() == "..") return std::nullopt;
  std::error_code ec;
  // The base is resolved as well, since the target below comes back with its links resolved and
  // the two are compared part by part. A data folder that does not exist ends here with nothing.
  const fs::path base = fs::canonical(dataFolder, ec);
  if (ec) return std::nullopt;
  // The weak form accepts a path whose last parts do not exist, so a missing file still yields a
  // path; callers check for themselves whether something is there.
  const fs::path target = fs::weakly_canonical(base / normal, ec);
  if (ec) return std::nullopt;
  // Whole path components are compared, not characters: for the base "/l/A.Data" the target
  // "/l/A.Data2/x" differs at the second component, though its text starts the same. The base must
  // be used up, and the target must have something left over, so a field of "." that leads to the
  // data folder itself is refused.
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
  // Folders, missing files and other kinds of item are left alone.
  if (!fs::is_regular_file(fs::symlink_status(*target, ec))) return;
  // When the file could not be removed its folder is not tried either.
  if (pf::FileOps::current().removeFile(target->string()) != 0) return;
  const fs::path parent = target->parent_path();
  // The data folder itself stays even when this was its last file. Its canonical form is compared
  // because the target was built from that form.
  if (parent != fs::canonical(dataFolder, ec))
    (void)pf::FileOps::current().removeEmptyFolder(parent.string());
}

std::wstring FieldText(Refloom::IParsedRecord* record, HVServices::FieldID field) {
  CBasePtr<HVServices::IWideString> text;
  // A failed read, a missing text and an empty field all give an empty string, so callers treat
  // the three alike as nothing stored.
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
  // A library whose trash cannot be opened just yields one list, but once a trash is there,
  // failing to list its records is thrown.
  if (library->GetTrashDatabase(GetDatabaseService(), trash.Out()) == 0 && trash) {
    CBasePtr<HVServices::IRecordList> trashed;
    Check(trash->GetAllRecords(trashed.Out()));
    lists.push_back(trashed);
  }
  return lists;
}

// The files that the records of a list keep in the library's data folder.
struct StoredFiles {
  // Each entry is the whole field text of one record, not split up; DeleteStoredFiles passes it to
  // the collections as it stands.
  std::vector<std::wstring> links;    // file-attachment field texts
  std::vector<std::wstring> figures;  // figure field texts
};

// Has to run before the records are deleted, because the field texts that name the files are read
// from the records themselves.
StoredFiles StoredFilesOf(HVServices::IRecordList* records) {
  StoredFiles files;
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser || !records) return files;
  for (std::int64_t i = 0, n = records->GetCount(); i < n; ++i) {
    CBasePtr<Refloom::IParsedRecord> record;
    // A record that cannot be parsed throws here, before the callers have deleted anything from
    // this list.
    Check(parser->ParseRecordAt(records, i, record.Out()));
    if (std::wstring links = FieldText(record.get(), Fields::kFileAttachments); !links.empty())
      files.links.push_back(std::move(links));
    if (std::wstring figure = FieldText(record.get(), Fields::kFigure); !figure.empty())
      files.figures.push_back(std::move(figure));
  }
  return files;
}

// Deletes the stored files of records that have been deleted, through the
// library's own collections, which touch nothing outside its data folder.
void DeleteStoredFiles(HVServices::IDatabase* library, const StoredFiles& files) {
  // Works as far as it can: the records are already gone by now, so a missing collection or a file
  // that will not go is passed over and does not fail the run.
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
  // The two databases differ for a trash: `library` is the one that loses the records, and `owner`
  // is the one whose collections hold their files. SaveAsLibrary passes the trash and the working
  // copy.
  const StoredFiles files = StoredFilesOf(records);
  Check(library->DeleteRecords(records, 0, false));
  DeleteStoredFiles(owner, files);
}

// Returns copies of the ids, so RemoveGroups can walk them while it deletes the groups they name.
// A null list gives no items, and a null entry becomes an empty string that keeps its position.
std::vector<std::string> Items(HVServices::IStringList* list) {
  std::vector<std::string> items;
  if (!list) return items;
  for (std::uint32_t i = 0, n = list->size(); i < n; ++i)
    items.emplace_back(
        list->item(static_cast<std::int32_t>(i)) ? list->item(static_cast<std::int32_t>(i)) : "");
  return items;
}

}  // namespace

CPath GetDefaultUserDir() {
  return Ovalith::CP::CSystemPath(Ovalith::CP::CSystemPath::sys_user_documents);
}

// Makes or reuses a folder such as "Refloom-TemporaryItems-501" for user id 501. An empty path is
// the answer for every failure, and the folder is checked anew on each call.
CPath GetTemporaryItemsFolder() {
  const Ovalith::CP::CSystemPath temp(Ovalith::CP::CSystemPath::sys_temp);
  const std::optional<std::string> base = Utf8Of(temp);
  if (!base || base->empty()) return {};
  // The temporary folder is shared by every user: the working files go into a
  // folder of this user's own that no one else can enter or replace.
  const fs::path folder =
      fs::path(*base) / ("Refloom-TemporaryItems-" + std::to_string(::getuid()));
  // A folder that already exists is no failure, but mkdir leaves its owner and mode as they were,
  // so both are checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // lstat looks at the name itself, so a link is refused even when it leads to a folder, and so is
  // a folder owned by another user.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return {};
  // The mask 077 picks out the group and other bits: a mode of 0755 gives 055 and is narrowed to
  // 0700, while 0700 gives 0 and is left as it is.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return FromFs(folder);
}

namespace {

// The temporary-items folder, open for its lock (a folder takes a lock as a
// file does, and leaves nothing behind in it); -1 without one.
int OpenInUseFile() {
  const CPath temp = GetTemporaryItemsFolder();
  if (temp.empty()) return -1;
  // O_NOFOLLOW refuses a link put in the folder's place after the check above. O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile, which would otherwise hold the lock on after
  // this process has closed it.
  return ::open(FsPath(temp).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

// The lock is shared, so several runs can hold it at once, and it shuts out the exclusive lock of
// RemoveLeftTemporaryItems. The call waits while such a clearing is under way.
TemporaryItemsInUse::TemporaryItemsInUse() : m_fd(OpenInUseFile()) {
  if (m_fd >= 0 && ::flock(m_fd, LOCK_SH) != 0) {
    ::close(m_fd);
    // From here -1 means that no lock is held, and the destructor has nothing to close.
    m_fd = -1;
  }
}

TemporaryItemsInUse::~TemporaryItemsInUse() {
  // Closing the descriptor gives up the lock with it; no separate unlock is needed.
  if (m_fd >= 0) ::close(m_fd);
}

// Empties the temporary folder when no run is using it, and answers whether it had the folder to
// itself, not whether every item went. The lock belongs to each opening of the folder, so a
// TemporaryItemsInUse in this same process also makes it answer false.
bool RemoveLeftTemporaryItems() {
  const int fd = OpenInUseFile();
  if (fd < 0) return false;
  // Does not wait: a shared lock held by a run makes this fail at once, and nothing is deleted.
  const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (alone) {
    const fs::path folder = FsPath(GetTemporaryItemsFolder());
    std::error_code ec;
    // increment resets the error that remove_all may have left, so one item that cannot be deleted
    // does not end the sweep; an error in reading the folder does.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      (void)fs::remove_all(it->path(), ec);
  }
  ::close(fd);
  return alone;
}

// Gives the file name without its extension: "Papers.ozkx" has 11 characters and ".ozkx" 5, so the
// first 6, "Papers", remain. An extension as long as the whole name is not cut off, so the name is
// not reduced to nothing.
std::wstring GetLibraryName(const CPath& destination) {
  std::wstring name, extension;
  destination.copy_unicode_item(CPath::item_name, name);
  destination.copy_unicode_item(CPath::item_dot_extension, extension);
  if (!extension.empty() && extension.size() < name.size())
    name.resize(name.size() - extension.size());
  return name;
}

// Puts the archive beside the working copy: "Papers.ozk" gives "Papers.ozkx" in the same folder,
// one of the names that RemoveTempLibraries clears.
CPath GetDatabasePath(const CPath& workingCopy) {
  CPath archive;
  workingCopy.get_item(CPath::item_parent, archive);
  archive.append(GetLibraryName(workingCopy) + L".ozkx");
  return archive;
}

bool PromptCompressedLibrary(const CPath& folder, const std::wstring& name, CPath& path) {
  return ICompressedLibraryUI::Current().PromptCompressedLibrary(folder, name, path);
}

// A null library or one without a path makes LibraryPath throw; the alert then goes out with an
// empty name, so the failure is still told.
void ReportCompressionFailure(HVServices::IDatabase* library) {
  std::wstring name;
  try {
    name = FileNameOf(fs::path(LibraryPath(library)));
  } catch (...) {
    Common::LogCaught();
  }
  ICompressedLibraryUI::Current().Alert(
      Format(Localized("The compression of library %@ failed.  Operation discontinued."), name), {},
      {});
}

// Despite its name this copies: the source stays where it is until RemoveTempLibraries takes it.
// The answer is true on success, the opposite of CreateCompressedLibrary.
bool MoveCompressedLibary(HVServices::IDatabase*, const CPath& from, const CPath& to) {
  const std::optional<std::string> source = Utf8Of(from);
  const std::optional<std::string> destination = Utf8Of(to);
  if (!source || !destination || source->empty() || destination->empty()) return false;
  struct stat in {};
  // The archive must exist as a regular file. This is where a run that left no archive turns into
  // a failure.
  if (::stat(source->c_str(), &in) != 0 || !S_ISREG(in.st_mode)) return false;
  struct stat out {};
  if (::stat(destination->c_str(), &out) == 0) {
    if (S_ISDIR(out.st_mode)) return false;
    // Equal device and inode mean that both paths reach one file, perhaps through a link, and
    // copying it over itself is refused.
    if (out.st_dev == in.st_dev && out.st_ino == in.st_ino) return false;
  }
  // The copy of an earlier run that was killed part way is still beside the
  // destination under its temporary name: it goes now.
  (void)Common::RemoveStaleWorkingItems(fs::path(*destination).parent_path());
  // The destination is replaced only by a complete copy: a failed copy keeps
  // the file that was there.
  return pf::FileOps::current().copyFileReplacing(*source, *destination) == 0;
}

// Clears the working files that belong to a destination. For "Thesis.ozkx" in any folder these are
// Thesis.ozkx, Thesis.ozk with its side files, and Thesis.Data, all in the temporary folder. It
// runs both before a copy is made and after the run, and missing files are passed over.
void RemoveTempLibraries(const CPath& destination) {
  const CPath temp = GetTemporaryItemsFolder();
  const std::optional<std::string> name = Utf8Of(GetLibraryName(destination));
  if (temp.empty() || !name) return;
  const fs::path folder = FsPath(temp);
  // The suffixes -wal, -shm and -journal are those SQLite gives the side files of a database; one
  // left behind would sit beside the next working copy under a matching name.
  for (const char* suffix : {".ozkx", ".ozk", ".ozk-wal", ".ozk-shm", ".ozk-journal"}) {
    const fs::path file = folder / (*name + suffix);
    std::error_code ec;
    // The status is that of the name itself, so a link counts even when its target is gone. A
    // folder with one of these names is left alone.
    const auto status = fs::symlink_status(file, ec);
    if (fs::is_regular_file(status) || fs::is_symlink(status))
      (void)pf::FileOps::current().removeFile(file.string());
  }
  RemoveItem(folder / (*name + ".Data"));
}

// Copies the library's files to the given path and opens the copy, returning the engine's code.
// The working copy is emptied first, so an early failure does not leave the caller with an older
// one.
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
    // The sync data is stripped from the copy before it is opened below, and a failed strip fails
    // the whole save.
    Check(extension->CopyLibraryFiles(from.c_str(), to.c_str(), &copied));
    // A working copy still tied to the online library is no copy to hand on.
    if (copied) Check(SyncStripData(workingCopyPath.c_str()));
    CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
    return extension->OpenDatabase(service, to.c_str(), 1, progress.get(), 1, workingCopy.Out());
  } catch (HVResult code) {
    return code;
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}

// Translates a list of the library's records into the copy's own keys by way of the record number:
// a key that stands for record 17 in the library becomes the key of record 17 in the copy. This
// relies on the copy having kept the numbers. On false the target list may be partly filled and
// must not be used; a null list is false as well.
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

// Asks for the destination, makes the working copy and, when asked, prunes it to the given
// records. The library is flushed first because the copy is made from its files. On failure the
// working copy may already be open, so the caller has to close it.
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
    // A destination passed in serves as the suggestion for the dialog; without one the user's
    // documents folder and the library's own name are offered.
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
    // Set once the user has agreed; after a cancel the caller's path is unchanged.
    destination = chosen;

    CPath copyPath = GetTemporaryItemsFolder();
    if (copyPath.empty()) return HVServices::kErrWritePermission;
    // The copy takes the destination's name, not the library's, so that RemoveTempLibraries can
    // find it from the destination alone.
    copyPath.append(GetLibraryName(destination) + L".ozk");
    // Working files left by an earlier run would stand in the copy's way.
    RemoveTempLibraries(destination);
    HVResult rc = SaveAsCopy(library, workingCopy, copyPath);
    // A copy of the whole library is finished here and keeps its trash; the pruning below is for
    // chosen records.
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
    // What goes is everything in the copy that was not chosen: with 10 records and 3 kept, the
    // other 7.
    Check(lists->Difference(all.get(), kept.get(), others.Out()));
    if (others && others->GetCount() > 0) {
      // Read before the deletion, which takes the field texts with it.
      const StoredFiles files = StoredFilesOf(others.get());
      Check(extension->DeleteRecords(workingCopy.get(), others.get()));
      DeleteStoredFiles(workingCopy.get(), files);
    }
    // The trash is emptied last, so whatever the deletion above put there goes too, and no record
    // outside the choice travels along in the archive. Here a trash that cannot be opened is a
    // failure, unlike in RecordsAndTrash.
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
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}

// Collects the records of one group, or of all groups in a set, into `records`. Engine failures
// are thrown, and `records` is assigned at the very end, so it stays null when something fails
// half way.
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
      // One group that cannot be read fails the whole set, as a shorter list would silently leave
      // records out of the archive.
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
  // Entries that are not among allRecords drop out. Otherwise a key the library can no longer
  // number would make EquivalentRecordListForDB fail the run. A null allRecords leaves the list as
  // found.
  if (allRecords && found) {
    CBasePtr<HVServices::IRecordList> shown;
    Check(lists->Intersection(found.get(), allRecords, shown.Out()));
    found = shown;
  }
  records = found;
}

// Takes the groups and sets other than the chosen one out of the copy. It reports nothing: when
// the engine refuses something, the groups concerned just stay in the copy.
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
      // The chosen set stays whole, and its members are noted so that the last pass spares them.
      if (*s == keepId) {
        kept.insert(kept.end(), members.begin(), members.end());
        continue;
      }
      // With a set chosen, a refusal ends the work on this set alone, which then stays; the next
      // set is still tried.
      bool refused = false;
      for (auto g = members.rbegin(); g != members.rend(); ++g)
        if (groups->DeleteGroup(g->c_str()) != 0) {
          refused = true;
          break;
        }
      if (!refused) (void)sets->DeleteGroupSet(s->c_str());
    } else {
      // The set goes when all of its groups went. A set of 3 that holds the chosen group counts 2
      // deletions and stays around it, while a set with no groups compares 0 with 0 and is
      // deleted.
      std::size_t deleted = 0;
      for (auto g = members.rbegin(); g != members.rend(); ++g) {
        if (*g == keepId) {
          kept.push_back(*g);
          continue;
        }
        if (groups->DeleteGroup(g->c_str()) != 0) {
          // With a single group chosen, a refusal ends everything, including the pass over groups
          // without a set.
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
  // Groups left over from sets that could not be opened or emptied are tried once more here, until
  // the first refusal.
  for (const std::string& id : Items(all.get()))
    if (std::find(kept.begin(), kept.end(), id) == kept.end())
      if (groups->DeleteGroup(id.c_str()) != 0) return;
}

// Empties the attachment and figure fields of all records, trash included. Figure files are
// deleted here one by one, but attachment files are not: RemoveFileAttachments deals with those.
// Failures are thrown, so the answer is true whenever there is one.
bool DeleteDbAttachments(HVServices::IDatabase* library, const CPath& dataFolder) {
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!library || !parser) throw HVServices::kErrGeneric;
  const fs::path folder = FsPath(dataFolder);
  for (const CBasePtr<HVServices::IRecordList>& list : RecordsAndTrash(library)) {
    for (std::int64_t i = 0, n = list->GetCount(); i < n; ++i) {
      CBasePtr<Refloom::IParsedRecord> record;
      Check(parser->ParseRecordAt(list.get(), i, record.Out()));
      bool changed = false;
      if (!FieldText(record.get(), Fields::kFileAttachments).empty()) {
        // Beginning and ending the field with nothing written in between is what leaves it empty.
        Check(record->BeginField(Fields::kFileAttachments));
        Check(record->EndField(Fields::kFileAttachments));
        changed = true;
      }
      if (const std::wstring figure = FieldText(record.get(), Fields::kFigure); !figure.empty()) {
        // The file goes while its name is still at hand, before the field is emptied.
        RemoveFigureFile(folder, figure);
        Check(record->BeginField(Fields::kFigure));
        Check(record->EndField(Fields::kFigure));
        changed = true;
      }
      // Records with neither field are not saved again, so they stay untouched.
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
  // Without a real data folder, or with a link in its place, nothing is changed at all and the
  // fields keep their texts.
  if (dataFolder.empty() || !fs::is_directory(fs::symlink_status(dataFolder, ec))) return false;
  (void)DeleteDbAttachments(recordsOf, FromFs(dataFolder));
  if (Refloom::IDatabaseExtension* extension = GetDatabaseExtension())
    (void)extension->CleanUpAttachments(recordsOf);
  // The PDF folder is deleted whole only when the records and the folder belong to the same
  // database; otherwise it may hold files of records that were not cleared.
  if (recordsOf == folderOf) RemoveItem(dataFolder / "PDF");
  return true;
}

// Answers true on failure and false on success, so the caller's `if` takes the failure branch.
// `reported` tells whether the user has already heard of it.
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
    // The contents are gathered before the archive is opened, so a refusal at this point has not
    // yet created a file.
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
    Common::LogCaught();
    return true;
  }
}

// Runs the whole compression. A saveOpt of 1 takes the selection, 2 takes the group or set named
// by groupId, and any other value takes the entire library. On return `destination` holds the path
// the user chose.
HVResult SaveAsCompressedLibrary(HVServices::IDatabase* library, HVServices::IRecordList* selection,
                                 CPath& destination, int saveOpt, bool removeAttachments,
                                 const std::string& groupId, bool isSet) {
  CBasePtr<HVServices::IDatabase> copy;
  HVResult rc = HVServices::kNoError;
  // Taken before anything is written to the temporary folder and released on return, after the
  // working files are gone.
  const TemporaryItemsInUse inUse;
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
      // Nothing has been copied yet, so leaving at once skips no clean-up, and the user gets this
      // alert without the general failure message as well.
      if (!records || records->GetCount() == 0) {
        ICompressedLibraryUI::Current().Alert(Localized("IDS_SEL_GROUP_EMPTY"), {}, {});
        return HVServices::kErrGeneric;
      }
      onlyThese = true;
    }
    rc = SaveAsLibrary(library, records.get(), copy, destination, onlyThese);
    // Runs after the records are pruned and before packing, on the copy. With a plain selection
    // the groups are left in place.
    if (rc == 0 && saveOpt == 2) RemoveGroups(copy.get(), groupId, isSet);
    if (rc == 0 && removeAttachments) (void)RemoveFileAttachments(copy.get(), copy.get());
    bool reported = false;
    // A failure the user has already been told of is passed on as a cancel, which keeps the alert
    // at the end from repeating it.
    if (rc == 0 && CreateCompressedLibrary(copy.get(), destination, &reported))
      rc = reported ? HVServices::kErrCancelled : HVServices::kErrGeneric;
  } catch (HVResult code) {
    // A thrown zero would read as success to the caller, so it is turned into a failure.
    rc = code == 0 ? HVServices::kErrGeneric : code;
  } catch (...) {
    Common::LogCaught();
    rc = HVServices::kErrGeneric;
  }
  // The working copy is closed and its files go whatever happened: a copy
  // left behind would refuse the next compression of that name.
  if (copy) (void)copy->Close();
  // The last reference held here is dropped before the files are deleted, so they are not removed
  // from under an open copy.
  copy.reset();
  if (!destination.empty()) RemoveTempLibraries(destination);
  // A cancel is the user's own choice and stays silent.
  if (rc != 0 && rc != HVServices::kErrCancelled) ReportCompressionFailure(library);
  return rc;
}

// Compresses as SaveAsCompressedLibrary does and then hands the finished archive to `mail`, if
// that was asked for and a callback was given. The code returned is that of the compression,
// whatever comes of the mailing.
HVResult MailCompressedLibrary(HVServices::IDatabase* library, HVServices::IRecordList* selection,
                               CPath& destination, int saveOpt, bool removeAttachments,
                               const std::string& groupId, bool isSet, bool mailAsked,
                               const std::function<void(const CPath&)>& mail) {
  const HVResult rc = SaveAsCompressedLibrary(library, selection, destination, saveOpt,
                                              removeAttachments, groupId, isSet);
  if (rc == 0 && mailAsked) {
    std::error_code ec;
    const std::optional<std::string> path = Utf8Of(destination);
    // The archive is looked for again before it is handed on, so the callback is not given a path
    // with no file behind it.
    if (path && fs::is_regular_file(*path, ec)) {
      if (mail) mail(destination);
    } else {
      ICompressedLibraryUI::Current().Alert(
          Localized("The library compression failed.  No email attachment is available."), {}, {});
    }
  }
  // Also covers the return for an empty group, which leaves SaveAsCompressedLibrary before its own
  // clean-up.
  if (!destination.empty()) RemoveTempLibraries(destination);
  return rc;
}
