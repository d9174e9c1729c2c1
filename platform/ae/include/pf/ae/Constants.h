#pragma once

#include <cstdint>

#include "pf/FourCC.h"

namespace pf::ae {

// Result of an operation of this layer or of an event handler: 0 or a negative error.
using Status = std::int32_t;

// Descriptor types.
inline constexpr FourCC kTypeNull = fourcc("null");
inline constexpr FourCC kTypeText = fourcc("TEXT");       // UTF-8 text here
inline constexpr FourCC kTypeUtf8 = fourcc("utf8");       // UTF-8 text, no terminator
inline constexpr FourCC kTypeShort = fourcc("shor");      // signed 16-bit
inline constexpr FourCC kTypeLong = fourcc("long");       // signed 32-bit
inline constexpr FourCC kTypeComp = fourcc("comp");       // signed 64-bit
inline constexpr FourCC kTypeMagnitude = fourcc("magn");  // unsigned 32-bit
inline constexpr FourCC kTypeUnsigned64 = fourcc("ucom");
inline constexpr FourCC kTypeSingle = fourcc("sing");  // 32-bit float
inline constexpr FourCC kTypeDouble = fourcc("doub");  // 64-bit float
inline constexpr FourCC kTypeBool = fourcc("bool");    // one byte (two where a caller sends two)
inline constexpr FourCC kTypeTrue = fourcc("true");    // no data
inline constexpr FourCC kTypeFalse = fourcc("fals");   // no data
inline constexpr FourCC kTypeType = fourcc("type");
inline constexpr FourCC kTypeEnum = fourcc("enum");
inline constexpr FourCC kTypeProcessID = fourcc("kpid");  // address: 32-bit process id
inline constexpr FourCC kTypeSignature = fourcc("sign");  // address: application signature
inline constexpr FourCC kTypeList = fourcc("list");
inline constexpr FourCC kTypeRecord = fourcc("reco");
inline constexpr FourCC kTypeEvent = fourcc("aevt");
inline constexpr FourCC kTypeWildcard = fourcc("****");

// The core event class and its reply event.
inline constexpr FourCC kClassCore = fourcc("aevt");
inline constexpr FourCC kEventAnswer = fourcc("ansr");
inline constexpr FourCC kEventQuit = fourcc("quit");

// Parameter keywords of the layer itself.
inline constexpr FourCC kKeyDirectObject = fourcc("----");
inline constexpr FourCC kKeyErrorNumber = fourcc("errn");
inline constexpr FourCC kKeyErrorString = fourcc("errs");

// Attribute keywords.
inline constexpr FourCC kAttrEventClass = fourcc("evcl");
inline constexpr FourCC kAttrEventID = fourcc("evid");
inline constexpr FourCC kAttrReturnID = fourcc("rtid");
inline constexpr FourCC kAttrTransactionID = fourcc("tran");
inline constexpr FourCC kAttrAddress = fourcc("addr");
// The sender, as a process-id address; only on events that came from another process.
inline constexpr FourCC kAttrSender = fourcc("from");

// Errors (the platform's numbers, which peers and callers test).
inline constexpr Status kNoErr = 0;
inline constexpr Status kErrProcessNotFound = -600;
inline constexpr Status kErrConnectionInvalid = -609;
// A message over the link's bound (Wire::kMaxPayload), whichever way it was to go.
inline constexpr Status kErrMessageTooLarge = -108;
inline constexpr Status kErrCoercionFail = -1700;
inline constexpr Status kErrDescNotFound = -1701;
inline constexpr Status kErrCorruptData = -1702;
inline constexpr Status kErrWrongDataType = -1703;
inline constexpr Status kErrNotADescriptor = -1704;  // malformed message
inline constexpr Status kErrBadListItem = -1705;
inline constexpr Status kErrEventNotHandled = -1708;
inline constexpr Status kErrUnknownSendMode = -1710;
inline constexpr Status kErrTimeout = -1712;
inline constexpr Status kErrUnknownAddressType = -1716;
inline constexpr Status kErrIllegalIndex = -1719;
inline constexpr Status kErrEventNotPermitted = -1743;
inline constexpr Status kErrEventFailed = -10000;  // a handler failed without a status

// Return and transaction ids that ask for the defaults.
inline constexpr std::int16_t kAutoGenerateReturnID = -1;
inline constexpr std::int32_t kAnyTransactionID = 0;

// Time-outs of a send, in seconds: the default (60 s) and none at all.
inline constexpr double kDefaultTimeout = -1;
inline constexpr double kDefaultTimeoutSeconds = 60;
inline constexpr double kNoTimeout = -2;

}  // namespace pf::ae
