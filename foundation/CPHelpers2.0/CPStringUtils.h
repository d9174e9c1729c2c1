#pragma once

// Plain routines on zero-terminated text, as older callers expect them.

#include <cstddef>

// UTF-8 to wide, up to `maxCount` characters or the terminator (which ends the
// input and sets *input to null). The count converted, or -1 on an invalid
// sequence. With no output buffer, only counts.
int utf8_to_wchar_wrapper(wchar_t* output, const char** input, size_t maxCount);
// Wide to UTF-8, up to `maxCount` bytes or the terminator. The byte count, or
// -1 for a character UTF-8 cannot carry. With no output buffer, only counts.
int wchar_to_utf8_wrapper(char* output, const wchar_t** input, size_t maxCount);

// Signed decimal into `buffer` (12 bytes suffice).
char* itoa(int value, char* buffer);
// Signed decimal into `buffer` (32 characters suffice); the radix is ignored.
wchar_t* itow(int value, wchar_t* buffer, int radix);
// The signed decimal number at the start of the text.
int wtoi(const wchar_t* text);
// Compares ignoring case: negative, 0 or positive.
int wcsicoll(const wchar_t* a, const wchar_t* b);
// Case mapping in place, one character at a time.
wchar_t* wcslwr(wchar_t* text);
wchar_t* wcsupr(wchar_t* text);
// Reverses the characters in place.
wchar_t* wcsrev(wchar_t* text);
