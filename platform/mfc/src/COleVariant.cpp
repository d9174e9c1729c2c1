/*
 * Wraps a VARIANT so that the destructor releases its value and failed operations throw. The tag
 * vt says which union member is live, so the assignments set both together, after clearing an old
 * value of another type. Constructors begin with an empty variant before they copy or assign over
 * it. Failed results from the Variant functions go through AfxCheckError, except in the
 * destructor, which ignores them.
 */
#include "mfc/COleVariant.h"

#include <cstring>
#include <new>

#include "mfc/CMemoryException.h"
#include "mfc/COleException.h"
#include "pf/ole/Bstr.h"

using namespace pf::ole;

// Stands for an omitted optional argument, which automation expresses as an error variant holding
// DISP_E_PARAMNOTFOUND.
const COleVariant vtMissing(static_cast<std::int32_t>(DISP_E_PARAMNOTFOUND), VT_ERROR);

// Lack of memory becomes a CMemoryException and any other failure a COleException that keeps the
// code. Results that are not failures pass.
void AfxCheckError(HResult result) {
  if (result == E_OUTOFMEMORY) AfxThrowMemoryException();
  if (Failed(result)) AfxThrowOleException(result);
}

COleVariant::COleVariant() {
  Variant::init(this);
}

COleVariant::COleVariant(const VARIANT& source) {
  Variant::init(this);
  AfxCheckError(Variant::copy(this, &source));
}

COleVariant::COleVariant(const VARIANT* source) {
  Variant::init(this);
  if (source != nullptr) AfxCheckError(Variant::copy(this, source));
}

// NOLINTNEXTLINE(bugprone-copy-constructor-init): an empty variant, then a deep copy
COleVariant::COleVariant(const COleVariant& source) : tagVARIANT() {
  Variant::init(this);
  AfxCheckError(Variant::copy(this, &source));
}

COleVariant::COleVariant(const wchar_t* text) {
  Variant::init(this);
  *this = text;
}

COleVariant::COleVariant(std::int16_t value, VarType type) {
  Variant::init(this);
  // Only VT_BOOL is honoured; any other requested type gives VT_I2. A nonzero value is stored as
  // VARIANT_TRUE, so 5 does not survive as 5.
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolean = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I2;
    i2 = value;
  }
}

COleVariant::COleVariant(std::int32_t value, VarType type) {
  Variant::init(this);
  if (type == VT_ERROR) {
    vt = VT_ERROR;
    error = value;
  } else if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolean = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I4;
    i4 = value;
  }
}

COleVariant::~COleVariant() {
  (void)Variant::clear(this);
}

void COleVariant::Clear() {
  AfxCheckError(Variant::clear(this));
}

// A null source converts this variant in place, and nothing happens if it already has the wanted
// type.
void COleVariant::ChangeType(VarType type, VARIANT* source) {
  if (source == nullptr) source = this;
  if (source == this && type == vt) return;
  AfxCheckError(Variant::changeType(this, source, 0, type));
}

// Copies the raw variant out and resets this one without clearing it. Any string or array now
// belongs to the caller; clearing here would free it under the copy.
VARIANT COleVariant::Detach() {
  VARIANT result = *this;
  Variant::init(this);
  return result;
}

// Leaves the value for the caller to fill in. When the type is unchanged nothing is cleared, which
// suits the callers here because they pass only plain number types that own no memory.
void COleVariant::SetType(VarType type) {
  if (vt != type) {
    Clear();
    vt = type;
  }
}

COleVariant& COleVariant::operator=(const VARIANT& source) {
  // Copying a variant onto itself is skipped.
  if (&source != this) AfxCheckError(Variant::copy(this, &source));
  return *this;
}

COleVariant& COleVariant::operator=(const COleVariant& source) {
  return *this = static_cast<const VARIANT&>(source);
}

COleVariant& COleVariant::operator=(const wchar_t* text) {
  BSTR fresh = nullptr;
  if (text != nullptr) {
    fresh = Bstr::fromWide(text);
    if (fresh == nullptr) AfxThrowMemoryException();
  }
  // Cleared only after the new string exists: text may point into the old value, and a failed
  // allocation leaves that value intact. A null text still gives VT_BSTR, with a null string.
  Clear();
  vt = VT_BSTR;
  bstr = fresh;
  return *this;
}

COleVariant& COleVariant::operator=(const CString& text) {
  BSTR fresh = text.AllocSysString();
  Clear();
  vt = VT_BSTR;
  bstr = fresh;
  return *this;
}

COleVariant& COleVariant::operator=(std::uint8_t value) {
  SetType(VT_UI1);
  ui1 = value;
  return *this;
}

COleVariant& COleVariant::operator=(std::int16_t value) {
  // A variant that is already VT_BOOL stays one, so assigning 5 stores VARIANT_TRUE instead of
  // turning it into a number.
  if (vt == VT_BOOL) {
    boolean = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    SetType(VT_I2);
    i2 = value;
  }
  return *this;
}

COleVariant& COleVariant::operator=(std::int32_t value) {
  if (vt == VT_BOOL) {
    boolean = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (vt == VT_ERROR) {
    error = value;
  } else {
    SetType(VT_I4);
    i4 = value;
  }
  return *this;
}

COleVariant& COleVariant::operator=(std::int64_t value) {
  SetType(VT_I8);
  i8 = value;
  return *this;
}

COleVariant& COleVariant::operator=(std::uint64_t value) {
  SetType(VT_UI8);
  ui8 = value;
  return *this;
}

COleVariant& COleVariant::operator=(float value) {
  SetType(VT_R4);
  r4 = value;
  return *this;
}

COleVariant& COleVariant::operator=(double value) {
  SetType(VT_R8);
  r8 = value;
  return *this;
}

// The types must match exactly: a VT_I2 holding 5 does not equal a VT_I4 holding 5.
bool COleVariant::operator==(const VARIANT& other) const {
  if (vt != other.vt) return false;
  // References are equal when they point to the same address; the values behind them are not
  // looked at.
  if (vt & VT_BYREF) return byref == other.byref;
  if (vt & VT_ARRAY) {
    const SafeArray* a = array;
    const SafeArray* b = other.array;
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    if (a->dimensions != b->dimensions || a->elementSize != b->elementSize ||
        a->bound.elements != b->bound.elements || a->bound.lowerBound != b->bound.lowerBound)
      return false;
    // Elements are compared as raw bytes, so arrays of strings match only where they hold the same
    // pointers.
    const std::size_t bytes = std::size_t{a->bound.elements} * a->elementSize;
    return bytes == 0 || std::memcmp(a->data, b->data, bytes) == 0;
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    // Types of the same width share union storage, so one member serves for the signed and
    // unsigned forms alike.
    case VT_I1:
    case VT_UI1:
      return ui1 == other.ui1;
    case VT_I2:
    case VT_UI2:
      return i2 == other.i2;
    case VT_BOOL:
      return boolean == other.boolean;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return i4 == other.i4;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      return i8 == other.i8;
    case VT_R4:
      return r4 == other.r4;
    case VT_R8:
      return r8 == other.r8;
    case VT_DATE:
      return date == other.date;
    case VT_BSTR: {
      // The length is in bytes and the comparison runs over all of them, so null characters inside
      // the string count too.
      const std::uint32_t n = Bstr::byteLength(bstr);
      return n == Bstr::byteLength(other.bstr) && (n == 0 || std::memcmp(bstr, other.bstr, n) == 0);
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return unknown == other.unknown;
    // A type not listed above compares unequal, even with itself.
    default:
      return false;
  }
}
