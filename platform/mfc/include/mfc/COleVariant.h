#pragma once

#include <cstdint>

#include "mfc/CString.h"
#include "pf/ole/Variant.h"

using tagVARIANT = pf::ole::Variant;
using VARIANT = tagVARIANT;

// A variant that owns what its type owns. A failed automation call throws:
// CMemoryException* for E_OUTOFMEMORY, COleException* for any other failure.
class COleVariant : public tagVARIANT {
 public:
  COleVariant();
  COleVariant(const VARIANT& source);  // NOLINT(google-explicit-constructor)
  explicit COleVariant(const VARIANT* source);
  COleVariant(const COleVariant& source);
  COleVariant(const wchar_t* text);  // NOLINT(google-explicit-constructor) VT_BSTR
  // VT_BOOL gives -1 for non-zero, any other type VT_I2.
  COleVariant(std::int16_t value, pf::ole::VarType type = pf::ole::VT_I2);
  // VT_ERROR as given, VT_BOOL -1 for non-zero, any other type VT_I4.
  COleVariant(std::int32_t value, pf::ole::VarType type = pf::ole::VT_I4);
  ~COleVariant();

  void Clear();
  // Nothing when converting the variant to its own type.
  void ChangeType(pf::ole::VarType type, VARIANT* source = nullptr);
  // Hands the value over and leaves this variant empty.
  VARIANT Detach();

  COleVariant& operator=(const VARIANT& source);
  COleVariant& operator=(const COleVariant& source);
  COleVariant& operator=(const wchar_t* text);  // null gives a null BSTR
  COleVariant& operator=(const CString& text);
  COleVariant& operator=(std::uint8_t value);
  COleVariant& operator=(std::int16_t value);  // a boolean stays boolean
  COleVariant& operator=(std::int32_t value);  // boolean, error and VT_I4 keep their type
  COleVariant& operator=(std::int64_t value);
  COleVariant& operator=(std::uint64_t value);
  COleVariant& operator=(float value);
  COleVariant& operator=(double value);

  // Same type and equal value: numbers by value, strings by byte length and
  // bytes, objects by identity, arrays by shape and bytes; empty and null are
  // always equal.
  bool operator==(const VARIANT& other) const;
  // Two of ours compare as variants (without it, C++20 finds this one ambiguous).
  bool operator==(const COleVariant& other) const {
    return *this == static_cast<const VARIANT&>(other);
  }
  bool operator!=(const VARIANT& other) const { return !(*this == other); }

 private:
  void SetType(pf::ole::VarType type);  // clears the old value when the type changes
};

// VT_ERROR with DISP_E_PARAMNOTFOUND, for omitted optional arguments.
extern const COleVariant vtMissing;

// Element helpers for arrays of variants.
void ConstructElements(COleVariant* elements, int count);
void DestructElements(COleVariant* elements, int count);
void CopyElements(COleVariant* target, const COleVariant* source, int count);

// Turns a failed automation result into the layer's exception.
void AfxCheckError(pf::ole::HResult result);
