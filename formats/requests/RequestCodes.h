#pragma once

#include "pf/FourCC.h"

// The codes of the requests the program answers for other programs of the same user, over
// pf::ae (docs/requests.md): the Services requests ('OZsv'), the desktop search's metadata
// requests ('OZsp') and the script commands ('OZsc').
namespace Requests {

using pf::FourCC;
using pf::fourcc;

// The program, as its clients find it.
inline constexpr FourCC kApplicationSignature = fourcc("RFLM");
inline constexpr const char* kApplicationBundleIdentifier = "com.PellhamOvalith.Refloom";

inline constexpr FourCC kServicesClass = fourcc("OZsv");
inline constexpr FourCC kSpotlightClass = fourcc("OZsp");
inline constexpr FourCC kScriptClass = fourcc("OZsc");

// Services requests and their parameters, both directions.
namespace Services {
inline constexpr FourCC kStatus = fourcc("STAT");
inline constexpr FourCC kFind = fourcc("FIND");
inline constexpr FourCC kCiteFound = fourcc("CitF");
inline constexpr FourCC kRowOfFound = fourcc("RowF");
inline constexpr FourCC kRecordOfFound = fourcc("RecF");
inline constexpr FourCC kCiteSelected = fourcc("CITE");
inline constexpr FourCC kSort = fourcc("SORT");
inline constexpr FourCC kScan = fourcc("SCAN");
inline constexpr FourCC kHelp = fourcc("Help");

inline constexpr FourCC kKeyText = fourcc("TEXT");
inline constexpr FourCC kKeyFigures = fourcc("FIGR");
inline constexpr FourCC kKeyIndex = fourcc("RIDX");
inline constexpr FourCC kKeyIndexList = fourcc("RLst");
inline constexpr FourCC kKeyField = fourcc("fild");
inline constexpr FourCC kKeyDescending = fourcc("desc");
inline constexpr FourCC kKeyPath = fourcc("PATH");
inline constexpr FourCC kKeyHelpTopic = fourcc("HIDX");

inline constexpr FourCC kKeyStatus = fourcc("STAT");
inline constexpr FourCC kKeyMessage = fourcc("Mess");
inline constexpr FourCC kKeyCite = fourcc("CITE");
inline constexpr FourCC kKeyAuthor = fourcc("AUTH");
inline constexpr FourCC kKeyYear = fourcc("YEAR");
inline constexpr FourCC kKeyTitle = fourcc("TITL");
inline constexpr FourCC kKeyLibrary = fourcc("LIBT");
inline constexpr FourCC kKeyRecordID = fourcc("RcID");
inline constexpr FourCC kKeyRecordMDL = fourcc("MDLs");
inline constexpr FourCC kKeySorted = fourcc("okok");

// Told to every program of the user when the paper scan window closes: the scan a client
// asked for is over (its temporary paper may go). Class kServicesClass, no reply.
inline constexpr FourCC kScanComplete = fourcc("SDon");
inline constexpr const char* kScanCompleteNotification = "RefloomRTFScanComplete";

// The result codes the requests answer with.
inline constexpr int kFileNotFound = -43;
inline constexpr int kFileBusy = -47;
}  // namespace Services

// The metadata request of the desktop search: a record file's metadata dictionary.
namespace Spotlight {
inline constexpr FourCC kMetadata = fourcc("SPOT");
inline constexpr FourCC kKeyFile = fourcc("FILE");
// The reply: the dictionary itself as an XML property list (the hand-off file's text), and
// the path of the private hand-off file that holds it too.
inline constexpr FourCC kKeyPropertyList = fourcc("PLST");
// Answered when the program cannot serve now (a modal window is up): try again later.
inline constexpr int kBusy = Services::kFileBusy;
}  // namespace Spotlight

}  // namespace Requests
