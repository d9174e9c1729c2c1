#include "app/core/Services/FailOnError.h"

#include "Coreshelf/ReportFailure.h"
#include "HVServices/ResultCodes.h"
#include "foundation/Common/TextRule.h"
#include "pf/String.h"

namespace HVServices {

namespace {

// Failures of opening a library that have texts of their own: the general
// table would call them a generic failure.
struct LibraryFailureText {
  std::int16_t code;
  const char* key;
  const char* english;
};
constexpr LibraryFailureText kLibraryFailureTexts[] = {
    {kErrConversionFailedReadOnly, "IDS_DB_CONVERSION_FAILED_RO",
     "The library could not be converted to the current format because it is read-only. Copy "
     "it to a folder where you can make changes, then open the copy."},
    {kErrConversionFailed, "IDS_DB_CONVERSION_FAILED",
     "The library could not be converted to the current format. The original library has not "
     "been changed."},
    {kErrVersionNotSupported, "IDS_DB_BAD_VERSION",
     "This version of Refloom cannot open the library in its format. A library made by an older "
     "version must be converted first: open it with File > Open. A library made by a newer "
     "version can only be opened with that version."},
    {kErrDataFolderMissing, "IDS_DB_DATA_FOLDER_MISSING",
     "The library's data folder (its name with \".Data\" in place of \".ozk\", beside it) is "
     "missing, so its attached files cannot be found. Put the folder back beside the library, "
     "then open the library again."},
    {kErrNameTooLong, "IDS_DB_NAME_TOO_LONG",
     "The library's name is too long: with the files a library keeps beside it, its name may "
     "have at most 251 bytes. Give the library a shorter name, then open it again."},
    {kErrSharingViolation, "IDS_DB_OPEN_IN_ANOTHER_COPY",
     "The library is open in another copy of Refloom, which may be changing it. Close it there "
     "(or quit that copy of Refloom), then open it here again."},
    {kErrDiskFull, "IDS_DB_DISK_FULL",
     "The disk that holds the library is full, so nothing more can be written to it. Make room on "
     "the disk, then try again."},
    {kErrDataFolderElsewhere, "IDS_DB_DATA_FOLDER_ELSEWHERE",
     "The library's data folder is a link to a folder elsewhere. The library is not opened, so "
     "that nothing outside its own folder is changed. Put the data folder itself beside the "
     "library (its name with \".Data\" in place of \".ozk\"), then open the library again."},
};

}  // namespace

std::wstring FailureMessage(std::int16_t code) {
  const char* key = ResultCodeKey(code);
  const char* english = key;
  for (const LibraryFailureText& t : kLibraryFailureTexts)
    if (t.code == code) {
      key = t.key;
      english = t.english;
    }
  return Common::WideText(Common::LocalizedText(key, english));
}

void FailOnError(std::int16_t code) {
  if (code == 0) return;
  reportFailure(code, FailureMessage(code));
  throw static_cast<short>(code);
}

}  // namespace HVServices
