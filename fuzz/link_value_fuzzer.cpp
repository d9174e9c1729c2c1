// Reads the input as a descriptor in the link's wire form and converts it as the link reads a
// value from the other process: as a value's type and value elements, as the value element of
// each type, as a byte array, and as argument 1 of a call asked as every kind. A value that
// reads is converted back and read again, and must come out the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/link/LinkFormat.h"
#include "formats/link/VariantDescriptor.h"
#include "pf/ae/Wire.h"
#include "pf/ole/Types.h"

namespace {

namespace L = WT::Link;
namespace ole = pf::ole;

[[noreturn]] void FailValue(const char* what) {
  std::fprintf(stderr, "link value: %s\n", what);
  std::abort();
}

std::string WireOf(const pf::ae::Descriptor& desc) {
  std::string out;
  if (pf::ae::Wire::encodeDescriptor(desc, out) != pf::ae::kNoErr) FailValue("cannot encode");
  return out;
}

// Read, written and read again: the second writing is the first, byte for byte.
void CheckSettled(const COleVariant& value) {
  pf::ae::Descriptor once = pf::ae::Descriptor::list();
  if (ole::Failed(L::Variant2AEDesc(value, once))) return;
  COleVariant again;
  if (ole::Failed(L::AEDesc2Value(once, 1, again))) return;
  pf::ae::Descriptor twice = pf::ae::Descriptor::list();
  if (ole::Failed(L::Variant2AEDesc(again, twice))) FailValue("a value read back cannot be sent");
  if (WireOf(once) != WireOf(twice)) FailValue("a value changed through the link");
}

template <class Read>
void Ask(const pf::ae::Event& call, Read read) {
  try {
    (void)read(call, 1);
  } catch (const L::LinkValueError&) {
    // Refused with its reason: what a handler answers the caller with.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  pf::ae::Descriptor desc;
  if (pf::ae::Wire::decodeDescriptor(std::string_view(reinterpret_cast<const char*>(data), size),
                                     desc) != pf::ae::kNoErr)
    return 0;

  COleVariant value;
  if (!ole::Failed(L::AEDesc2Value(desc, 1, value))) CheckSettled(value);
  for (ole::VarType vt :
       {ole::VT_EMPTY, ole::VT_NULL, ole::VT_I2, ole::VT_I4, ole::VT_R4, ole::VT_R8, ole::VT_CY,
        ole::VT_DATE, ole::VT_BSTR, ole::VT_DISPATCH, ole::VT_ERROR, ole::VT_BOOL, ole::VT_VARIANT,
        ole::VT_UNKNOWN, static_cast<ole::VarType>(ole::VT_ARRAY | ole::VT_I2),
        static_cast<ole::VarType>(ole::VT_ARRAY | ole::VT_R8)}) {
    if (!ole::Failed(L::AEDescValue(vt, &desc, value))) CheckSettled(value);
  }
  (void)L::GetAEDataLength(desc);
  (void)L::GetSafeArrayFromDesc(desc, value);

  pf::ae::Event call = L::MakeCall(1, L::kServer, 0, 1, {});
  call.putParam(L::ArgumentKeyword(1), desc);
  if (!ole::Failed(L::GetVariantValue(call, 1, value))) CheckSettled(value);
  Ask(call, L::GetUInt32Value);
  Ask(call, L::GetSInt32Value);
  Ask(call, L::GetSInt16Value);
  Ask(call, L::GetBoolValue);
  Ask(call, L::GetStringValue);
  Ask(call, L::GetDispatchValue);
  Ask(call, L::GetVariantBytes);
  // The same list sent back as a by-reference result, under its own last element as token.
  for (std::uint64_t token : {std::uint64_t{0}, std::uint64_t{1}}) {
    (void)L::GetByRefBytes(call, 1, token);
    (void)L::GetByRefText(call, 1, token);
    (void)L::GetByRefUnsigned64(call, 1, token);
  }
  pf::ae::Event reply;
  reply.putParam(L::kResult, desc);
  (void)L::GetResultLong(reply);
  (void)L::GetResultBool(reply);
  (void)L::GetResultText(reply);
  return 0;
}
