/*
 * Stores variants in an archive as a 16-bit type tag followed by a value whose form depends on the
 * tag. Arrays, references and types without a case write the tag alone. Both operators must handle
 * the same types with the same sizes, or the reader loses its place in everything that follows.
 * SerializeElements applies them to a run of variants in the archive's direction.
 */
#include "mfc/COleVariantArchive.h"

#include <cstdint>
#include <limits>
#include <string>

#include "mfc/CArchiveException.h"
#include "mfc/CMemoryException.h"
#include "pf/ole/Bstr.h"

namespace {

bool variantHasNoValueInArchive(pf::ole::VarType vt) {
  return (vt & (pf::ole::VT_ARRAY | pf::ole::VT_BYREF)) != 0;
}

// Read reports the end of the data only by a short count, which this turns into an exception.
void readExactly(CArchive& archive, void* buffer, unsigned count) {
  if (archive.Read(buffer, count) != count) AfxThrowArchiveException(CArchiveException::endOfFile);
}

}  // namespace

CArchive& operator<<(CArchive& archive, const COleVariant& value) {
  const auto vt = static_cast<std::uint16_t>(value.vt);
  archive << vt;
  if (variantHasNoValueInArchive(value.vt)) return archive;
  switch (value.vt) {
    // VT_BOOL goes through i2, since both are 16-bit members of the same union. In the same way
    // VT_R4 below goes through i4, which stores its bit pattern without converting the number.
    case pf::ole::VT_I2:
    case pf::ole::VT_BOOL:
      archive << value.i2;
      break;
    case pf::ole::VT_I4:
    case pf::ole::VT_R4:
    case pf::ole::VT_ERROR:
      archive << value.i4;
      break;
    case pf::ole::VT_R8:
    case pf::ole::VT_DATE:
      // Eight bytes as they lie in memory, not put in a fixed order as the integer operators do.
      archive.Write(&value.r8, 8);
      break;
    case pf::ole::VT_CY:
      // The low half goes first: 0x100000002 is written as 2 and then 1, and the loading operator
      // joins them in that order.
      archive << static_cast<std::uint32_t>(value.currency & 0xFFFFFFFFu)
              << static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.currency) >> 32);
      break;
    case pf::ole::VT_BSTR: {
      const std::uint32_t bytes = pf::ole::Bstr::byteLength(value.bstr);
      archive << bytes;
      if (bytes) archive.Write(value.bstr, bytes);
      break;
    }
    case pf::ole::VT_UI1:
      archive << value.ui1;
      break;
    default:
      break;
  }
  return archive;
}

CArchive& operator>>(CArchive& archive, COleVariant& value) {
  // The old value is released first and the new tag is set last. If a read throws in between, the
  // variant is still tagged empty, and its destructor does not take a half-read value for a live
  // one.
  value.Clear();
  std::uint16_t vt = 0;
  archive >> vt;
  const auto type = static_cast<pf::ole::VarType>(vt);
  // Tags with the array or reference bit are treated as empty, so no value is read for them, just
  // as none was written.
  switch (variantHasNoValueInArchive(type) ? pf::ole::VT_EMPTY : type) {
    case pf::ole::VT_I2:
    case pf::ole::VT_BOOL:
      archive >> value.i2;
      break;
    case pf::ole::VT_I4:
    case pf::ole::VT_R4:
    case pf::ole::VT_ERROR:
      archive >> value.i4;
      break;
    case pf::ole::VT_R8:
    case pf::ole::VT_DATE:
      readExactly(archive, &value.r8, 8);
      break;
    case pf::ole::VT_CY: {
      std::uint32_t low = 0, high = 0;
      archive >> low >> high;
      value.currency = static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
      break;
    }
    case pf::ole::VT_BSTR: {
      std::uint32_t bytes = 0;
      archive >> bytes;
      // A count of zero leaves a null string.
      value.bstr = nullptr;
      if (bytes > 0) {
        // Read before allocating, so that a count larger than the data costs nothing.
        std::string held;
        char chunk[4096];
        // A string of 6000 bytes arrives in steps of 4096 and 1904.
        for (std::uint32_t left = bytes; left > 0;) {
          const unsigned step = left < sizeof chunk ? left : unsigned(sizeof chunk);
          readExactly(archive, chunk, step);
          held.append(chunk, step);
          left -= step;
        }
        value.bstr = pf::ole::Bstr::allocByteLen(held.data(), bytes);
        if (!value.bstr) AfxThrowMemoryException();
      }
      break;
    }
    case pf::ole::VT_UI1:
      archive >> value.ui1;
      break;
    default:
      break;
  }
  // Arrays and references keep no value: they load as their type alone would be unsafe.
  value.vt = variantHasNoValueInArchive(type) ? pf::ole::VT_EMPTY : type;
  return archive;
}

void SerializeElements(CArchive& archive, COleVariant* elements, int count) {
  for (int i = 0; i < count; ++i) {
    if (archive.IsStoring())
      archive << elements[i];
    else
      archive >> elements[i];
  }
}
