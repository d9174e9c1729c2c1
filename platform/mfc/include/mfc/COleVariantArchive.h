#pragma once

#include "mfc/CArchive.h"
#include "mfc/COleVariant.h"

// A variant in an archive: its 16-bit type, then its value by type (none for arrays,
// references and types without a fixed form; a string as its byte count and bytes).
CArchive& operator<<(CArchive& archive, const COleVariant& value);
// The variant is cleared first; a string of no bytes loads as the null string. Fewer bytes
// than the type needs are the end of data.
CArchive& operator>>(CArchive& archive, COleVariant& value);
void SerializeElements(CArchive& archive, COleVariant* elements, int count);
