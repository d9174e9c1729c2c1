#pragma once

// The conversion routines behind CStringZadedozod, shared by the rest of the
// foundation library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "pf/String.h"

namespace Ovalith::CP::Private {

// Narrow to wide; true when the output is not empty.
bool _native_translate(encoding enc, const std::string& narrow, std::wstring& wide,
                       uint32_t codePage);
// Wide to narrow; true when the output is not empty.
bool _native_translate(encoding enc, uint8_t lossByte, const std::wstring& wide,
                       std::string& narrow, uint32_t codePage);

// Decodes UTF-8 up to a zero byte; an invalid sequence gives empty output.
void _utf8_to_wstring(const unsigned char* bytes, size_t count, std::wstring& out);
// Encodes UTF-8 up to a zero character; the byte count, 0 on failure.
size_t _wstring_to_utf8(const std::wstring& wide, unsigned char* buffer, size_t capacity);
// Decodes through the platform; false (and empty output) when it refuses.
bool _other_to_wstring(const std::string& narrow, std::wstring& out,
                       const pf::String::Encoding& platformEncoding);
// Encodes through the platform; the byte count.
size_t _wstring_to_other(const std::wstring& wide, unsigned char* buffer, size_t capacity,
                         uint8_t lossByte, const pf::String::Encoding& platformEncoding);
// The platform encoding of a narrow encoding; invalid when there is none.
pf::String::Encoding _get_mac_encoding(encoding enc, uint32_t codePage);
// A byte buffer large enough for the encoded text, and its usable size.
std::unique_ptr<unsigned char[]> _create_buffer(const std::wstring& wide,
                                                const pf::String::Encoding& platformEncoding,
                                                size_t& size);
// The exact UTF-8 length, counting values above U+10FFFF as the old long forms.
size_t _calc_utf8_length(const std::wstring& wide);

// The bridge to the platform string, the one way text crosses to the platform.
void _cfstring_to_wstring(const pf::String& platform, std::wstring& out);
std::optional<pf::String> _wstring_to_cfstring(const std::wstring& wide);

}  // namespace Ovalith::CP::Private
