/*
 * Carries a CObject inside a Variant by serialising it to memory and holding the bytes in a
 * one-dimensional array of 16-bit integers; reading reverses the path through a load archive.
 */
#include "mfc/ObjectVariant.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "mfc/CArchive.h"
#include "mfc/CMemFile.h"
#include "mfc/CMemoryException.h"
#include "mfc/COleException.h"
#include "pf/ole/SafeArray.h"

using namespace pf::ole;

Variant& operator<<(Variant& variant, const CObject& object) {
  CMemFile file(1024);
  {
    CArchive archive(&file, CArchive::store, 4096);
    const_cast<CObject&>(object).Serialize(archive);
    // Closing flushes the archive's buffer into the file, so it must come before the length is
    // taken.
    archive.Close();
  }
  const std::uint64_t length = file.GetLength();
  // Detach hands over the file's block, which is released with free on every way out.
  std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes(file.Detach(), &std::free);
  if (length > std::numeric_limits<std::uint32_t>::max() - 1) AfxThrowMemoryException();
  // Rounds up to whole 16-bit elements: 5 bytes need 3 elements, so the reader sees 6 bytes.
  const auto elements = static_cast<std::uint32_t>((length + 1) / 2);
  SafeArray* array = SafeArray::createVector(VT_I2, 0, elements);
  if (array == nullptr) AfxThrowMemoryException();
  if (length > 0) std::memcpy(array->data, bytes.get(), static_cast<std::size_t>(length));
  // The old value is cleared only once the new array is complete, so earlier failures leave the
  // variant as it was.
  if (Failed(Variant::clear(&variant))) {
    (void)SafeArray::destroy(array);
    AfxThrowOleException(E_UNEXPECTED);
  }
  variant.vt = VT_ARRAY | VT_I2;
  variant.array = array;
  return variant;
}

const Variant& operator>>(const Variant& variant, CObject& object) {
  if (variant.vt != (VT_ARRAY | VT_I2)) AfxThrowOleException(E_INVALIDARG);
  std::vector<std::uint8_t> bytes;
  // A null array is read as zero bytes.
  if (SafeArray* array = variant.array) {
    if (SafeArray::dimensionCount(array) != 1) AfxThrowOleException(E_INVALIDARG);
    void* data = nullptr;
    if (Failed(SafeArray::accessData(array, &data))) AfxThrowOleException(E_INVALIDARG);
    const std::uint64_t size = std::uint64_t{array->bound.elements} * array->elementSize;
    if (size > std::numeric_limits<unsigned>::max()) {
      (void)SafeArray::unaccessData(array);
      AfxThrowMemoryException();
    }
    const auto* first = static_cast<const std::uint8_t*>(data);
    // Copying the bytes lets access to the array end before Serialize runs, which may throw.
    bytes.assign(first, first + size);
    (void)SafeArray::unaccessData(array);
  }
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
  CArchive archive(&file, CArchive::load, 4096);
  object.Serialize(archive);
  return variant;
}
