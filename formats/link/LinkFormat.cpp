#include "formats/link/LinkFormat.h"

#include <cstring>

namespace WT::Link {

using pf::ae::Descriptor;
using pf::ae::Event;

namespace {

template <class T>
Descriptor RawDescriptor(FourCC type, T value) {
  return Descriptor::fromBytes(type, &value, sizeof(value));
}

template <class T>
std::optional<T> RawValue(const Descriptor* desc) {
  if (desc == nullptr || desc->isList() || desc->isRecord()) return std::nullopt;
  T value{};
  const std::string& bytes = desc->bytes();
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
  return value;
}

Descriptor WireType(std::uint16_t vt) {
  return RawDescriptor(pf::ae::kTypeShort, vt);
}

Descriptor TwoByteBool(bool value) {
  return RawDescriptor(pf::ae::kTypeBool, static_cast<std::int16_t>(value ? 1 : 0));
}

}  // namespace

FourCC ArgumentKeyword(int n) {
  static const FourCC kKeys[] = {fourcc("0000"), fourcc("PNP1"), fourcc("PNP2"), fourcc("PNP3"),
                                 fourcc("PNP4"), fourcc("PNP5"), fourcc("PNP6"), fourcc("PNP7"),
                                 fourcc("PNP8"), fourcc("PNP9")};
  return (n >= 0 && n <= kMaxArguments) ? kKeys[n] : 0;
}

Descriptor ArrayDescriptor(std::string_view bytes) {
  std::string even(bytes);
  if (even.size() % 2 != 0) even.push_back('\0');
  constexpr std::size_t kPiece = 4095;
  if (even.size() < 4096) return Descriptor(kTypeArray, even);
  Descriptor list = Descriptor::list();
  for (std::size_t at = 0; at < even.size(); at += kPiece) {
    list.append(Descriptor(kTypeArray, even.substr(at, kPiece)));
  }
  return list;
}

std::optional<std::string> ArrayBytes(const Descriptor& desc, std::size_t maxBytes) {
  if (desc.type() == kTypeArray && !desc.isList() && !desc.isRecord()) {
    if (desc.bytes().size() > maxBytes) return std::nullopt;
    return desc.bytes();
  }
  if (!desc.isList()) return std::nullopt;
  std::size_t total = 0;
  for (const Descriptor& item : desc.items()) {
    if (item.type() != kTypeArray || item.isList() || item.isRecord()) return std::nullopt;
    total += item.bytes().size();
    if (total > maxBytes) return std::nullopt;
  }
  std::string out;
  out.reserve(total);
  for (const Descriptor& item : desc.items())
    out += item.bytes();
  return out;
}

namespace {

Descriptor ArgumentList(std::uint16_t wireType, std::initializer_list<Descriptor> values) {
  Descriptor list = Descriptor::list();
  list.append(WireType(wireType));
  for (const Descriptor& v : values)
    list.append(v);
  return list;
}

}  // namespace

Descriptor LongArgument(std::int32_t value) {
  return ArgumentList(kVtI4, {Descriptor::fromLong(value)});
}
Descriptor ShortArgument(std::int16_t value) {
  return ArgumentList(kVtI2, {Descriptor::fromShort(value)});
}
Descriptor BoolArgument(bool value) {
  return ArgumentList(kVtBool, {TwoByteBool(value)});
}
Descriptor TextArgument(std::string_view utf8) {
  return ArgumentList(kVtBstr, {Descriptor::fromText(utf8)});
}
Descriptor DispatchArgument(std::int32_t objectID) {
  return ArgumentList(kVtDispatch, {Descriptor::fromLong(objectID)});
}
Descriptor ArchiveArgument(std::string_view bytes) {
  return ArgumentList(kVtVariant, {WireType(kVtByteArray), ArrayDescriptor(bytes)});
}
Descriptor ArchiveByRefArgument(std::string_view bytes, std::uint64_t token) {
  return ArgumentList(kVtVariant | kVtByRef, {WireType(kVtByteArray), ArrayDescriptor(bytes),
                                              Descriptor::fromUnsigned64(token)});
}
Descriptor DispatchByRefArgument(std::uint64_t value, std::uint64_t token) {
  return ArgumentList(kVtDispatch | kVtByRef,
                      {Descriptor::fromUnsigned64(value), Descriptor::fromUnsigned64(token)});
}
Descriptor TextByRefArgument(std::string_view utf8, std::uint64_t token) {
  return ArgumentList(kVtBstr | kVtByRef,
                      {Descriptor::fromText(utf8), Descriptor::fromUnsigned64(token)});
}

Event MakeCall(pid_t target, FourCC interface, std::uint64_t objectID, std::int32_t dispatchID,
               const std::vector<Descriptor>& args) {
  Event event(kEventClass, interface, Descriptor::fromProcessID(target));
  AddRequiredInterfaceVersion(event);
  event.putParam(kObjectID, Descriptor::fromUnsigned64(objectID));
  event.putParam(kDispatchID, Descriptor::fromLong(dispatchID));
  const int count = static_cast<int>(std::min<std::size_t>(args.size(), kMaxArguments));
  event.putParam(kArgumentCount, Descriptor::fromLong(count));
  for (int n = 1; n <= count; ++n)
    event.putParam(ArgumentKeyword(n), args[n - 1]);
  return event;
}

std::optional<std::uint64_t> ObjectIDOf(const Event& event) {
  return RawValue<std::uint64_t>(event.param(kObjectID));
}
std::optional<std::int32_t> DispatchIDOf(const Event& event) {
  return RawValue<std::int32_t>(event.param(kDispatchID));
}

const Descriptor* ArgumentOf(const Event& event, int n) {
  const FourCC key = ArgumentKeyword(n);
  if (key == 0 || n == 0) return nullptr;
  const Descriptor* list = event.param(key);
  return (list != nullptr && list->isList()) ? list : nullptr;
}

namespace {

const Descriptor* Element(const Event& event, int n, long index) {
  const Descriptor* list = ArgumentOf(event, n);
  return list == nullptr ? nullptr : list->nth(index);
}

}  // namespace

std::optional<std::int32_t> GetSInt32Value(const Event& event, int n) {
  return RawValue<std::int32_t>(Element(event, n, 2));
}
std::optional<std::int16_t> GetSInt16Value(const Event& event, int n) {
  return RawValue<std::int16_t>(Element(event, n, 2));
}
std::optional<bool> GetBoolValue(const Event& event, int n) {
  auto v = RawValue<std::int16_t>(Element(event, n, 2));
  if (!v) return std::nullopt;
  return *v != 0;
}
std::optional<std::string> GetStringValue(const Event& event, int n) {
  const Descriptor* d = Element(event, n, 2);
  if (d == nullptr || d->isList() || d->isRecord()) return std::nullopt;
  return d->bytes();
}
std::optional<std::uint64_t> GetDispatchValue(const Event& event, int n) {
  return RawValue<std::uint64_t>(Element(event, n, 2));
}
std::optional<std::string> GetVariantBytes(const Event& event, int n) {
  const Descriptor* type = Element(event, n, 2);
  const Descriptor* value = Element(event, n, 3);
  if (type == nullptr || value == nullptr) return std::nullopt;
  if (RawValue<std::uint16_t>(type).value_or(0) != kVtByteArray) return std::nullopt;
  return ArrayBytes(*value);
}

void SetResult(Event& reply, std::int32_t value) {
  reply.putParam(kResult, Descriptor::fromLong(value));
}
void SetResult(Event& reply, bool value) {
  reply.putParam(kResult, Descriptor::fromBool(value));
}
void SetResultText(Event& reply, std::string_view utf8) {
  reply.putParam(kResult, Descriptor::fromText(utf8));
}

namespace {

// The wire type and token the caller sent with argument n; false when the
// argument is not by reference.
bool CallerSlot(const Event& event, int n, Descriptor& wireType, Descriptor& token) {
  const Descriptor* list = ArgumentOf(event, n);
  if (list == nullptr || list->count() < 3) return false;
  auto vt = RawValue<std::uint16_t>(list->nth(1));
  if (!vt || (*vt & kVtByRef) == 0) return false;
  wireType = *list->nth(1);
  token = *list->nth(static_cast<long>(list->count()));
  return true;
}

}  // namespace

bool AddResultBytes(int n, const Event& event, Event& reply, std::string_view bytes) {
  Descriptor vt, token;
  if (!CallerSlot(event, n, vt, token)) return false;
  Descriptor list = Descriptor::list();
  list.append(vt);
  list.append(WireType(kVtByteArray));
  list.append(ArrayDescriptor(bytes));
  list.append(token);
  reply.putParam(ArgumentKeyword(n), std::move(list));
  return true;
}

namespace {

bool AddResultValue(int n, const Event& event, Event& reply, Descriptor value) {
  Descriptor vt, token;
  if (!CallerSlot(event, n, vt, token)) return false;
  Descriptor list = Descriptor::list();
  list.append(vt);
  list.append(std::move(value));
  list.append(token);
  reply.putParam(ArgumentKeyword(n), std::move(list));
  return true;
}

}  // namespace

bool AddResultLong(int n, const Event& event, Event& reply, std::int32_t value) {
  return AddResultValue(n, event, reply, Descriptor::fromLong(value));
}
bool AddResultUnsigned64(int n, const Event& event, Event& reply, std::uint64_t value) {
  return AddResultValue(n, event, reply, Descriptor::fromUnsigned64(value));
}
bool AddResultText(int n, const Event& event, Event& reply, std::string_view utf8) {
  return AddResultValue(n, event, reply, Descriptor::fromText(utf8));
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
  return v != nullptr && !v->isList() && !v->isRecord() && v->bytes() == kInterfaceVersion;
}

std::optional<std::int32_t> GetResultLong(const Event& reply) {
  return RawValue<std::int32_t>(reply.param(kResult));
}
std::optional<bool> GetResultBool(const Event& reply) {
  auto v = RawValue<std::uint8_t>(reply.param(kResult));
  if (!v) return std::nullopt;
  return *v != 0;
}
std::optional<std::string> GetResultText(const Event& reply) {
  const Descriptor* d = reply.param(kResult);
  if (d == nullptr || d->isList() || d->isRecord()) return std::nullopt;
  return d->bytes();
}

namespace {

// The list of by-reference argument n in the reply when it carries the token
// the call sent for it: a value goes only into the caller's own variable.
const Descriptor* ByRefList(const Event& reply, int n, std::uint64_t token) {
  const Descriptor* list = ArgumentOf(reply, n);
  if (list == nullptr || list->count() < 3) return nullptr;
  auto vt = RawValue<std::uint16_t>(list->nth(1));
  if (!vt || (*vt & kVtByRef) == 0) return nullptr;
  auto sent = RawValue<std::uint64_t>(list->nth(static_cast<long>(list->count())));
  if (!sent || *sent != token) return nullptr;
  return list;
}

}  // namespace

std::optional<std::string> GetByRefBytes(const Event& reply, int n, std::uint64_t token) {
  const Descriptor* list = ByRefList(reply, n, token);
  if (list == nullptr || list->count() < 4) return std::nullopt;
  if (RawValue<std::uint16_t>(list->nth(2)).value_or(0) != kVtByteArray) return std::nullopt;
  return ArrayBytes(*list->nth(3));
}

std::optional<std::uint64_t> GetByRefUnsigned64(const Event& reply, int n, std::uint64_t token) {
  const Descriptor* list = ByRefList(reply, n, token);
  if (list == nullptr) return std::nullopt;
  return RawValue<std::uint64_t>(list->nth(2));
}

std::optional<std::string> GetByRefText(const Event& reply, int n, std::uint64_t token) {
  const Descriptor* list = ByRefList(reply, n, token);
  if (list == nullptr) return std::nullopt;
  const Descriptor* d = list->nth(2);
  if (d == nullptr || d->isList() || d->isRecord()) return std::nullopt;
  return d->bytes();
}

}  // namespace WT::Link
