/*
 * Builds and reads the Apple events that carry the link's calls and replies. MakeCall puts the
 * object id, the dispatch id, the argument count and one list per argument into an event. Each
 * list starts with a wire type, then holds the value and, for a by-reference argument, ends with
 * the caller's token. The serving side reads arguments by number and answers with a result and
 * with lists that repeat the caller's wire type and token. The caller then takes back a
 * by-reference value only when its token matches. Values pass through a VARIANT on most paths,
 * while archives have shorter ones that avoid extra copies.
 */
#include "formats/link/LinkFormat.h"

#include <cstring>
#include <limits>

#include "pf/TextConversion.h"
#include "pf/ole/Bstr.h"

namespace WT::Link {

using pf::ae::Descriptor;
using pf::ae::Event;

namespace {

namespace ole = pf::ole;

// A fixed-size number of exactly the descriptor type: the layout's own elements (wire types,
// tokens, object and dispatch ids).
template <class T>
std::optional<T> FixedValue(const Descriptor* desc, FourCC type) {
  // Null is accepted here so that callers can pass on a parameter or element lookup unchecked. The
  // size must match exactly, because the copy below takes sizeof(T) bytes whatever the descriptor
  // holds.
  if (desc == nullptr || desc->isList() || desc->isRecord() || desc->type() != type ||
      desc->bytes().size() != sizeof(T))
    return std::nullopt;
  T value{};
  std::memcpy(&value, desc->bytes().data(), sizeof(T));
  return value;
}

std::optional<std::uint16_t> WireTypeOf(const Descriptor* desc) {
  return FixedValue<std::uint16_t>(desc, pf::ae::kTypeShort);
}

Descriptor WireType(std::uint16_t vt) {
  return Descriptor::fromBytes(pf::ae::kTypeShort, &vt, sizeof(vt));
}

// The type and value elements of a value the program made; a failure is thrown as an
// automation failure (memory, or an array too large for the link).
Descriptor ValueElements(const VARIANT& value) {
  Descriptor list = Descriptor::list();
  AfxCheckError(Variant2AEDesc(value, list));
  return list;
}

// The value element alone.
Descriptor ValueElementOf(const VARIANT& value) {
  // List positions count from 1: element 1 is the type and element 2 the value. A list with fewer
  // than two elements gives an empty descriptor instead of a dereferenced missing element.
  Descriptor list = ValueElements(value);
  return list.count() >= 2 ? *list.nth(2) : Descriptor();
}

COleVariant ArchiveVariant(std::string_view bytes) {
  COleVariant value;
  AfxCheckError(ByteArrayVariant(bytes, value));
  return value;
}

COleVariant TextVariant(std::string_view utf8) {
  const std::wstring wide = pf::utf8ToWideReplacing(utf8);
  COleVariant value;
  value.bstr = ole::Bstr::fromWide(wide);
  // A null BSTR stands for an empty string, so null is a memory failure only when there was text
  // to copy. The type is set after this check, so a throw leaves the variant untyped.
  if (value.bstr == nullptr && !wide.empty()) AfxCheckError(ole::E_OUTOFMEMORY);
  value.vt = ole::VT_BSTR;
  return value;
}

}  // namespace

// The table has ten entries, so kMaxArguments must not go above 9 unless it grows too. A number
// out of range gives key 0, but n = 0 gives the key "0000", which is why ArgumentOf tests for n ==
// 0 separately.
FourCC ArgumentKeyword(int n) {
  static const FourCC kKeys[] = {fourcc("0000"), fourcc("PNP1"), fourcc("PNP2"), fourcc("PNP3"),
                                 fourcc("PNP4"), fourcc("PNP5"), fourcc("PNP6"), fourcc("PNP7"),
                                 fourcc("PNP8"), fourcc("PNP9")};
  return (n >= 0 && n <= kMaxArguments) ? kKeys[n] : 0;
}

Descriptor ArrayDescriptor(std::string_view bytes) {
  return ValueElementOf(ArchiveVariant(bytes));
}

// The size limit is handed to the conversion, and any failure there comes back as nullopt instead
// of an exception, unlike in ArrayDescriptor.
std::optional<std::string> ArrayBytes(const Descriptor& desc, std::size_t maxBytes) {
  std::string bytes;
  if (ole::Failed(ArrayDescBytes(desc, bytes, maxBytes))) return std::nullopt;
  return bytes;
}

namespace {

// An argument list: the wire type, then the elements that follow it.
Descriptor ArgumentList(std::uint16_t wireType, std::initializer_list<Descriptor> values) {
  Descriptor list = Descriptor::list();
  list.append(WireType(wireType));
  for (const Descriptor& v : values)
    list.append(v);
  return list;
}

// A VT_VARIANT argument holding an archive: the wire type, the value's two elements made
// from the bytes with no array in between (an archive may be many megabytes), and the token
// by reference.
Descriptor ArchiveVariantArgument(std::uint16_t wireType, std::string_view bytes,
                                  std::optional<std::uint64_t> token = std::nullopt) {
  // By value the list has three elements: wire type, inner type, value. With a token it has four.
  // The token has to come last, since CallerSlot and ByRefList look for it at the end of the list.
  Descriptor list = Descriptor::list();
  list.append(WireType(wireType));
  AfxCheckError(ByteArray2AEDesc(bytes, list));
  if (token) list.append(Descriptor::fromUnsigned64(*token));
  return list;
}

COleVariant LongVariant(std::int32_t value) {
  return COleVariant(value, ole::VT_I4);
}

}  // namespace

// By value, an argument of a plain type is its value's two elements: the type is the wire
// type.
Descriptor LongArgument(std::int32_t value) {
  return ValueElements(LongVariant(value));
}
Descriptor ShortArgument(std::int16_t value) {
  return ValueElements(COleVariant(value, ole::VT_I2));
}
Descriptor BoolArgument(bool value) {
  // By value a boolean travels as 1 or 0, not as VARIANT_TRUE.
  COleVariant flag;
  // The fields are set by hand because VARIANT_TRUE is -1, and the value sent has to be 1.
  // GetBoolValue reads any non-zero number as true, so it accepts both.
  flag.vt = ole::VT_BOOL;
  flag.boolean = value ? 1 : 0;
  return ValueElements(flag);
}
Descriptor TextArgument(std::string_view utf8) {
  return ValueElements(TextVariant(utf8));
}
Descriptor DispatchArgument(std::int32_t objectID) {
  // Only the value element of the long is used; its own type is dropped and the dispatch wire type
  // stands in its place. By value the id has 32 bits, while DispatchByRefArgument sends 64.
  return ArgumentList(kVtDispatch, {ValueElementOf(LongVariant(objectID))});
}
Descriptor ArchiveArgument(std::string_view bytes) {
  return ArchiveVariantArgument(kVtVariant, bytes);
}
Descriptor ArchivePiecesArgument(std::vector<std::string> pieces) {
  Descriptor list = Descriptor::list();
  list.append(WireType(kVtVariant));
  AfxCheckError(BytePieces2AEDesc(std::move(pieces), list));
  return list;
}
Descriptor ArchiveByRefArgument(std::string_view bytes, std::uint64_t token) {
  return ArchiveVariantArgument(kVtVariant | kVtByRef, bytes, token);
}
Descriptor DispatchByRefArgument(std::uint64_t value, std::uint64_t token) {
  // Three elements: wire type, value, token. The value is already an unsigned 64-bit descriptor,
  // so it needs no VARIANT.
  return ArgumentList(kVtDispatch | kVtByRef,
                      {Descriptor::fromUnsigned64(value), Descriptor::fromUnsigned64(token)});
}
Descriptor TextByRefArgument(std::string_view utf8, std::uint64_t token) {
  return ArgumentList(kVtBstr | kVtByRef,
                      {ValueElementOf(TextVariant(utf8)), Descriptor::fromUnsigned64(token)});
}

Event MakeCall(pid_t target, FourCC interface, std::uint64_t objectID, std::int32_t dispatchID,
               std::vector<Descriptor> args) {
  Event event(kEventClass, interface, Descriptor::fromProcessID(target));
  AddRequiredInterfaceVersion(event);
  event.putParam(kObjectID, Descriptor::fromUnsigned64(objectID));
  event.putParam(kDispatchID, Descriptor::fromLong(dispatchID));
  // The count is capped so that each argument sent has a keyword, and the count parameter gives
  // the number really put in the event. Numbers start at 1: args[0] goes under "PNP1".
  const int count = static_cast<int>(std::min<std::size_t>(args.size(), kMaxArguments));
  event.putParam(kArgumentCount, Descriptor::fromLong(count));
  for (int n = 1; n <= count; ++n)
    event.putParam(ArgumentKeyword(n), std::move(args[n - 1]));
  return event;
}

std::optional<std::uint64_t> ObjectIDOf(const Event& event) {
  return FixedValue<std::uint64_t>(event.param(kObjectID), pf::ae::kTypeUnsigned64);
}
std::optional<std::int32_t> DispatchIDOf(const Event& event) {
  return FixedValue<std::int32_t>(event.param(kDispatchID), pf::ae::kTypeLong);
}

// Gives the event's own descriptor, not a copy. A parameter that is present but is not a list
// gives null, so the callers treat it as absent.
const Descriptor* ArgumentOf(const Event& event, int n) {
  const FourCC key = ArgumentKeyword(n);
  if (key == 0 || n == 0) return nullptr;
  const Descriptor* list = event.param(key);
  return (list != nullptr && list->isList()) ? list : nullptr;
}

namespace {

// The value of a list whose element 1 is the wire type: a VT_VARIANT's own type and value
// follow it, any other type's value element is element 2.
HResult ListValue(const Descriptor& list, COleVariant& out) {
  out.Clear();
  const auto wire = WireTypeOf(list.nth(1));
  if (!wire) return ole::DISP_E_TYPEMISMATCH;
  // Removing the by-reference bit lets both forms share one path: kVtVariant | kVtByRef is read
  // just like kVtVariant. The complement is computed as an int, hence the cast back to the
  // narrower type.
  const VarType type = *wire & static_cast<VarType>(~kVtByRef);
  // A VT_VARIANT describes itself, so reading starts at element 2, its inner type, with the value
  // at element 3. For any other type the wire type already tells how to read element 2.
  if (type == ole::VT_VARIANT) return AEDesc2Value(list, 2, out);
  return AEDescValue(type, list.nth(2), out);
}

// Argument n read, then converted by read; nullopt when absent, LinkValueError when it
// does not read.
template <class T, class Read>
std::optional<T> ReadArgument(const Event& event, int n, Read read) {
  COleVariant value;
  HResult hr = GetVariantValue(event, n, value);
  // The error code alone does not prove that the argument is absent, since reading a value that is
  // there could end in the same code. Only a missing list gives nullopt; otherwise the failure is
  // thrown with the argument's number.
  if (hr == ole::DISP_E_PARAMNOTFOUND && ArgumentOf(event, n) == nullptr) return std::nullopt;
  T out{};
  if (!ole::Failed(hr)) hr = read(value, out);
  if (ole::Failed(hr)) throw LinkValueError(n, hr);
  return out;
}

template <class T>
std::optional<T> IntegerArgument(const Event& event, int n) {
  return ReadArgument<T>(event, n, [](const VARIANT& value, T& out) {
    constexpr std::int64_t kLow = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    // The limits are passed as signed 64-bit numbers. For uint32 they are 0 and 4294967295. The
    // maximum of uint64 does not fit, so its upper limit becomes the int64 maximum,
    // 9223372036854775807.
    constexpr std::int64_t kHigh =
        sizeof(T) < sizeof(std::int64_t) || std::numeric_limits<T>::is_signed
            ? static_cast<std::int64_t>(std::numeric_limits<T>::max())
            : std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    const HResult hr = IntegerOf(value, kLow, kHigh, v);
    // The cast also runs after a failed conversion, but ReadArgument then throws and the value is
    // not used.
    out = static_cast<T>(v);
    return hr;
  });
}

}  // namespace

HResult GetVariantValue(const Event& event, int n, COleVariant& out) {
  // Cleared before the lookup, so a caller that reuses its variant does not keep an earlier value
  // when the argument is absent.
  out.Clear();
  const Descriptor* list = ArgumentOf(event, n);
  if (list == nullptr) return ole::DISP_E_PARAMNOTFOUND;
  return ListValue(*list, out);
}

std::optional<std::uint32_t> GetUInt32Value(const Event& event, int n) {
  return IntegerArgument<std::uint32_t>(event, n);
}
std::optional<std::int32_t> GetSInt32Value(const Event& event, int n) {
  return IntegerArgument<std::int32_t>(event, n);
}
std::optional<std::int16_t> GetSInt16Value(const Event& event, int n) {
  return IntegerArgument<std::int16_t>(event, n);
}
std::optional<bool> GetBoolValue(const Event& event, int n) {
  return ReadArgument<bool>(event, n, [](const VARIANT& value, bool& out) {
    std::int64_t v = 0;
    // The full 64-bit range is allowed because only zero or non-zero matters: 1 and -1 both read
    // as true.
    const HResult hr = IntegerOf(value, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(), v);
    out = v != 0;
    return hr;
  });
}
std::optional<std::string> GetStringValue(const Event& event, int n) {
  return ReadArgument<std::string>(
      event, n, [](const VARIANT& value, std::string& out) { return TextOf(value, out); });
}
std::optional<std::uint64_t> GetDispatchValue(const Event& event, int n) {
  return IntegerArgument<std::uint64_t>(event, n);
}
std::optional<std::string> GetVariantBytes(const Event& event, int n) {
  // An archive is read from the argument in one copy; anything else, and every failure, as
  // any value is.
  if (const Descriptor* list = ArgumentOf(event, n)) {
    std::string bytes;
    const auto wire = WireTypeOf(list->nth(1));
    if (wire && (*wire & static_cast<VarType>(~kVtByRef)) == ole::VT_VARIANT &&
        !ole::Failed(AEDesc2Bytes(*list, 2, bytes)))
      return bytes;
  }
  // Reached for an absent argument, which gives nullopt, and for a list the short path could not
  // read. If this conversion fails as well, LinkValueError is thrown.
  return ReadArgument<std::string>(
      event, n, [](const VARIANT& value, std::string& out) { return BytesOf(value, out); });
}
// Unlike GetVariantBytes, this does not turn an unreadable argument into LinkValueError. Nullopt
// can mean absent, another wire type, or a value that cannot be given as pieces, so it does not
// prove that the argument is missing. The views own no bytes, so the event must outlive them.
std::optional<std::vector<std::string_view>> GetVariantPieces(const Event& event, int n) {
  const Descriptor* list = ArgumentOf(event, n);
  if (list == nullptr) return std::nullopt;
  const auto wire = WireTypeOf(list->nth(1));
  std::vector<std::string_view> pieces;
  if (!wire || (*wire & static_cast<VarType>(~kVtByRef)) != ole::VT_VARIANT ||
      ole::Failed(AEDesc2Pieces(*list, 2, pieces)))
    return std::nullopt;
  return pieces;
}

void SetResult(Event& reply, std::int32_t value) {
  PutValue(reply, pf::ae::kTypeLong, &value, sizeof(value));
}
void SetResult(Event& reply, bool value) {
  // One byte, the size GetResultBool asks for when it reads the result.
  const std::uint8_t flag = value ? 1 : 0;
  PutValue(reply, pf::ae::kTypeBool, &flag, sizeof(flag));
}
void SetResultText(Event& reply, std::string_view utf8) {
  // The result is the bare value element with no type beside it, so GetResultText has to supply
  // VT_BSTR itself.
  reply.putParam(kResult, ValueElementOf(TextVariant(utf8)));
}

namespace {

// The wire type and token the caller sent with argument n; false when the
// argument is not by reference.
bool CallerSlot(const Event& event, int n, Descriptor& wireType, Descriptor& token) {
  const Descriptor* list = ArgumentOf(event, n);
  // The shortest by-reference list is wire type, value and token. The token is taken from the end,
  // not from a fixed place: it is element 3 for a text and element 4 for a variant. The outputs
  // are written only once all checks have passed.
  if (list == nullptr || list->count() < 3) return false;
  auto vt = WireTypeOf(list->nth(1));
  if (!vt || (*vt & kVtByRef) == 0) return false;
  const Descriptor* last = list->nth(static_cast<long>(list->count()));
  if (!FixedValue<std::uint64_t>(last, pf::ae::kTypeUnsigned64)) return false;
  wireType = *list->nth(1);
  token = *last;
  return true;
}

bool AddResultValue(int n, const Event& event, Event& reply,
                    std::initializer_list<Descriptor> values) {
  // The values must suit the caller's wire type, two elements for a variant and one otherwise,
  // because the caller reads them back through ListValue. For argument 2 sent as type, old value,
  // token, the reply holds type, new value, token under "PNP2". When the argument was not by
  // reference, the reply stays untouched.
  Descriptor vt, token;
  if (!CallerSlot(event, n, vt, token)) return false;
  Descriptor list = Descriptor::list();
  list.append(vt);
  for (const Descriptor& v : values)
    list.append(v);
  list.append(token);
  reply.putParam(ArgumentKeyword(n), std::move(list));
  return true;
}

}  // namespace

bool AddResultBytes(int n, const Event& event, Event& reply, std::string_view bytes) {
  const Descriptor elements = ValueElements(ArchiveVariant(bytes));
  // Both elements go in, the inner type and the value, as a variant slot expects. The conversion
  // comes before the check of the slot, so its failure throws even when the caller passed the
  // argument by value.
  return AddResultValue(n, event, reply, {*elements.nth(1), *elements.nth(2)});
}
bool AddResultLong(int n, const Event& event, Event& reply, std::int32_t value) {
  return AddResultValue(n, event, reply, {ValueElementOf(LongVariant(value))});
}
bool AddResultUnsigned64(int n, const Event& event, Event& reply, std::uint64_t value) {
  return AddResultValue(n, event, reply, {Descriptor::fromUnsigned64(value)});
}
bool AddResultText(int n, const Event& event, Event& reply, std::string_view utf8) {
  return AddResultValue(n, event, reply, {ValueElementOf(TextVariant(utf8))});
}

void AddErrorMessage(Event& reply, std::string_view utf8) {
  Descriptor list = Descriptor::list();
  list.append(Descriptor::fromText(utf8));
  reply.putParam(kException, std::move(list));
}

void AddRequiredInterfaceVersion(Event& event) {
  event.putParam(kVersion, Descriptor::fromText(kInterfaceVersion));
}

bool ValidateCompatibleInterfaceVersion(const Event& event) {
  const Descriptor* v = event.param(kVersion);
  // The version must match byte for byte; an event without one is refused.
  return v != nullptr && !v->isList() && !v->isRecord() && v->bytes() == kInterfaceVersion;
}

std::optional<std::int32_t> GetResultLong(const Event& reply) {
  std::int32_t value = 0;
  if (!GetValue(reply, &value, sizeof(value))) return std::nullopt;
  return value;
}
std::optional<bool> GetResultBool(const Event& reply) {
  std::uint8_t flag = 0;
  if (!GetValue(reply, &flag, sizeof(flag))) return std::nullopt;
  return flag != 0;
}
std::optional<std::string> GetResultText(const Event& reply) {
  const Descriptor* result = reply.param(kResult);
  COleVariant value;
  std::string text;
  if (result == nullptr || ole::Failed(AEDescValue(ole::VT_BSTR, result, value)) ||
      ole::Failed(TextOf(value, text)))
    return std::nullopt;
  return text;
}

namespace {

// The list of by-reference argument n in the reply when it carries the token
// the call sent for it: a value goes only into the caller's own variable.
const Descriptor* ByRefList(const Event& reply, int n, std::uint64_t token) {
  const Descriptor* list = ArgumentOf(reply, n);
  if (list == nullptr || list->count() < 3) return nullptr;
  auto vt = WireTypeOf(list->nth(1));
  if (!vt || (*vt & kVtByRef) == 0) return nullptr;
  auto sent = FixedValue<std::uint64_t>(list->nth(static_cast<long>(list->count())),
                                        pf::ae::kTypeUnsigned64);
  if (!sent || *sent != token) return nullptr;
  return list;
}

// The value a by-reference argument sent back holds; nullopt when it is not there or does
// not read.
template <class T, class Read>
std::optional<T> ByRefValue(const Event& reply, int n, std::uint64_t token, Read read) {
  const Descriptor* list = ByRefList(reply, n, token);
  COleVariant value;
  T out{};
  // The order matters: the null test guards the dereference, and read sees the value only after it
  // was decoded. Each failure ends as nullopt, where ReadArgument would throw.
  if (list == nullptr || ole::Failed(ListValue(*list, value)) || ole::Failed(read(value, out)))
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> GetByRefBytes(const Event& reply, int n, std::uint64_t token) {
  return ByRefValue<std::string>(
      reply, n, token, [](const VARIANT& value, std::string& out) { return BytesOf(value, out); });
}

std::optional<std::uint64_t> GetByRefUnsigned64(const Event& reply, int n, std::uint64_t token) {
  return ByRefValue<std::uint64_t>(reply, n, token, [](const VARIANT& value, std::uint64_t& out) {
    std::int64_t v = 0;
    // The lower limit is 0 because the cast below would turn -1 into 18446744073709551615.
    const HResult hr = IntegerOf(value, 0, std::numeric_limits<std::int64_t>::max(), v);
    out = static_cast<std::uint64_t>(v);
    return hr;
  });
}

std::optional<std::string> GetByRefText(const Event& reply, int n, std::uint64_t token) {
  return ByRefValue<std::string>(
      reply, n, token, [](const VARIANT& value, std::string& out) { return TextOf(value, out); });
}

}  // namespace WT::Link
