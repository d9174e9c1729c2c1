/*
 * Converts VARIANT values to and from pairs of list elements, a type and then a value, with direct
 * routes for byte arrays that need no VARIANT between. On the way out the value element is built
 * first and the pair is appended only once nothing can fail. On the way in AEDesc2Value reads the
 * type and passes the next element to AEDescValue, which chooses the reader by type; array bytes
 * go through CheckArrayDesc before they are copied or viewed. IntegerOf, TextOf and BytesOf then
 * take a value as the kind a caller asks for.
 */
#include "formats/link/VariantDescriptor.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "formats/link/LinkFormat.h"
#include "formats/link/RuntimeObjects.h"
#include "pf/TextConversion.h"
#include "pf/ae/Constants.h"
#include "pf/ole/Bstr.h"
#include "pf/ole/SafeArray.h"

namespace WT::Link {

using pf::ae::Descriptor;
namespace ole = pf::ole;

namespace {

constexpr std::size_t kVdArrayPiece = kArrayPieceBytes;

template <class T>
Descriptor VdFixed(pf::FourCC type, T value) {
  return Descriptor::fromBytes(type, &value, sizeof(value));
}

// A bytes descriptor of exactly the type and size, read as T.
template <class T>
bool VdReadFixed(const Descriptor* desc, pf::FourCC type, T& out) {
  // The size must match exactly, which also bounds the copy. On false, out is untouched, so a
  // caller can try a second descriptor type, as the VT_R4 and VT_DISPATCH cases do.
  if (desc == nullptr || desc->isList() || desc->isRecord() || desc->type() != type ||
      desc->bytes().size() != sizeof(T))
    return false;
  std::memcpy(&out, desc->bytes().data(), sizeof(T));
  return true;
}

Descriptor VdArrayPieces(const char* data, std::size_t size) {
  // Up to 4095 bytes, none included, make a single descriptor. 4096 bytes make a list of two
  // pieces, 4095 and 1.
  if (size < kVdArrayPiece + 1) return Descriptor(kTypeArray, std::string(data, size));
  Descriptor list = Descriptor::list();
  for (std::size_t at = 0; at < size; at += kVdArrayPiece)
    list.append(Descriptor(kTypeArray, std::string(data + at, std::min(kVdArrayPiece, size - at))));
  return list;
}

// Arrays whose elements are plain data: an array of strings, variants or objects holds this
// process's addresses, which must not leave it.
bool VdPlainElements(VarType element) {
  switch (element) {
    case ole::VT_BSTR:
    case ole::VT_VARIANT:
    case ole::VT_DISPATCH:
    case ole::VT_UNKNOWN:
      return false;
    default:
      // A type for which the array code knows no element size is refused as well.
      return ole::SafeArray::sizeOfElement(element) != 0;
  }
}

// Copies the array's data while access to it is held. Each successful accessData is paired with
// unaccessData, on the overflow path too, and an earlier error takes precedence over one from the
// release.
HResult VdArrayElement(const VARIANT& value, Descriptor& out) {
  if (!VdPlainElements(value.vt & ole::VT_TYPEMASK)) return ole::DISP_E_BADVARTYPE;
  ole::SafeArray* array = value.array;
  void* data = nullptr;
  const HResult accessed = ole::SafeArray::accessData(array, &data);
  if (ole::Failed(accessed)) return accessed;
  // Multiplied in 64 bits, so that a large element count cannot wrap round to a size that passes
  // the limit.
  const std::uint64_t size = std::uint64_t{array->elementSize} * array->bound.elements;
  HResult hr = ole::S_OK;
  if (size > kMaxPayloadBytes) {
    hr = ole::DISP_E_OVERFLOW;
  } else {
    out = VdArrayPieces(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  const HResult released = ole::SafeArray::unaccessData(array);
  return ole::Failed(hr) ? hr : released;
}

// The value element of value; none for the types that have none.
HResult VdValueElement(const VARIANT& value, std::optional<Descriptor>& out) {
  // Success with out still empty is a valid answer: Variant2AEDesc then appends the type alone, as
  // for VT_NULL.
  out.reset();
  if ((value.vt & ole::VT_BYREF) != 0) return ole::S_OK;  // an address means nothing to the peer
  if ((value.vt & ole::VT_ARRAY) != 0) {
    Descriptor pieces;
    const HResult hr = VdArrayElement(value, pieces);
    if (!ole::Failed(hr)) out = std::move(pieces);
    return hr;
  }
  switch (value.vt) {
    case ole::VT_EMPTY:
      out = VdFixed(pf::ae::kTypeMagnitude, std::uint32_t{kTypeEmptyVariant});
      break;
    case ole::VT_I2:
      out = VdFixed(pf::ae::kTypeShort, value.i2);
      break;
    case ole::VT_I4:
      out = VdFixed(pf::ae::kTypeLong, value.i4);
      break;
    case ole::VT_ERROR:
      out = VdFixed(pf::ae::kTypeLong, value.error);
      break;
    case ole::VT_R4:
      out = VdFixed(pf::ae::kTypeSingle, value.r4);
      break;
    case ole::VT_R8:
      out = VdFixed(pf::ae::kTypeDouble, value.r8);
      break;
    case ole::VT_DATE:
      out = VdFixed(pf::ae::kTypeDouble, value.date);
      break;
    case ole::VT_CY:
      out = VdFixed(pf::ae::kTypeComp, value.currency);
      break;
    case ole::VT_BSTR:
      out = Descriptor::fromText(pf::wideToUtf8Replacing(ole::Bstr::toWide(value.bstr)));
      break;
    case ole::VT_DISPATCH:
      // The lookup is by address, so the variant must hold the same pointer that was given to
      // RegisterObject.
      out = VdFixed(pf::ae::kTypeLong, RuntimeObjects::shared().IDFromObject(value.unknown));
      break;
    case ole::VT_BOOL:
      out = VdFixed(pf::ae::kTypeBool, value.boolean);
      break;
    case ole::VT_UNKNOWN:
      out = VdFixed(pf::ae::kTypeUnsigned64, reinterpret_cast<std::uint64_t>(value.unknown));
      break;
    default:
      break;
  }
  return ole::S_OK;
}

HResult VdSetBstr(COleVariant& out, std::string_view utf8) {
  // Made from the text's length, not its terminator: the text may hold NUL characters.
  const std::wstring wide = pf::utf8ToWideReplacing(utf8);
  ole::BSTR b = ole::Bstr::fromWide(wide);
  // A null string is an error only when there was text to store. The variant's type is set after
  // this test, so a failure leaves out empty.
  if (b == nullptr && !wide.empty()) return ole::E_OUTOFMEMORY;
  out.vt = ole::VT_BSTR;
  out.bstr = b;
  return ole::S_OK;
}

}  // namespace

HResult Variant2AEDesc(const VARIANT& value, Descriptor& list) {
  std::optional<Descriptor> element;
  // Converted before the type is appended: a failure must not leave a type without its value in
  // the list, which would shift the elements after it.
  const HResult hr = VdValueElement(value, element);
  if (ole::Failed(hr)) return hr;
  list.append(VdFixed(pf::ae::kTypeShort, static_cast<std::int16_t>(value.vt)));
  if (element) list.append(std::move(*element));
  return ole::S_OK;
}

// Items of a list that are not pieces are skipped, not reported. Code that needs a pure list has
// to use CheckArrayDesc.
std::size_t GetAEDataLength(const Descriptor& desc) {
  if (desc.type() == kTypeArray && !desc.isList() && !desc.isRecord()) return desc.bytes().size();
  if (!desc.isList()) return 0;
  std::size_t total = 0;
  for (const Descriptor& item : desc.items())
    if (item.type() == kTypeArray && !item.isList() && !item.isRecord())
      total += item.bytes().size();
  return total;
}

namespace {

// Whether desc is an "ARAY" piece or a list of them within maxBytes; its byte count.
HResult CheckArrayDesc(const Descriptor& desc, std::size_t maxBytes, std::size_t& size) {
  const bool piece = desc.type() == kTypeArray && !desc.isList() && !desc.isRecord();
  if (!piece && !desc.isList()) return ole::DISP_E_TYPEMISMATCH;
  // This has to come before the size is taken: GetAEDataLength leaves out foreign items but
  // CopyArrayDesc copies the bytes of every item, so a foreign one let through would write past a
  // buffer of the counted size.
  if (desc.isList()) {
    for (const Descriptor& item : desc.items())
      if (item.type() != kTypeArray || item.isList() || item.isRecord())
        return ole::DISP_E_TYPEMISMATCH;
  }
  size = GetAEDataLength(desc);
  // The second test keeps the number of two-byte elements, (size + 1) / 2, within 32 bits whatever
  // maxBytes a caller passes. The largest size it lets through, 8589934589, gives 4294967295
  // elements.
  if (size > maxBytes || size / 2 >= std::numeric_limits<std::uint32_t>::max())
    return ole::DISP_E_OVERFLOW;
  return ole::S_OK;
}

// Copies the bytes of a checked array descriptor to data.
void CopyArrayDesc(const Descriptor& desc, char* data) {
  // The buffer must hold at least GetAEDataLength(desc) bytes; no bound is checked here. Pieces
  // are laid end to end in list order.
  if (!desc.isList()) {
    if (!desc.bytes().empty()) std::memcpy(data, desc.bytes().data(), desc.bytes().size());
    return;
  }
  for (const Descriptor& item : desc.items()) {
    if (!item.bytes().empty()) std::memcpy(data, item.bytes().data(), item.bytes().size());
    data += item.bytes().size();
  }
}

}  // namespace

HResult GetSafeArrayFromDesc(const Descriptor& desc, COleVariant& out, std::size_t maxBytes) {
  // Cleared before the first check, so that every failure below leaves out empty and no earlier
  // value survives.
  out.Clear();
  std::size_t size = 0;
  if (const HResult hr = CheckArrayDesc(desc, maxBytes, size); ole::Failed(hr)) return hr;
  // The count is rounded up: 5 bytes get 3 elements, which is 6 bytes of room, so the copy below
  // fits for odd sizes too.
  ole::SafeArray* array =
      ole::SafeArray::createVector(ole::VT_I2, 0, static_cast<std::uint32_t>((size + 1) / 2));
  if (array == nullptr) return ole::E_OUTOFMEMORY;
  CopyArrayDesc(desc, static_cast<char*>(array->data));
  out.vt = ole::VT_ARRAY | ole::VT_I2;
  out.array = array;
  return ole::S_OK;
}

HResult ArrayDescBytes(const Descriptor& desc, std::string& bytes, std::size_t maxBytes) {
  std::size_t size = 0;
  if (const HResult hr = CheckArrayDesc(desc, maxBytes, size); ole::Failed(hr)) return hr;
  // An array of two-byte elements: an odd count reads with the zero that pads it.
  bytes.assign(size + size % 2, '\0');
  // Copies only the real bytes; the zero put there by assign stays as the last one when size is
  // odd.
  CopyArrayDesc(desc, bytes.data());
  return ole::S_OK;
}

// Nothing is copied: each view points into desc, so desc must be neither changed nor destroyed
// while the views are in use. The size is counted only to apply the limit and to learn whether a
// pad is due.
HResult ArrayDescPieces(const Descriptor& desc, std::vector<std::string_view>& pieces) {
  pieces.clear();
  std::size_t size = 0;
  if (const HResult hr = CheckArrayDesc(desc, kMaxPayloadBytes, size); ole::Failed(hr)) return hr;
  if (!desc.isList()) {
    pieces.push_back(desc.bytes());
  } else {
    // One more than the items, to leave room for the pad.
    pieces.reserve(desc.items().size() + 1);
    for (const Descriptor& item : desc.items())
      pieces.push_back(item.bytes());
  }
  // Static because the view of it outlives this call. Pieces of 4095, 4095 and 1 bytes make 8191,
  // an odd count, so a fourth view of one zero byte follows.
  static constexpr char kPad = 0;
  if (size % 2 != 0) pieces.emplace_back(&kPad, 1);
  return ole::S_OK;
}

namespace {

// The value element of the array value a list holds from index at; null for another type.
const Descriptor* ArrayValueOf(const Descriptor& list, long at) {
  if (!list.isList()) return nullptr;
  std::int16_t vt = 0;
  if (!VdReadFixed(list.nth(at), pf::ae::kTypeShort, vt)) return nullptr;
  if ((vt & ole::VT_ARRAY) == 0 || (vt & ole::VT_BYREF) != 0) return nullptr;
  // Null when the list ends after the type. The callers answer that with DISP_E_TYPEMISMATCH, the
  // same as for a value that is no array, whereas AEDesc2Value answers DISP_E_PARAMNOTFOUND.
  return list.nth(at + 1);
}

}  // namespace

HResult AEDesc2Bytes(const Descriptor& list, long at, std::string& bytes) {
  const Descriptor* element = ArrayValueOf(list, at);
  return element ? ArrayDescBytes(*element, bytes) : ole::DISP_E_TYPEMISMATCH;
}

HResult AEDesc2Pieces(const Descriptor& list, long at, std::vector<std::string_view>& pieces) {
  const Descriptor* element = ArrayValueOf(list, at);
  return element ? ArrayDescPieces(*element, pieces) : ole::DISP_E_TYPEMISMATCH;
}

HResult AEDesc2Variant(const Descriptor& desc, COleVariant& out) {
  return GetSafeArrayFromDesc(desc, out);
}

// Rounds up to whole two-byte elements as GetSafeArrayFromDesc does, so that 3 bytes take 2
// elements. The type is set last, after the allocation has succeeded.
HResult ByteArrayVariant(std::string_view bytes, COleVariant& out) {
  out.Clear();
  if (bytes.size() > kMaxPayloadBytes) return ole::DISP_E_OVERFLOW;
  ole::SafeArray* array = ole::SafeArray::createVector(
      ole::VT_I2, 0, static_cast<std::uint32_t>((bytes.size() + 1) / 2));
  if (array == nullptr) return ole::E_OUTOFMEMORY;
  if (!bytes.empty()) std::memcpy(array->data, bytes.data(), bytes.size());
  out.vt = ole::VT_ARRAY | ole::VT_I2;
  out.array = array;
  return ole::S_OK;
}

HResult ByteArray2AEDesc(std::string_view bytes, Descriptor& list) {
  // Tested before anything is appended, so that a refusal leaves the list as it was.
  if (bytes.size() > kMaxPayloadBytes) return ole::DISP_E_OVERFLOW;
  // The array's elements are two bytes each: an odd count travels with a zero after it.
  const std::size_t size = bytes.size() + bytes.size() % 2;
  // Cuts n bytes starting at at. When the range reaches one past the real bytes, substr gives one
  // fewer and resize adds the zero. 4095 bytes travel as 4096: a full piece, then a piece made of
  // the pad alone.
  auto part = [&](std::size_t at, std::size_t n) {
    std::string piece(bytes.substr(at, n));
    piece.resize(n);
    return Descriptor(kTypeArray, std::move(piece));
  };
  list.append(VdFixed(pf::ae::kTypeShort, static_cast<std::int16_t>(ole::VT_ARRAY | ole::VT_I2)));
  if (size < kVdArrayPiece + 1) {
    list.append(part(0, size));
    return ole::S_OK;
  }
  Descriptor pieces = Descriptor::list();
  for (std::size_t at = 0; at < size; at += kVdArrayPiece)
    pieces.append(part(at, std::min(kVdArrayPiece, size - at)));
  list.append(std::move(pieces));
  return ole::S_OK;
}

HResult BytePieces2AEDesc(std::vector<std::string> pieces, Descriptor& list) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Every piece but the last must be exactly 4095 bytes, which makes the result equal to what
    // ByteArray2AEDesc builds from the joined bytes.
    if (pieces[i].size() > kVdArrayPiece ||
        (i + 1 < pieces.size() && pieces[i].size() != kVdArrayPiece))
      return ole::E_INVALIDARG;
    size += pieces[i].size();
  }
  if (size > kMaxPayloadBytes) return ole::DISP_E_OVERFLOW;
  // Only the last piece can be empty, after the check above. Dropping it keeps an empty item out
  // of the list.
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  // The array's elements are two bytes each: an odd count travels with a zero after it.
  if (size % 2 != 0) {
    // The pad must not push a piece over 4095 bytes. One full piece of 4095 is odd, so the zero
    // goes into a new piece and the value becomes a list of 4095 and 1. With an odd size there is
    // at least one piece, so back() is valid.
    if (pieces.back().size() == kVdArrayPiece) pieces.emplace_back();
    pieces.back().push_back('\0');
    ++size;
  }
  list.append(VdFixed(pf::ae::kTypeShort, static_cast<std::int16_t>(ole::VT_ARRAY | ole::VT_I2)));
  // At this size there is one piece at most, because two would need a full one and at least one
  // more byte. That is why pieces[0] holds the whole value.
  if (size < kVdArrayPiece + 1) {
    list.append(Descriptor(kTypeArray, pieces.empty() ? std::string() : std::move(pieces[0])));
    return ole::S_OK;
  }
  Descriptor value = Descriptor::list();
  for (std::string& piece : pieces)
    value.append(Descriptor(kTypeArray, std::move(piece)));
  list.append(std::move(value));
  return ole::S_OK;
}

// Works in stages: by-reference types are refused, arrays and VT_NULL are settled, a missing
// element is answered, and only then is the element read by type. The type of out is set only on
// success, so after a failure it stays empty.
HResult AEDescValue(VarType vt, const Descriptor* element, COleVariant& out) {
  out.Clear();
  if ((vt & ole::VT_BYREF) != 0) return ole::DISP_E_BADVARTYPE;
  if ((vt & ole::VT_ARRAY) != 0) {
    if (element == nullptr) return ole::DISP_E_PARAMNOTFOUND;
    // The element type in vt is not passed on: the array always comes back as two-byte elements,
    // whatever it held at the sender.
    return AEDesc2Variant(*element, out);
  }
  // This type carries no value element, so one that happens to follow is ignored and does not
  // count as an error.
  if (vt == ole::VT_NULL) {
    out.vt = ole::VT_NULL;
    return ole::S_OK;
  }
  // Tells two failures apart: a type that should have had a value here, and a type that is not
  // carried at all.
  if (element == nullptr) {
    switch (vt) {
      case ole::VT_EMPTY:
      case ole::VT_I2:
      case ole::VT_I4:
      case ole::VT_R4:
      case ole::VT_R8:
      case ole::VT_CY:
      case ole::VT_DATE:
      case ole::VT_BSTR:
      case ole::VT_DISPATCH:
      case ole::VT_ERROR:
      case ole::VT_BOOL:
      case ole::VT_UNKNOWN:
        return ole::DISP_E_PARAMNOTFOUND;
      default:
        return ole::DISP_E_BADVARTYPE;
    }
  }
  bool read = false;
  switch (vt) {
    case ole::VT_EMPTY: {
      std::uint32_t code = 0;
      // Only the descriptor's type and size are checked; the number itself is not compared with
      // anything.
      read = VdReadFixed(element, pf::ae::kTypeMagnitude, code);
      break;
    }
    case ole::VT_I2:
      read = VdReadFixed(element, pf::ae::kTypeShort, out.i2);
      break;
    case ole::VT_I4:
      read = VdReadFixed(element, pf::ae::kTypeLong, out.i4);
      break;
    case ole::VT_ERROR:
      read = VdReadFixed(element, pf::ae::kTypeLong, out.error);
      break;
    case ole::VT_R4: {
      double wide = 0;
      read = VdReadFixed(element, pf::ae::kTypeSingle, out.r4);
      // Tried only after the 4-byte form has failed. A double of 1e39 is refused as too large for
      // a float, while infinities and NaN pass, since a float can hold them.
      if (!read && VdReadFixed(element, pf::ae::kTypeDouble, wide)) {
        // A 4-byte real sent by value travels as a double; one that a float cannot hold is
        // not a 4-byte real.
        if (std::isfinite(wide) && std::fabs(wide) > std::numeric_limits<float>::max())
          return ole::DISP_E_OVERFLOW;
        out.r4 = static_cast<float>(wide);
        read = true;
      }
      break;
    }
    case ole::VT_R8:
      read = VdReadFixed(element, pf::ae::kTypeDouble, out.r8);
      break;
    case ole::VT_DATE:
      read = VdReadFixed(element, pf::ae::kTypeDouble, out.date);
      break;
    case ole::VT_CY:
      read = VdReadFixed(element, pf::ae::kTypeComp, out.currency);
      break;
    case ole::VT_BOOL:
      read = VdReadFixed(element, pf::ae::kTypeBool, out.boolean);
      break;
    case ole::VT_BSTR:
      if (element->isList() || element->isRecord() || element->type() != pf::ae::kTypeUtf8)
        return ole::DISP_E_TYPEMISMATCH;
      if (element->bytes().size() > kMaxPayloadBytes) return ole::DISP_E_OVERFLOW;
      return VdSetBstr(out, element->bytes());
    case ole::VT_DISPATCH: {
      std::uint64_t token = 0;
      // An id arrives as 4 bytes and becomes VT_I4; the 8-byte form is tried next and becomes
      // VT_UI8. Callers can therefore tell the two forms apart by the type of out.
      if (VdReadFixed(element, pf::ae::kTypeLong, out.i4)) {
        out.vt = ole::VT_I4;
        return ole::S_OK;
      }
      if (!VdReadFixed(element, pf::ae::kTypeUnsigned64, token)) return ole::DISP_E_TYPEMISMATCH;
      out.vt = ole::VT_UI8;
      out.ui8 = token;
      return ole::S_OK;
    }
    case ole::VT_UNKNOWN: {
      std::uint64_t token = 0;
      if (!VdReadFixed(element, pf::ae::kTypeUnsigned64, token)) return ole::DISP_E_TYPEMISMATCH;
      out.vt = ole::VT_UI8;
      out.ui8 = token;
      return ole::S_OK;
    }
    default:
      return ole::DISP_E_BADVARTYPE;
  }
  if (!read) {
    // Wipes the whole 8-byte value, so that nothing of a failed read remains in it.
    out.i8 = 0;
    return ole::DISP_E_TYPEMISMATCH;
  }
  out.vt = vt;
  return ole::S_OK;
}

HResult AEDesc2Value(const Descriptor& list, long at, COleVariant& out) {
  out.Clear();
  if (!list.isList()) return ole::DISP_E_TYPEMISMATCH;
  const Descriptor* type = list.nth(at);
  if (type == nullptr) return ole::DISP_E_PARAMNOTFOUND;
  std::int16_t vt = 0;
  if (!VdReadFixed(type, pf::ae::kTypeShort, vt)) return ole::DISP_E_TYPEMISMATCH;
  // The element after the type may be absent and is passed on as null; AEDescValue decides by type
  // whether that is an error.
  return AEDescValue(static_cast<VarType>(vt), list.nth(at + 1), out);
}

// Takes integer kinds only: reals, dates, currency and text are mismatches, not rounded or parsed.
// The limits are inclusive, and out is written only on success.
HResult IntegerOf(const VARIANT& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
  std::int64_t v = 0;
  switch (value.vt) {
    case ole::VT_I1:
      v = value.i1;
      break;
    case ole::VT_UI1:
      v = value.ui1;
      break;
    case ole::VT_I2:
      v = value.i2;
      break;
    case ole::VT_BOOL:
      // A true VT_BOOL is -1 by the VARIANT convention, so a range of 0 to 1 answers
      // DISP_E_OVERFLOW for it.
      v = value.boolean;
      break;
    case ole::VT_UI2:
      v = value.ui2;
      break;
    case ole::VT_I4:
    case ole::VT_INT:
      v = value.i4;
      break;
    case ole::VT_ERROR:
      v = value.error;
      break;
    case ole::VT_UI4:
    case ole::VT_UINT:
      v = value.ui4;
      break;
    case ole::VT_I8:
      v = value.i8;
      break;
    case ole::VT_UI8:
      // Checked before the conversion: a number above the signed maximum would turn negative and
      // could then pass the range test.
      if (value.ui8 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return ole::DISP_E_OVERFLOW;
      v = static_cast<std::int64_t>(value.ui8);
      break;
    default:
      return ole::DISP_E_TYPEMISMATCH;
  }
  if (v < low || v > high) return ole::DISP_E_OVERFLOW;
  out = v;
  return ole::S_OK;
}

HResult TextOf(const VARIANT& value, std::string& utf8) {
  if (value.vt != ole::VT_BSTR) return ole::DISP_E_TYPEMISMATCH;
  utf8 = pf::wideToUtf8Replacing(ole::Bstr::toWide(value.bstr));
  return ole::S_OK;
}

// Gives the raw data whatever the element type, so three VT_I2 elements yield 6 bytes. A padded
// array keeps its pad: the original odd length is not recorded in it.
HResult BytesOf(const VARIANT& value, std::string& bytes) {
  if ((value.vt & ole::VT_ARRAY) == 0 || (value.vt & ole::VT_BYREF) != 0)
    return ole::DISP_E_TYPEMISMATCH;
  ole::SafeArray* array = value.array;
  void* data = nullptr;
  const HResult accessed = ole::SafeArray::accessData(array, &data);
  if (ole::Failed(accessed)) return accessed;
  const std::uint64_t size = std::uint64_t{array->elementSize} * array->bound.elements;
  HResult hr = ole::S_OK;
  // The limit is tested before the copy. The code still goes on to unaccessData, which must run
  // once accessData has succeeded.
  if (size > kMaxPayloadBytes) {
    hr = ole::DISP_E_OVERFLOW;
  } else {
    bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  const HResult released = ole::SafeArray::unaccessData(array);
  return ole::Failed(hr) ? hr : released;
}

void PutValue(pf::ae::Event& reply, pf::FourCC type, const void* bytes, std::size_t length) {
  reply.putParam(kResult, Descriptor::fromBytes(type, bytes, length));
}

// Neither the descriptor type nor surplus bytes are checked, so the caller must ask for the length
// that the call's result has. out needs room for length bytes.
bool GetValue(const pf::ae::Event& reply, void* out, std::size_t length) {
  const Descriptor* result = reply.param(kResult);
  if (result == nullptr || result->isList() || result->isRecord() ||
      result->bytes().size() < length)
    return false;
  if (length > 0) std::memcpy(out, result->bytes().data(), length);
  return true;
}

namespace {

// Turns a code into a sentence for the caller: argument 3 with DISP_E_OVERFLOW gives "Argument 3
// of the call is out of range." DISP_E_TYPEMISMATCH and codes not listed share the last wording.
std::string VdErrorText(int argument, HResult code) {
  const std::string which = "Argument " + std::to_string(argument) + " of the call ";
  switch (code) {
    case ole::DISP_E_OVERFLOW:
      return which + "is out of range.";
    case ole::DISP_E_BADVARTYPE:
      return which + "has a type the link does not carry.";
    case ole::E_OUTOFMEMORY:
      return which + "is too large to read.";
    case ole::DISP_E_PARAMNOTFOUND:
      return which + "is missing its value.";
    default:
      return which + "is not of the kind the call expects.";
  }
}

}  // namespace

// The argument number survives only in the text; the code is also kept, for handlers that decide
// by it.
LinkValueError::LinkValueError(int argument, HResult code)
    : std::runtime_error(VdErrorText(argument, code)), code_(code) {}

}  // namespace WT::Link
