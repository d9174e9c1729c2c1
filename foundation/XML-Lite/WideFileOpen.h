#pragma once

#include <cstdio>
#include <string>

namespace Ovalith {

// Opens the file named by a wide path; none for an empty path or mode, otherwise
// what the C library answers for the UTF-8 form of both.
[[nodiscard]] std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

// The UTF-8 form of wide text; empty when the text holds a value that UTF-8 cannot
// carry.
std::string stringFromWstring(const wchar_t* text);

}  // namespace Ovalith
