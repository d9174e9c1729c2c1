#pragma once

#include "mfc/CArchive.h"
#include "mfc/COleVariant.h"

// A variant in an archive: its 16-bit type, then by type: 2 and 11 two bytes;
// 3, 4 and 10 four; 5 and 7 eight; 6 the low then the high four bytes; 8 a
// 4-byte byte count and the string's bytes as held; 17 one byte; arrays,
// references and any other type nothing more.
CArchive& operator<<(CArchive& archive, const COleVariant& variant);
// Clears the variant first; a string of byte count 0 is a null BSTR. A count
// larger than the data left is the end of data (cause 3).
CArchive& operator>>(CArchive& archive, COleVariant& variant);
// Stores or loads each variant of an array in turn, as the archive's direction says.
void SerializeElements(CArchive& archive, COleVariant* elements, int count);
