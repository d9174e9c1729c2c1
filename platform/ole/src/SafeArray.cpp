/*
 * Creates, copies, inspects and destroys one-dimensional arrays whose element type decides how the
 * contents are owned. create zero-fills the data, so each element begins as null, zero or an empty
 * variant; copy and destroy rely on this, because a half-filled copy can then be destroyed like a
 * finished one. Access is counted in locks: accessData must be paired with unaccessData before
 * destroy will succeed.
 */
#include "pf/ole/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "pf/ole/Bstr.h"
#include "pf/ole/Variant.h"

namespace pf::ole {

// The list of supported element types: create refuses a type for which this gives 0. A new type
// that owns something also needs a case in destroy and in copy.
std::uint32_t SafeArray::sizeOfElement(VarType type) {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(Unknown*);  // NOLINT(bugprone-sizeof-expression): a pointer each
    case VT_VARIANT:
      return sizeof(Variant);
    default:
      return 0;
  }
}

SafeArray* SafeArray::create(VarType type, std::uint32_t dimensions, const SafeArrayBound* bounds) {
  if (dimensions != 1 || bounds == nullptr) return nullptr;
  const std::uint32_t size = sizeOfElement(type);
  if (size == 0) return nullptr;
  // Multiplied in 64 bits so that the limit check sees the true size: 536870912 elements of 8
  // bytes are 4294967296 bytes, which would be 0 in 32 bits.
  const std::uint64_t bytes = std::uint64_t{size} * bounds[0].elements;
  if (bytes > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  auto* array = new (std::nothrow) SafeArray;
  if (array == nullptr) return nullptr;
  array->type = type;
  array->elementSize = size;
  array->bound = bounds[0];
  // An array without elements is valid and keeps data null, so code that reads data has to allow
  // for that.
  if (bytes > 0) {
    array->data = std::calloc(1, static_cast<std::size_t>(bytes));
    if (array->data == nullptr) {
      delete array;
      return nullptr;
    }
  }
  // Zero bytes alone are not yet Variant objects; this constructs each one in place as VT_EMPTY.
  if (type == VT_VARIANT) {
    auto* elements = static_cast<Variant*>(array->data);
    for (std::uint32_t i = 0; i < array->bound.elements; ++i)
      new (&elements[i]) Variant;
  }
  return array;
}

SafeArray* SafeArray::createVector(VarType type, std::int32_t lowerBound, std::uint32_t elements) {
  const SafeArrayBound bound{elements, lowerBound};
  return create(type, 1, &bound);
}

HResult SafeArray::destroy(SafeArray* array) {
  if (array == nullptr) return S_OK;
  // Refused before anything is freed, so the array stays whole and destroy can be called again
  // after the last unaccessData.
  if (array->locks > 0) return DISP_E_ARRAYISLOCKED;
  const std::uint32_t n = array->bound.elements;
  if (array->data != nullptr) {
    switch (array->type) {
      case VT_BSTR:
        for (std::uint32_t i = 0; i < n; ++i)
          Bstr::free(static_cast<BSTR*>(array->data)[i]);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        for (std::uint32_t i = 0; i < n; ++i) {
          // Elements that were never filled in are null and hold no reference.
          if (Unknown* u = static_cast<Unknown**>(array->data)[i]) u->release();
        }
        break;
      case VT_VARIANT:
        for (std::uint32_t i = 0; i < n; ++i)
          (void)Variant::clear(&static_cast<Variant*>(array->data)[i]);
        break;
      default:
        break;
    }
    std::free(array->data);
  }
  delete array;
  return S_OK;
}

HResult SafeArray::copy(const SafeArray* source, SafeArray** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (source == nullptr) return S_OK;
  // The copy begins with a lock count of 0, even when the source is locked. *out stays null until
  // the copy is complete.
  SafeArray* array = create(source->type, 1, &source->bound);
  if (array == nullptr) return E_OUTOFMEMORY;
  const std::uint32_t n = source->bound.elements;
  switch (source->type) {
    case VT_BSTR:
      for (std::uint32_t i = 0; i < n; ++i) {
        BSTR from = static_cast<BSTR*>(source->data)[i];
        // A null string stays null rather than becoming an allocated empty one.
        if (from == nullptr) continue;
        // Copies by byte count, so embedded zero characters and an odd last byte are kept.
        BSTR to = Bstr::allocByteLen(reinterpret_cast<const char*>(from), Bstr::byteLength(from));
        if (to == nullptr) {
          (void)destroy(array);
          return E_OUTOFMEMORY;
        }
        static_cast<BSTR*>(array->data)[i] = to;
      }
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      for (std::uint32_t i = 0; i < n; ++i) {
        Unknown* u = static_cast<Unknown**>(source->data)[i];
        // The copy shares the object with the source and holds its own reference to it.
        if (u != nullptr) u->addRef();
        static_cast<Unknown**>(array->data)[i] = u;
      }
      break;
    case VT_VARIANT:
      for (std::uint32_t i = 0; i < n; ++i) {
        // The target is VT_EMPTY from create, so Variant::copy has nothing to free there. Strings
        // and arrays inside the element are copied in turn.
        const HResult hr = Variant::copy(&static_cast<Variant*>(array->data)[i],
                                         &static_cast<const Variant*>(source->data)[i]);
        if (Failed(hr)) {
          (void)destroy(array);
          return hr;
        }
      }
      break;
    default:
      // Plain values own nothing, so their bytes are enough. With no elements both data pointers
      // are null and memcpy is skipped.
      if (n > 0) std::memcpy(array->data, source->data, std::size_t{n} * source->elementSize);
      break;
  }
  *out = array;
  return S_OK;
}

HResult SafeArray::accessData(SafeArray* array, void** out) {
  if (array == nullptr || out == nullptr) return E_INVALIDARG;
  // Calls nest: two accesses need two unaccessData calls before the array can be destroyed.
  ++array->locks;
  *out = array->data;
  return S_OK;
}

HResult SafeArray::unaccessData(SafeArray* array) {
  if (array == nullptr) return E_INVALIDARG;
  // Rejects an unmatched call, which would otherwise wrap the unsigned count to its maximum and
  // lock the array for good.
  if (array->locks == 0) return E_UNEXPECTED;
  --array->locks;
  return S_OK;
}

std::uint32_t SafeArray::dimensionCount(const SafeArray* array) {
  return array == nullptr ? 0 : array->dimensions;
}

std::uint32_t SafeArray::elementSizeOf(const SafeArray* array) {
  return array == nullptr ? 0 : array->elementSize;
}

HResult SafeArray::lowerBoundOf(const SafeArray* array, std::uint32_t dimension,
                                std::int32_t* out) {
  if (array == nullptr || out == nullptr) return E_INVALIDARG;
  // Dimensions are numbered from 1, so 0 is a bad index.
  if (dimension != 1) return DISP_E_BADINDEX;
  *out = array->bound.lowerBound;
  return S_OK;
}

HResult SafeArray::upperBoundOf(const SafeArray* array, std::uint32_t dimension,
                                std::int32_t* out) {
  if (array == nullptr || out == nullptr) return E_INVALIDARG;
  // The bound is inclusive: lower bound 2 with 5 elements gives 6. An empty array gives one less
  // than its lower bound.
  if (dimension != 1) return DISP_E_BADINDEX;
  *out = static_cast<std::int32_t>(static_cast<std::int64_t>(array->bound.lowerBound) +
                                   array->bound.elements - 1);
  return S_OK;
}

HResult SafeArray::elementType(const SafeArray* array, VarType* out) {
  if (array == nullptr || out == nullptr) return E_INVALIDARG;
  *out = array->type;
  return S_OK;
}

}  // namespace pf::ole
