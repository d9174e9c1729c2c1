#pragma once

#include <functional>
#include <string>

#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "foundation/CPHelpers2.0/CPath.h"

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices

// Making a compressed library (see CompressedLibrary.h): the working copy in the
// user's temporary-items folder, pruned and stripped, packed and copied to its
// destination, and the working files removed.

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

// Dialogs.
void ReportCompressionFailure(HVServices::IDatabase* library);
[[nodiscard]] bool PromptCompressedLibrary(const Ovalith::CP::v20::CPath& folder,
                                           const std::wstring& name, Ovalith::CP::v20::CPath& path);

// Paths.
Ovalith::CP::v20::CPath GetDefaultUserDir();
// The user's private temporary-items folder (mode 0700), made when missing;
// empty when it cannot be made safely.
Ovalith::CP::v20::CPath GetTemporaryItemsFolder();
// Held while this process works in the temporary-items folder, so that the
// launch of another copy leaves that work alone.
class TemporaryItemsInUse {
 public:
  TemporaryItemsInUse();
  ~TemporaryItemsInUse();
  TemporaryItemsInUse(const TemporaryItemsInUse&) = delete;
  TemporaryItemsInUse& operator=(const TemporaryItemsInUse&) = delete;

 private:
  int m_fd = -1;
};
// Removes what killed runs left in the temporary-items folder; nothing while a
// running process works there. Answers whether it cleared the folder.
bool RemoveLeftTemporaryItems();
// The destination's file name without its extension.
std::wstring GetLibraryName(const Ovalith::CP::v20::CPath& destination);
// The working archive beside a working copy.
Ovalith::CP::v20::CPath GetDatabasePath(const Ovalith::CP::v20::CPath& workingCopy);
