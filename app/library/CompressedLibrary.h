#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "foundation/CPHelpers2.0/CPath.h"

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices

// Compressed libraries (".ozkx", type 'OZKX'): a ZIP archive of a library's
// data folder, whose entries are named relative to that folder. The library
// file is not stored: the engine keeps the whole library inside its data
// folder when it writes its pending changes, and rebuilds the library file
// from there when an expanded archive is completed.
//
// Making one works on a working copy in the user's temporary-items folder:
// copy, prune to the chosen records or group, strip attachments, pack, copy
// the archive to its destination, remove the working files. Expanding one
// unpacks it beside the archive, asking before it replaces anything, and
// converts a library of an older generation in place.
//
// Dialogs go through ICompressedLibraryUI. Everything runs on the main thread.

// Whether the file's type is 'OZKX' (by its extension, else its type code).
[[nodiscard]] bool IsCompressedLibrary(const Ovalith::CP::v20::CPath& path);

// Expands an archive into a library and answers whether one now exists at
// `library`. With the clash check a library or data folder of that name is
// replaced only when the user agrees.
[[nodiscard]] bool ExpandCompressedLibrary(const Ovalith::CP::v20::CPath& archive, bool checkClash,
                                           Ovalith::CP::v20::CPath& library);

// Asks for the destination and makes the working copy of the library, pruned
// to `records` when onlyTheseRecords is set. 0, an engine code, or 23047 when
// the user cancelled. `destination` proposes the place when it is not empty
// and holds the chosen one afterwards. The working copy is handed back open
// (also after a failure, when it was made) for the caller to close.
[[nodiscard]] HVServices::HVResult SaveAsLibrary(
    HVServices::IDatabase* library, HVServices::IRecordList* records,
    Ovalith::CBasePtr<HVServices::IDatabase>& workingCopy, Ovalith::CP::v20::CPath& destination,
    bool onlyTheseRecords);
// Copies the library's files to the working copy's path and opens the copy.
[[nodiscard]] HVServices::HVResult SaveAsCopy(HVServices::IDatabase* library,
                                              Ovalith::CBasePtr<HVServices::IDatabase>& workingCopy,
                                              const Ovalith::CP::v20::CPath& workingCopyPath);
// Adds to `copyRecords` (a list of the copy) the copy's record of every record
// of `records` (of the library); false when one has no counterpart.
[[nodiscard]] bool EquivalentRecordListForDB(HVServices::IRecordList* records,
                                             HVServices::IRecordList* copyRecords,
                                             HVServices::IDatabase* library,
                                             HVServices::IDatabase* copy);

// The records of a group, or of every group of a set, among `allRecords` when
// that is given. Engine failures are thrown as their codes.
void GetGroupRecordList(HVServices::IDatabase* library, const std::string& id,
                        HVServices::IRecordList* allRecords,
                        Ovalith::CBasePtr<HVServices::IRecordList>& records, bool isSet);
// Deletes from the copy every group and set but the one to keep.
void RemoveGroups(HVServices::IDatabase* copy, const std::string& keepId, bool isSet);

// Clears the attachment and figure fields of `recordsOf` and removes the files
// they stored in the data folder of `folderOf`; false when that data folder
// does not exist. Engine failures are thrown as their codes.
[[nodiscard]] bool RemoveFileAttachments(HVServices::IDatabase* recordsOf,
                                         HVServices::IDatabase* folderOf);
// Clears the attachment and figure fields of every record; a figure's file is
// removed only when it lies inside `dataFolder`.
bool DeleteDbAttachments(HVServices::IDatabase* library, const Ovalith::CP::v20::CPath& dataFolder);

// Packs the working copy's data folder and copies the archive to the
// destination. True when it failed; `reported` tells whether the user has been
// told already (the archive would be too large), so that no second message follows.
[[nodiscard]] bool CreateCompressedLibrary(HVServices::IDatabase* workingCopy,
                                           const Ovalith::CP::v20::CPath& destination,
                                           bool* reported = nullptr);
// Removes the working files of a destination from the temporary-items folder.
void RemoveTempLibraries(const Ovalith::CP::v20::CPath& destination);
// Copies the working archive to the destination, replacing a file there only
// once the copy is complete; false for a missing source, a folder, or a copy
// onto itself. The library is not used.
[[nodiscard]] bool MoveCompressedLibary(HVServices::IDatabase* library,
                                        const Ovalith::CP::v20::CPath& from,
                                        const Ovalith::CP::v20::CPath& to);

// The window command that makes a compressed library: saveOpt 0 all references,
// 1 the selection, 2 a group or set. 0, 23047 when the user cancelled or has
// already been told, another code on a failure (reported here).
[[nodiscard]] HVServices::HVResult SaveAsCompressedLibrary(HVServices::IDatabase* library,
                                                           HVServices::IRecordList* selection,
                                                           Ovalith::CP::v20::CPath& destination,
                                                           int saveOpt, bool removeAttachments,
                                                           const std::string& groupId, bool isSet);
// The window command that mails one: the archive is handed to `mail` only when
// it was made; the working files are always removed.
HVServices::HVResult MailCompressedLibrary(
    HVServices::IDatabase* library, HVServices::IRecordList* selection,
    Ovalith::CP::v20::CPath& destination, int saveOpt, bool removeAttachments,
    const std::string& groupId, bool isSet, bool mailAsked,
    const std::function<void(const Ovalith::CP::v20::CPath&)>& mail);

// Dialogs and checks.
void ReportCompressionFailure(HVServices::IDatabase* library);
void ReportCreateFailure(const Ovalith::CP::v20::CPath& path);
void PromptInvalidArchive(const Ovalith::CP::v20::CPath& archive);
[[nodiscard]] bool PromptCompressedLibrary(const Ovalith::CP::v20::CPath& folder,
                                           const std::wstring& name, Ovalith::CP::v20::CPath& path);
[[nodiscard]] bool PromptExpandedLibrary(const Ovalith::CP::v20::CPath& folder,
                                         const std::wstring& name, Ovalith::CP::v20::CPath& path);
// Whether the library's folder is writable and has room for ten times the archive.
[[nodiscard]] bool PreFlightExpandedLibrary(const Ovalith::CP::v20::CPath& archive,
                                            const Ovalith::CP::v20::CPath& library);

// Paths.
Ovalith::CP::v20::CPath GetDefaultUserDir();
// The user's private temporary-items folder (mode 0700), made when missing;
// empty when it cannot be made safely.
Ovalith::CP::v20::CPath GetTemporaryItemsFolder();
// The destination's file name without its extension.
std::wstring GetLibraryName(const Ovalith::CP::v20::CPath& destination);
// The working archive beside a working copy.
Ovalith::CP::v20::CPath GetDatabasePath(const Ovalith::CP::v20::CPath& workingCopy);

// The free bytes of the file system that holds a folder (UTF-8 path), nothing
// when it cannot be told. Tests install their own; null restores the real one.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);
