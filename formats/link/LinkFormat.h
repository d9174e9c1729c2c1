#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/link/VariantDescriptor.h"
#include "pf/FourCC.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"

// The wire form of the link between the add-in and the application: events of
// class "PNWS" whose id names the remote interface, with the interface version,
// the remote object id, the dispatch id, the argument count and one argument
// list per argument ("PNP1" to "PNP9"). Each argument list holds the wire type
// ("shor"), the value and, for an argument by reference, the caller's token.
// Structured values travel as archives in byte arrays: one "ARAY" below 4096
// bytes, else a list of 4095-byte "ARAY" pieces.
namespace WT::Link {

using pf::FourCC;
using pf::fourcc;

inline constexpr FourCC kEventClass = fourcc("PNWS");

// Interfaces and events.
inline constexpr FourCC kServer = fourcc("IWTS");
inline constexpr FourCC kRecordSet = fourcc("RSSE");
inline constexpr FourCC kServerSink = fourcc("SSID");
inline constexpr FourCC kClientSink = fourcc("CSID");
inline constexpr FourCC kDocumentSink = fourcc("MSID");
inline constexpr FourCC kVersionRequest = fourcc("SVER");
inline constexpr FourCC kFormattedBibliography = fourcc("FBIB");
inline constexpr FourCC kPing = fourcc("PING");
inline constexpr FourCC kInsertCitations = fourcc("INCI");
inline constexpr FourCC kLibraryChanged = fourcc("NLBC");
inline constexpr FourCC kShuttingDown = fourcc("OZSD");
inline constexpr FourCC kGetKeyBinding = fourcc("GKBB");

// Parameters.
inline constexpr FourCC kVersion = fourcc("VERS");
inline constexpr FourCC kObjectID = fourcc("DSPO");
inline constexpr FourCC kDispatchID = fourcc("DSPI");
inline constexpr FourCC kArgumentCount = fourcc("PCNT");
inline constexpr FourCC kResult = fourcc("RSLT");
inline constexpr FourCC kException = fourcc("XCPT");
inline constexpr FourCC kNeedsPermission = fourcc("ATPM");

inline constexpr int kMaxArguments = 9;
// The keyword of argument n (1 to 9); index 0 is "0000".
FourCC ArgumentKeyword(int n);

// Both sides hold the same identifier; a peer that answers another is refused.
inline constexpr std::string_view kInterfaceVersion = "{153FC55B-73BF-485F-954B-0309456237F6}";

// Variant types on the wire.
inline constexpr std::uint16_t kVtI2 = 2;
inline constexpr std::uint16_t kVtI4 = 3;
inline constexpr std::uint16_t kVtBstr = 8;
inline constexpr std::uint16_t kVtDispatch = 9;
inline constexpr std::uint16_t kVtBool = 11;
inline constexpr std::uint16_t kVtVariant = 12;
inline constexpr std::uint16_t kVtByRef = 0x4000;
inline constexpr std::uint16_t kVtByteArray = 0x2002;  // VT_ARRAY | VT_I2

// Byte arrays: the bytes padded to an even count, as the 16-bit array holds them.
pf::ae::Descriptor ArrayDescriptor(std::string_view bytes);
// The bytes of an "ARAY" or of a list of them, at most maxBytes (nullopt when
// more, or for any other descriptor).
std::optional<std::string> ArrayBytes(const pf::ae::Descriptor& desc,
                                      std::size_t maxBytes = kMaxPayloadBytes);

// Argument lists of a call.
pf::ae::Descriptor LongArgument(std::int32_t value);
pf::ae::Descriptor ShortArgument(std::int16_t value);
pf::ae::Descriptor BoolArgument(bool value);
pf::ae::Descriptor TextArgument(std::string_view utf8);
pf::ae::Descriptor DispatchArgument(std::int32_t objectID);
// An archive as a VT_VARIANT holding a byte array.
pf::ae::Descriptor ArchiveArgument(std::string_view bytes);
// The same of an archive already cut into pieces of kArrayPieceBytes, which move into it.
pf::ae::Descriptor ArchivePiecesArgument(std::vector<std::string> pieces);
// By reference: the wire type with kVtByRef, the current value and the token.
pf::ae::Descriptor ArchiveByRefArgument(std::string_view bytes, std::uint64_t token);
pf::ae::Descriptor DispatchByRefArgument(std::uint64_t value, std::uint64_t token);
pf::ae::Descriptor TextByRefArgument(std::string_view utf8, std::uint64_t token);

// The call event: class "PNWS", the interface as id, the version, object id,
// dispatch id, argument count and the arguments in order.
pf::ae::Event MakeCall(pid_t target, FourCC interface, std::uint64_t objectID,
                       std::int32_t dispatchID, std::vector<pf::ae::Descriptor> args);

// Reading an incoming call (argument n from 1). Each value is read as VariantDescriptor.h
// converts it: an argument that is not there is nullopt (or DISP_E_PARAMNOTFOUND); one that is
// there but is not of the kind asked, does not fit it or does not read throws LinkValueError,
// whose text the handler sends back.
std::optional<std::uint64_t> ObjectIDOf(const pf::ae::Event& event);
std::optional<std::int32_t> DispatchIDOf(const pf::ae::Event& event);
const pf::ae::Descriptor* ArgumentOf(const pf::ae::Event& event, int n);
// The value of argument n: element 2 as the wire type names it; for a VT_VARIANT, its own
// type in element 2 and its value in element 3. Codes as VariantDescriptor.h says.
[[nodiscard]] HResult GetVariantValue(const pf::ae::Event& event, int n, COleVariant& out);
std::optional<std::uint32_t> GetUInt32Value(const pf::ae::Event& event, int n);
std::optional<std::int32_t> GetSInt32Value(const pf::ae::Event& event, int n);
std::optional<std::int16_t> GetSInt16Value(const pf::ae::Event& event, int n);
std::optional<bool> GetBoolValue(const pf::ae::Event& event, int n);
std::optional<std::string> GetStringValue(const pf::ae::Event& event, int n);
// An object's number: its id in the sender's registry, or the value sent by reference.
std::optional<std::uint64_t> GetDispatchValue(const pf::ae::Event& event, int n);
// A byte array's bytes (the archive a VT_VARIANT argument carries).
std::optional<std::string> GetVariantBytes(const pf::ae::Event& event, int n);
// The same bytes in place, as the event's pieces (valid while it is); nullopt for an argument
// that does not read as a byte array, which GetVariantBytes then refuses as it would.
std::optional<std::vector<std::string_view>> GetVariantPieces(const pf::ae::Event& event, int n);

// Replies.
void SetResult(pf::ae::Event& reply, std::int32_t value);
void SetResult(pf::ae::Event& reply, bool value);
void SetResultText(pf::ae::Event& reply, std::string_view utf8);
// Argument n sent back: its wire type, the new archive and the caller's token.
bool AddResultBytes(int n, const pf::ae::Event& event, pf::ae::Event& reply,
                    std::string_view bytes);
bool AddResultLong(int n, const pf::ae::Event& event, pf::ae::Event& reply, std::int32_t value);
bool AddResultUnsigned64(int n, const pf::ae::Event& event, pf::ae::Event& reply,
                         std::uint64_t value);
bool AddResultText(int n, const pf::ae::Event& event, pf::ae::Event& reply, std::string_view utf8);
void AddErrorMessage(pf::ae::Event& reply, std::string_view utf8);
void AddRequiredInterfaceVersion(pf::ae::Event& eventOrReply);
bool ValidateCompatibleInterfaceVersion(const pf::ae::Event& eventOrReply);

// Reading a reply: the result, and the new value of by-reference argument n; nullopt when it
// is missing or does not read as asked, which the caller takes for a bad reply.
std::optional<std::int32_t> GetResultLong(const pf::ae::Event& reply);
std::optional<bool> GetResultBool(const pf::ae::Event& reply);
std::optional<std::string> GetResultText(const pf::ae::Event& reply);
// The bytes of a VT_VARIANT argument sent back, when the reply holds it and
// its token is the one the call sent.
std::optional<std::string> GetByRefBytes(const pf::ae::Event& reply, int n, std::uint64_t token);
std::optional<std::uint64_t> GetByRefUnsigned64(const pf::ae::Event& reply, int n,
                                                std::uint64_t token);
std::optional<std::string> GetByRefText(const pf::ae::Event& reply, int n, std::uint64_t token);

}  // namespace WT::Link
