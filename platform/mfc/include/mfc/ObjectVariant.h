#pragma once

#include "mfc/CObject.h"
#include "pf/ole/Variant.h"

// A serialisable object carried in a variant: its archive bytes as a
// one-dimensional array of 16-bit elements (VT_ARRAY | VT_I2), padded to an
// even count. Storing clears what the variant held; out of memory throws the
// memory exception.
pf::ole::Variant& operator<<(pf::ole::Variant& variant, const CObject& object);
// Requires VT_ARRAY | VT_I2, else throws COleException(E_INVALIDARG); the
// object then reads itself from the bytes.
const pf::ole::Variant& operator>>(const pf::ole::Variant& variant, CObject& object);
