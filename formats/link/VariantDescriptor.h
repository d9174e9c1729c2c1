#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mfc/COleVariant.h"
#include "pf/FourCC.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ole/Types.h"

// VARIANT values in the link's descriptors, both ways. A value is two elements of a list: its
// type ("shor", 2 bytes) and then, by type, its value element:
//   VT_EMPTY        "magn", 4 bytes: typeEmptyVariant
//   VT_I2           "shor", 2 bytes          VT_I4, VT_ERROR  "long", 4 bytes
//   VT_R4           "sing", 4 bytes          VT_R8, VT_DATE   "doub", 8 bytes
//   VT_CY           "comp", 8 bytes          VT_BSTR          "utf8", the text
//   VT_DISPATCH     "long", 4 bytes: the object's id in RuntimeObjects, -1 when not registered
//   VT_BOOL         "bool", 2 bytes          VT_UNKNOWN       "ucom", 8 bytes
//   an array        its data as "ARAY" pieces of 4095 bytes at most
//   any other type (VT_NULL, VT_VARIANT, ...) no value element.
//
// The failure rule of this header: the values come from another process, so reading is strict
// and every failure is a code, never a crash. DISP_E_PARAMNOTFOUND: the value is not there;
// DISP_E_TYPEMISMATCH: a value element of another descriptor type or size than its type names,
// or a value asked as a kind it is not; DISP_E_BADVARTYPE: a type the link does not carry;
// DISP_E_OVERFLOW: a value that does not fit the type asked, or more bytes than a reader takes;
// E_OUTOFMEMORY. On failure an out value is left empty. An object reference read back is a
// number, never a pointer: it names an object in the sender's process.
namespace WT::Link {

using pf::ole::HResult;
using pf::ole::VarType;

inline constexpr pf::FourCC kTypeEmptyVariant = pf::fourcc("magn");
inline constexpr pf::FourCC kTypeArray = pf::fourcc("ARAY");
// The largest byte array a reader accepts.
inline constexpr std::size_t kMaxPayloadBytes = 64u << 20;
// A byte array longer than this travels as a list of pieces of this many bytes (the last
// shorter), so that a piece never reaches 4096.
inline constexpr std::size_t kArrayPieceBytes = 4095;

// Appends value's type element and value element to list; nothing on failure.
[[nodiscard]] HResult Variant2AEDesc(const VARIANT& value, pf::ae::Descriptor& list);

// The bytes an "ARAY" descriptor or a list of them holds; 0 for any other descriptor.
std::size_t GetAEDataLength(const pf::ae::Descriptor& desc);
// Appends the type and value elements of a byte array (VT_ARRAY | VT_I2) already cut into
// pieces of kArrayPieceBytes (the last may be shorter), as ByteArray2AEDesc writes them: the
// pieces move into the value, not copied. Nothing is appended on failure.
[[nodiscard]] HResult BytePieces2AEDesc(std::vector<std::string> pieces, pf::ae::Descriptor& list);
// A byte array (VT_ARRAY | VT_I2) of the descriptor's bytes, padded to an even count. A list
// holding anything but "ARAY" pieces is refused.
[[nodiscard]] HResult GetSafeArrayFromDesc(const pf::ae::Descriptor& desc, COleVariant& out,
                                           std::size_t maxBytes = kMaxPayloadBytes);
[[nodiscard]] HResult AEDesc2Variant(const pf::ae::Descriptor& desc, COleVariant& out);
// The bytes BytesOf gives of GetSafeArrayFromDesc's array, copied from the descriptor once:
// an archive of many megabytes is not held a third time on its way in.
[[nodiscard]] HResult ArrayDescBytes(const pf::ae::Descriptor& desc, std::string& bytes,
                                     std::size_t maxBytes = kMaxPayloadBytes);
// The same of an array value a list holds from index at (its type element, then its value
// element, as AEDesc2Value reads them); DISP_E_TYPEMISMATCH for a value of another type.
[[nodiscard]] HResult AEDesc2Bytes(const pf::ae::Descriptor& list, long at, std::string& bytes);
// Those bytes in place: the descriptor's pieces in order, then a zero when their count is odd.
// Valid while the descriptor is.
[[nodiscard]] HResult ArrayDescPieces(const pf::ae::Descriptor& desc,
                                      std::vector<std::string_view>& pieces);
[[nodiscard]] HResult AEDesc2Pieces(const pf::ae::Descriptor& list, long at,
                                    std::vector<std::string_view>& pieces);
// A byte array (VT_ARRAY | VT_I2) holding bytes, padded to an even count: how an archive
// travels.
[[nodiscard]] HResult ByteArrayVariant(std::string_view bytes, COleVariant& out);
// What Variant2AEDesc appends for ByteArrayVariant(bytes), made from the bytes themselves:
// an archive of many megabytes is copied once on its way out, not into an array first.
[[nodiscard]] HResult ByteArray2AEDesc(std::string_view bytes, pf::ae::Descriptor& list);

// The inverse of Variant2AEDesc: the value of type vt from its value element (null when there
// is none). Also reads the forms an argument list carries by reference: VT_R4 as "doub",
// VT_DISPATCH as "ucom". An object comes back as its number: VT_DISPATCH as VT_I4, VT_UNKNOWN
// as VT_UI8; an array of any element type as a byte array.
[[nodiscard]] HResult AEDescValue(VarType vt, const pf::ae::Descriptor* element, COleVariant& out);
// The same for a list holding a value's two elements from index at.
[[nodiscard]] HResult AEDesc2Value(const pf::ae::Descriptor& list, long at, COleVariant& out);

// A value asked as another kind: integers (VT_I2, VT_I4, VT_ERROR, VT_BOOL, VT_I1 to VT_UINT,
// and the numbers objects come back as) within [low, high]; texts; byte arrays.
[[nodiscard]] HResult IntegerOf(const VARIANT& value, std::int64_t low, std::int64_t high,
                                std::int64_t& out);
[[nodiscard]] HResult TextOf(const VARIANT& value, std::string& utf8);
[[nodiscard]] HResult BytesOf(const VARIANT& value, std::string& bytes);

// The result of a reply ("RSLT") as raw bytes of a descriptor type, and back: GetValue copies
// exactly length bytes from the start of "RSLT" and answers false, copying nothing, when the
// reply has no "RSLT" or a shorter one.
void PutValue(pf::ae::Event& reply, pf::FourCC type, const void* bytes, std::size_t length);
[[nodiscard]] bool GetValue(const pf::ae::Event& reply, void* out, std::size_t length);

// An argument of a call that is there but cannot be read as its handler asks; the handler
// answers the caller with the text.
class LinkValueError : public std::runtime_error {
 public:
  LinkValueError(int argument, HResult code);
  HResult Code() const { return code_; }

 private:
  HResult code_;
};

}  // namespace WT::Link
