/*
 * Stores and loads variants as a type tag followed by the raw value, whose size the tag alone
 * decides. Both operators must therefore switch over the same types with the same widths, or
 * everything after the variant is read from the wrong place.
 */
#include "formats/wt/VariantArchive.h"

#include <cstring>

#include "formats/wt/WTArchive.h"
#include "mfc/CArchiveException.h"
#include "mfc/CMemoryException.h"
#include "pf/ole/Bstr.h"

using namespace pf::ole;

CArchive& operator<<(CArchive& ar, const COleVariant& v) {
  ar << static_cast<std::uint16_t>(v.vt);
  // Arrays and references are reduced to their tag; the loader stops at the same test.
  if ((v.vt & (VT_ARRAY | VT_BYREF)) != 0) return ar;
  switch (v.vt) {
    case VT_I2:
    case VT_BOOL:
      ar << v.i2;
      break;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
      // A VT_R4 travels as its bit pattern, not converted to an integer.
      ar << v.i4;
      break;
    case VT_R8:
    case VT_DATE:
    case VT_CY: {
      // The low four bytes, then the high ones.
      ar << static_cast<std::uint32_t>(v.ui8) << static_cast<std::uint32_t>(v.ui8 >> 32);
      break;
    }
    case VT_BSTR: {
      // Null and empty strings both write 0, so an empty string comes back as null.
      const std::uint32_t bytes = v.bstr == nullptr ? 0 : Bstr::byteLength(v.bstr);
      ar << bytes;
      if (bytes > 0) ar.Write(v.bstr, bytes);
      break;
    }
    case VT_UI1:
      ar << v.ui1;
      break;
    default:
      break;
  }
  return ar;
}

CArchive& operator>>(CArchive& ar, COleVariant& v) {
  v.Clear();
  std::uint16_t type = 0;
  ar >> type;
  if ((type & (VT_ARRAY | VT_BYREF)) != 0) {
    // Nothing of an array or a reference travels; the variant stays empty.
    return ar;
  }
  switch (type) {
    case VT_I2:
    case VT_BOOL:
      ar >> v.i2;
      break;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
      ar >> v.i4;
      break;
    case VT_R8:
    case VT_DATE:
    case VT_CY: {
      std::uint32_t low = 0, high = 0;
      ar >> low >> high;
      v.ui8 = (static_cast<std::uint64_t>(high) << 32) | low;
      break;
    }
    case VT_BSTR: {
      // Checks the count against the data left before the buffer is allocated.
      const std::uint32_t bytes = WT::ReadBoundedCount(ar, 1);
      v.bstr = nullptr;
      if (bytes > 0) {
        std::string data(bytes, '\0');
        if (ar.Read(data.data(), bytes) != bytes)
          AfxThrowArchiveException(CArchiveException::endOfFile);
        v.bstr = Bstr::allocByteLen(data.data(), bytes);
        if (v.bstr == nullptr) AfxThrowMemoryException();
      }
      break;
    }
    case VT_UI1:
      ar >> v.ui1;
      break;
    default:
      break;
  }
  // Set last: if a read throws, the variant still has the empty type and does not claim a
  // half-loaded value.
  v.vt = type;
  return ar;
}

void SerializeElements(CArchive& archive, COleVariant* elements, int count) {
  for (int i = 0; i < count; ++i) {
    if (archive.IsStoring())
      archive << elements[i];
    else
      archive >> elements[i];
  }
}
