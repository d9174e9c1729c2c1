#pragma once

#include <cstdint>

#include "HVServices/Types.h"

namespace HVServices {

// Result codes of every engine method. Codes the texts below do not name show
// "Service Error: Generic".
inline constexpr HVResult kNoError = 0;
inline constexpr HVResult kErrGeneric = 23000;
inline constexpr HVResult kErrRecordLocked = 23001;
inline constexpr HVResult kErrNeedLock = 23002;
inline constexpr HVResult kErrBusy = 23003;
inline constexpr HVResult kErrNotImplemented = 23004;
inline constexpr HVResult kErrNullParameter = 23005;  // also: a registration refused
inline constexpr HVResult kErrMemory = 23006;         // also: a bad index or bad data
inline constexpr HVResult kErrConversion = 23007;
inline constexpr HVResult kErrNoProperty = 23008;  // also: not found, window gone
inline constexpr HVResult kErrWritePermission = 23011;
inline constexpr HVResult kErrConversionFailedReadOnly = 23012;
inline constexpr HVResult kErrConversionFailed = 23013;
inline constexpr HVResult kErrVersionNotSupported = 23014;
inline constexpr HVResult kErrSharingViolation = 23015;  // also: open in another copy
inline constexpr HVResult kErrFileAccessDenied = 23016;
inline constexpr HVResult kErrCannotInitializeDatabase = 23017;
inline constexpr HVResult kErrDatabase = 23018;
inline constexpr HVResult kErrDatabaseDamaged = 23019;
inline constexpr HVResult kErrDatabaseReadOnly = 23020;
inline constexpr HVResult kErrTermExists = 23021;
inline constexpr HVResult kErrRemoteFirst = 23022;      // 23022 to 23039: remote connections
inline constexpr HVResult kErrRemoteDBStopped = 23035;  // also: a retrieval has finished
inline constexpr HVResult kErrRemoteLast = 23039;
inline constexpr HVResult kErrScanInvalidFormat = 23040;
inline constexpr HVResult kErrScanFile = 23041;
inline constexpr HVResult kErrScanPaper = 23042;
inline constexpr HVResult kErrReferenceLimit = 23043;
inline constexpr HVResult kErrCannotReplaceOpenDatabase = 23044;
inline constexpr HVResult kErrDatabaseBusy = 23045;
inline constexpr HVResult kErrCannotCreateDataFolder = 23046;
inline constexpr HVResult kErrCancelled = 23047;  // the user cancelled: no message
inline constexpr HVResult kErrSourceImageMissing = 23048;
inline constexpr HVResult kErrSourcePDFMissing = 23049;
inline constexpr HVResult kErrSourceDatabaseMissing = 23050;
inline constexpr HVResult kErrAttachmentLinkLimit = 23051;
inline constexpr HVResult kErrNoRemoteDatabase = 23052;
inline constexpr HVResult kErrDataFolderMissing = 23055;
inline constexpr HVResult kErrNameTooLong = 23056;  // the file system's name limit
inline constexpr HVResult kErrDiskFull = 23057;
inline constexpr HVResult kErrDataFolderElsewhere = 23058;  // a link out of the library's folder

// The localization key of a code's message; the key is also the English text.
// Every code without an entry, 0 included, gives "Service Error: Generic".
constexpr const char* ResultCodeKey(HVResult code) noexcept {
  switch (code) {
    case 23001:
      return "Service Error: Record Locked";
    case 23002:
      return "Service Error: Need Lock";
    case 23003:
      return "Service Error: Busy";
    case 23004:
      return "Service Error: Not Implemented";
    case 23005:
      return "Service Error: Null Parameter";
    case 23006:
      return "Service Error: Memory Error";
    case 23007:
      return "Service Error: Conversion Error";
    case 23008:
      return "Service Error: No Property";
    case 23011:
      return "Service Error: Write Permission Error";
    case 23015:
      return "Service Error: Sharing Violation";
    case 23016:
      return "Service Error: File Access Denied";
    case 23017:
      return "Service Error: Cannot Initialize Database Support";
    case 23018:
      return "Service Error: Database Error";
    case 23019:
      return "Service Error: Database Seems Damaged";
    case 23020:
      return "Service Error: Database Is Read-Only";
    case 23021:
      return "Service Error: Term Already Exists";
    case 23022:
      return "Service Error Remote Connection: Unknown Error";
    case 23023:
      return "Service Error Remote Connection: Initialization";
    case 23024:
      return "Service Error Remote Connection: Host DB Not Found";
    case 23025:
      return "Service Error Remote Connection: Host Refused Connection";
    case 23026:
      return "Service Error Remote Connection: Enable To Connect";
    case 23027:
      return "Service Error Remote Connection: Connection Timeout";
    case 23028:
      return "Service Error Remote Connection: Send";
    case 23029:
      return "Service Error Remote Connection: Receive";
    case 23030:
      return "Service Error Remote Connection: Network";
    case 23031:
      return "Service Error Remote Connection: Database Timeout";
    case 23032:
      return "Service Error Remote Connection: Search";
    case 23033:
      return "Service Error Remote Connection: Read Record";
    case 23034:
      return "Service Error Remote Connection: DB Busy";
    case 23035:
      return "Service Error Remote Connection: DB Stopped";
    case 23036:
      return "Service Error Remote Connection: DB Paused";
    case 23037:
      return "Service Error Remote Connection: DB Stopping";
    case 23038:
      return "Service Error Remote Connection: DB Pausing";
    case 23039:
      return "Service Error Remote Connection: Disconnected";
    case 23040:
      return "Service Error RTF Scan: Invalid file format";
    case 23041:
      return "Service Error RTF Scan: File Error reading or writing file";
    case 23042:
      return "Service Error RTF Scan: Encountered error while scanning paper";
    case 23043:
      return "Service Error: Database Reference Limit Reached";
    case 23044:
      return "Service Error: Cannot Replace Open Database";
    case 23045:
      return "Service Error: Database Is Busy";
    case 23046:
      return "Service Error: Cannot Create Data Folder";
    default:
      return "Service Error: Generic";
  }
}

}  // namespace HVServices
