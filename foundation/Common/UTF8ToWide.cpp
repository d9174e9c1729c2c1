/*
 * The base constructor taking narrow characters does the whole conversion.
 */
#include "foundation/Common/UTF8ToWide.h"

namespace Common {

UTF8ToWide::UTF8ToWide(const char* text) : CStringZadedozod(text, Ovalith::CP::enc_utf8, 1252) {}

}  // namespace Common
