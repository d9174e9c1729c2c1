/*
 * Manages the lifetime of variants and converts values between automation types. changeType works
 * in two steps: ReadScalar reduces the source to a Scalar, and Convert builds the target type from
 * it through AsReal, AsInteger or AsText, so a new source type needs no code per target. Variant
 * has no destructor: a plain assignment moves ownership, and a variant that is dropped has to be
 * cleared by hand. Results are built in a local variant first, which lets changeType work in
 * place.
 */
#include "pf/ole/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "pf/ole/Bstr.h"

namespace pf::ole {

namespace {

// A source value reduced to what conversions need.
struct Scalar {
  // kind tells which field below is valid: i for signed, boolean and currency values, u for
  // unsigned ones, r for reals and dates, text for strings.
  enum Kind { kEmpty, kSigned, kUnsigned, kReal, kBool, kCurrency, kText } kind = kEmpty;
  // For kCurrency this counts ten-thousandths, so 15000 means 1.5.
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double r = 0;
  std::wstring text;
};

// Returns false for types without a scalar value, such as VT_NULL, VT_ERROR and objects. The whole
// of vt is compared, so arrays and by-reference variants end there too.
bool ReadScalar(const Variant& v, Scalar* out) {
  switch (v.vt) {
    case VT_EMPTY:
      out->kind = Scalar::kEmpty;
      return true;
    case VT_I1:
      out->kind = Scalar::kSigned;
      out->i = v.i1;
      return true;
    case VT_I2:
      out->kind = Scalar::kSigned;
      out->i = v.i2;
      return true;
    case VT_I4:
    case VT_INT:
      out->kind = Scalar::kSigned;
      out->i = v.i4;
      return true;
    case VT_I8:
      out->kind = Scalar::kSigned;
      out->i = v.i8;
      return true;
    case VT_UI1:
      out->kind = Scalar::kUnsigned;
      out->u = v.ui1;
      return true;
    case VT_UI2:
      out->kind = Scalar::kUnsigned;
      out->u = v.ui2;
      return true;
    case VT_UI4:
    case VT_UINT:
      out->kind = Scalar::kUnsigned;
      out->u = v.ui4;
      return true;
    case VT_UI8:
      out->kind = Scalar::kUnsigned;
      out->u = v.ui8;
      return true;
    case VT_R4:
      out->kind = Scalar::kReal;
      out->r = v.r4;
      return true;
    case VT_R8:
      out->kind = Scalar::kReal;
      out->r = v.r8;
      return true;
    case VT_DATE:
      out->kind = Scalar::kReal;
      out->r = v.date;
      return true;
    case VT_BOOL:
      out->kind = Scalar::kBool;
      // Any non-zero value counts as true and becomes -1, so True converts to the number -1.
      out->i = v.boolean != 0 ? -1 : 0;
      return true;
    case VT_CY:
      out->kind = Scalar::kCurrency;
      out->i = v.currency;
      return true;
    case VT_BSTR:
      out->kind = Scalar::kText;
      out->text = Bstr::toWide(v.bstr);
      return true;
    default:
      return false;
  }
}

// Round half to even, as automation conversions of reals to integers do.
double RoundEven(double x) {
  // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
  // 4.
  return std::nearbyint(x);
}

// The value as a real number, or false when text does not hold one.
bool AsReal(const Scalar& s, double* out) {
  switch (s.kind) {
    case Scalar::kEmpty:
      *out = 0;
      return true;
    case Scalar::kSigned:
    case Scalar::kBool:
      *out = static_cast<double>(s.i);
      return true;
    case Scalar::kUnsigned:
      *out = static_cast<double>(s.u);
      return true;
    case Scalar::kReal:
      *out = s.r;
      return true;
    case Scalar::kCurrency:
      *out = static_cast<double>(s.i) / 10000.0;
      return true;
    case Scalar::kText: {
      std::string narrow;
      for (const wchar_t c : s.text) {
        // Numbers are read as ASCII only; digits from other scripts make the text non-numeric.
        if (c > 0x7F) return false;
        narrow += static_cast<char>(c);
      }
      const auto first = narrow.find_first_not_of(" \t");
      const auto last = narrow.find_last_not_of(" \t");
      // Empty or blank text is not a number, unlike VT_EMPTY, which counts as 0.
      if (first == std::string::npos) return false;
      narrow = narrow.substr(first, last - first + 1);
      if (narrow == "True" || narrow == "true") {
        *out = -1;
        return true;
      }
      if (narrow == "False" || narrow == "false") {
        *out = 0;
        return true;
      }
      // from_chars does not accept a leading plus sign, so it is stepped over.
      const char* begin = narrow.c_str() + (narrow[0] == '+' ? 1 : 0);
      const auto [end, ec] = std::from_chars(begin, narrow.c_str() + narrow.size(), *out);
      // The whole text must be used up, so "12abc" fails; the last test turns away "inf" and
      // "nan", which from_chars accepts.
      return ec == std::errc() && end == narrow.c_str() + narrow.size() && std::isfinite(*out);
    }
  }
  return false;
}

// Whole-number value in [lo, hi], from any numeric source.
HResult AsInteger(const Scalar& s, long double lo, long double hi, std::int64_t* si,
                  std::uint64_t* ui) {
  long double value;
  // Integers skip the detour through double, which cannot hold every 64-bit value exactly.
  if (s.kind == Scalar::kSigned || s.kind == Scalar::kBool) {
    value = static_cast<long double>(s.i);
  } else if (s.kind == Scalar::kUnsigned) {
    value = static_cast<long double>(s.u);
  } else {
    double r;
    if (!AsReal(s, &r)) return DISP_E_TYPEMISMATCH;
    value = RoundEven(r);
  }
  // Checked after rounding: for a limit of 255, 254.5 becomes 254 and fits, while 255.5 becomes
  // 256 and overflows.
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  if (si) *si = static_cast<std::int64_t>(value);
  // Negative values get this far only when lo is negative; those callers use si.
  if (ui) *ui = value < 0 ? 0 : static_cast<std::uint64_t>(value);
  return S_OK;
}

std::wstring Widen(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

std::wstring AsText(const Scalar& s, std::uint16_t flags) {
  char buffer[64];
  switch (s.kind) {
    case Scalar::kEmpty:
      return L"";
    case Scalar::kSigned:
      return std::to_wstring(s.i);
    case Scalar::kUnsigned:
      return std::to_wstring(s.u);
    case Scalar::kBool:
      // Bit 0x02 of flags chooses words for booleans instead of -1 and 0.
      if (flags & 0x02) return s.i != 0 ? L"True" : L"False";
      return s.i != 0 ? L"-1" : L"0";
    case Scalar::kReal: {
      // Without a precision, to_chars writes the shortest text that reads back as the same double,
      // with a point whatever the locale.
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, s.r);
      return ec == std::errc() ? Widen(std::string(buffer, end)) : L"";
    }
    case Scalar::kCurrency: {
      // Negated in unsigned arithmetic, because the lowest 64-bit value has no positive signed
      // counterpart.
      const std::uint64_t magnitude =
          s.i < 0 ? ~static_cast<std::uint64_t>(s.i) + 1 : static_cast<std::uint64_t>(s.i);
      std::string text = std::to_string(magnitude / 10000);
      // Adding 10000 and dropping the first digit keeps leading zeros: for 10005 the remainder 5
      // gives 10005, then "0005", and the text is "1.0005".
      std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
      // 15000 becomes "1.5", and 20000 becomes "2" without a point.
      while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
      if (!fraction.empty()) text += "." + fraction;
      return Widen((s.i < 0 ? "-" : "") + text);
    }
    case Scalar::kText:
      return s.text;
  }
  return L"";
}

// Sets out->vt only at the very end, so after a failure out is still VT_EMPTY and owns nothing.
HResult Convert(const Scalar& s, VarType type, std::uint16_t flags, Variant* out) {
  std::int64_t si = 0;
  std::uint64_t ui = 0;
  HResult hr = S_OK;
  // Leaves its result in hr as well as returning it, so the cases below can return hr.
  auto ranged = [&](long double lo, long double hi) { return hr = AsInteger(s, lo, hi, &si, &ui); };
  switch (type) {
    case VT_EMPTY:
      break;
    case VT_I1:
      // A boolean True is -1: it fits here, but overflows the unsigned types.
      if (Failed(ranged(-128, 127))) return hr;
      out->i1 = static_cast<std::int8_t>(si);
      break;
    case VT_UI1:
      if (Failed(ranged(0, 255))) return hr;
      out->ui1 = static_cast<std::uint8_t>(ui);
      break;
    case VT_I2:
      if (Failed(ranged(-32768, 32767))) return hr;
      out->i2 = static_cast<std::int16_t>(si);
      break;
    case VT_UI2:
      if (Failed(ranged(0, 65535))) return hr;
      out->ui2 = static_cast<std::uint16_t>(ui);
      break;
    case VT_I4:
    case VT_INT:
      if (Failed(ranged(-2147483648.0L, 2147483647.0L))) return hr;
      out->i4 = static_cast<std::int32_t>(si);
      break;
    case VT_UI4:
    case VT_UINT:
      if (Failed(ranged(0, 4294967295.0L))) return hr;
      out->ui4 = static_cast<std::uint32_t>(ui);
      break;
    case VT_I8:
      if (Failed(ranged(-9223372036854775808.0L, 9223372036854775807.0L))) return hr;
      out->i8 = si;
      break;
    case VT_UI8:
      if (Failed(ranged(0, 18446744073709551615.0L))) return hr;
      out->ui8 = ui;
      break;
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      double r;
      if (!AsReal(s, &r)) return DISP_E_TYPEMISMATCH;
      if (type == VT_R4) {
        // Tested before the cast, since a double beyond the float range has no defined conversion.
        if (std::fabs(r) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out->r4 = static_cast<float>(r);
      } else if (type == VT_R8) {
        out->r8 = r;
      } else {
        out->date = r;
      }
      break;
    }
    case VT_CY: {
      // Currency to currency copies the integer, avoiding the rounding of a trip through double.
      if (s.kind == Scalar::kCurrency) {
        out->currency = s.i;
        break;
      }
      double r;
      if (!AsReal(s, &r)) return DISP_E_TYPEMISMATCH;
      const long double scaled = std::nearbyint(static_cast<long double>(r) * 10000.0L);
      if (scaled < -9223372036854775808.0L || scaled >= 9223372036854775807.0L)
        return DISP_E_OVERFLOW;
      out->currency = static_cast<std::int64_t>(scaled);
      break;
    }
    case VT_BOOL: {
      double r;
      if (!AsReal(s, &r)) return DISP_E_TYPEMISMATCH;
      out->boolean = r != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_BSTR: {
      const std::wstring text = AsText(s, flags);
      out->bstr = Bstr::fromWide(text);
      // Empty text is let through even with a null result, because a null BSTR also stands for
      // empty text.
      if (out->bstr == nullptr && !text.empty()) return E_OUTOFMEMORY;
      break;
    }
    case VT_ERROR:
      if (s.kind != Scalar::kSigned && s.kind != Scalar::kUnsigned) return DISP_E_TYPEMISMATCH;
      if (Failed(ranged(-2147483648.0L, 4294967295.0L))) return hr;
      // Takes codes written either way: 2147500035 and -2147467261 both become 0x80004003.
      out->error = static_cast<HResult>(static_cast<std::uint32_t>(si));
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  out->vt = type;
  return S_OK;
}

}  // namespace

// Frees nothing, so it suits uninitialised storage; a variant that owns something needs clear.
void Variant::init(Variant* v) {
  if (v == nullptr) return;
  v->vt = VT_EMPTY;
  v->reserved1 = v->reserved2 = v->reserved3 = 0;
  v->i8 = 0;
}

HResult Variant::clear(Variant* v) {
  if (v == nullptr) return E_INVALIDARG;
  // With VT_BYREF the pointer belongs to someone else and is only forgotten.
  if ((v->vt & VT_BYREF) == 0) {
    if (v->vt & VT_ARRAY) {
      const HResult hr = SafeArray::destroy(v->array);
      // A locked array cannot be destroyed; the variant then keeps it and stays unchanged.
      if (Failed(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      Bstr::free(v->bstr);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->unknown != nullptr) {
      v->unknown->release();
    }
  }
  init(v);
  return S_OK;
}

HResult Variant::copy(Variant* dest, const Variant* source) {
  if (dest == nullptr || source == nullptr) return E_INVALIDARG;
  // Must precede clear, which would free the very value about to be copied.
  if (dest == source) return S_OK;
  HResult hr = clear(dest);
  if (Failed(hr)) return hr;
  // The plain copy suffices for numbers and by-reference pointers. Until the branches below
  // replace the pointer or add a reference, result shares what source owns, so error returns must
  // not clear it.
  Variant result = *source;
  if ((source->vt & VT_BYREF) == 0) {
    if (source->vt & VT_ARRAY) {
      hr = SafeArray::copy(source->array, &result.array);
      if (Failed(hr)) return hr;
    } else if (source->vt == VT_BSTR && source->bstr != nullptr) {
      result.bstr = Bstr::allocByteLen(reinterpret_cast<const char*>(source->bstr),
                                       Bstr::byteLength(source->bstr));
      if (result.bstr == nullptr) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) &&
               source->unknown != nullptr) {
      source->unknown->addRef();
    }
  }
  *dest = result;
  return S_OK;
}

HResult Variant::changeType(Variant* dest, const Variant* source, std::uint16_t flags,
                            VarType type) {
  if (dest == nullptr || source == nullptr) return E_INVALIDARG;
  Variant result;
  // An object held as VT_DISPATCH can be handed on as VT_UNKNOWN: the copy adds a reference and
  // only the type code changes.
  if (type == source->vt || ((type == VT_UNKNOWN) && source->vt == VT_DISPATCH)) {
    HResult hr = copy(&result, source);
    if (Failed(hr)) return hr;
    result.vt = type;
  } else if (type == VT_NULL) {
    if (source->vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    result.vt = VT_NULL;
  } else {
    Scalar scalar;
    if (!ReadScalar(*source, &scalar)) {
      // Bits outside the type code and the two known flags, such as 0x8000, mean a malformed type
      // rather than an unsuitable one.
      return (source->vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK)) ? DISP_E_BADVARTYPE
                                                                 : DISP_E_TYPEMISMATCH;
    }
    const HResult hr = Convert(scalar, type, flags, &result);
    if (Failed(hr)) {
      (void)clear(&result);
      return hr;
    }
  }
  // Only now is dest touched, so a failed conversion leaves it as it was, and source may be the
  // same variant. If dest holds a locked array, the new value is freed instead.
  const HResult hr = clear(dest);
  if (Failed(hr)) {
    (void)clear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

}  // namespace pf::ole
