/*
 * The base constructor taking wide characters does the whole conversion.
 */
#include "foundation/Common/ToUTF8.h"

namespace Common {

ToUTF8::ToUTF8(const wchar_t* text) : CStringZadedozod(text, Ovalith::CP::enc_utf8, 1252) {}

}  // namespace Common
