#pragma once

#include <vector>

#include "foundation/Common/CStyleRunArray.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CArchive.h"
#include "mfc/COleVariant.h"

// The binary form of styled strings, little-endian without padding:
//   run element   int32 length, uint16 style bits, uint16 size, font name as an
//                 archived CString, uint8 character set
//   run array     one plain run: byte 0, int32 length;
//                 any other (the empty one too): byte 1, uint16 count, the runs
//   styled string the text as an archived CString, then the run array
//   vector        int32 count, then the strings
// Errors are CArchiveException* (see CArchive).
//
// The run count has 16 bits. An array with more runs is written with its equal
// neighbours merged (the same formatting); when that still leaves more than
// 65,535 runs nothing of the string is written and CArchiveException::badIndex
// is thrown.
//
// Reading never trusts the data: counts that the data cannot back end in cause
// 3, a font name is cut to 63 characters, and a string's runs are validated
// (formatting that does not fit the text is dropped as a whole).

CArchive& operator<<(CArchive& archive, const CStyleRunElement& run);
CArchive& operator>>(CArchive& archive, CStyleRunElement& run);
CArchive& operator<<(CArchive& archive, const CStyleRunArray& runs);
// Empties the array, then appends the runs read, unmerged.
CArchive& operator>>(CArchive& archive, CStyleRunArray& runs);
CArchive& operator<<(CArchive& archive, const CStyledString& text);
CArchive& operator>>(CArchive& archive, CStyledString& text);
CArchive& operator<<(CArchive& archive, const std::vector<CStyledString>& strings);
// Resizes the vector to the count read and reads each string in place.
CArchive& operator>>(CArchive& archive, std::vector<CStyledString>& strings);

// An array of styled strings carried in a variant: the archive of the vector
// as a VT_ARRAY | VT_I2 array. Reading any other variant type throws
// COleException* with E_INVALIDARG.
COleVariant& operator<<(COleVariant& variant, const std::vector<CStyledString>& strings);
const COleVariant& operator>>(const COleVariant& variant, std::vector<CStyledString>& strings);
