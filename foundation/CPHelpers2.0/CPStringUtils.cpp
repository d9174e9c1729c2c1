/*
 * Converts, parses, compares and edits zero-terminated text. The two UTF-8 wrappers share one
 * protocol: with an output buffer they move *input to where they stopped, or set it to null once
 * they see the terminator; without one they only count and leave *input alone. Neither writes a
 * terminator. The case and reversal routines work in place, keep the length and accept null.
 */
#include "foundation/CPHelpers2.0/CPStringUtils.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <climits>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pf/Collation.h"
#include "pf/TextConversion.h"
#include "pf/Utf8.h"

// Strict codecs of our own rather than the C library's multibyte functions:
// those accept values above U+10FFFF, and need no locale object either.
int utf8_to_wchar_wrapper(wchar_t* output, const char** input, size_t maxCount) {
  if (!input || !*input) return -1;
  const std::string_view text(*input);
  size_t count = 0;
  size_t i = 0;
  // Without an output buffer maxCount is ignored and the whole text is counted. When the text has
  // exactly maxCount characters, the loop ends before the terminator is seen, so *input points at
  // it instead of becoming null.
  while (count < maxCount || !output) {
    if (i == text.size()) {
      if (output) *input = nullptr;
      return static_cast<int>(count);
    }
    const pf::DecodedCharacter d = pf::decodeUtf8(text, i);
    if (!d.valid) {
      // Leaves *input at the bad sequence; characters before it are already in the output.
      if (output) *input = text.data() + i;
      return -1;
    }
    if (output) output[count] = static_cast<wchar_t>(d.c);
    ++count;
    i += d.length;
  }
  *input = text.data() + i;
  return static_cast<int>(count);
}

int wchar_to_utf8_wrapper(char* output, const wchar_t** input, size_t maxCount) {
  if (!input || !*input) return -1;
  const wchar_t* p = *input;
  size_t count = 0;
  std::string buf;
  for (;; ++p) {
    const auto c = static_cast<char32_t>(static_cast<uint32_t>(*p));
    // Tested before the room check, so text that fills the buffer exactly still sets *input to
    // null, unlike in the decoder.
    if (c == 0) {
      if (output) *input = nullptr;
      return static_cast<int>(count);
    }
    if (!pf::isUnicodeScalar(c)) {
      if (output) *input = p;
      return -1;
    }
    buf.clear();
    pf::appendUtf8(buf, c);
    if (output) {
      // A sequence is never split. With maxCount 3, "a" followed by U+20AC stops after 1 byte,
      // because 1 + 3 exceeds 3, and *input points at U+20AC.
      if (count + buf.size() > maxCount) break;
      buf.copy(output + count, buf.size());
    }
    count += buf.size();
  }
  *input = p;
  return static_cast<int>(count);
}

char* itoa(int value, char* buffer) {
  const std::string s = std::to_string(value);
  s.copy(buffer, s.size());
  // copy() adds no terminator. The longest value, -2147483648, takes 11 characters plus this one.
  buffer[s.size()] = '\0';
  return buffer;
}

wchar_t* itow(int value, wchar_t* buffer, int /*radix*/) {
  const std::wstring s = std::to_wstring(value);
  const size_t n = s.size() < 31 ? s.size() : 31;
  s.copy(buffer, n);
  buffer[n] = L'\0';
  return buffer;
}

int wtoi(const wchar_t* text) {
  if (!text) return 0;
  while (std::iswspace(static_cast<wint_t>(*text)))
    ++text;
  bool negative = false;
  // Steps past either sign, but only a minus sets negative.
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  long long v = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    v = v * 10 + (*text - L'0');
    // Stopping early keeps v far from overflow. The limit is INT_MAX + 1 so that "-2147483648" is
    // still read exactly, while "99999999999" stops after ten digits and gives INT_MAX.
    if (v > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Each thread builds its own collator on first use and keeps it. Null counts as empty text.
int wcsicoll(const wchar_t* a, const wchar_t* b) {
  // Secondary strength: case is a tertiary difference, accents still count.
  thread_local const std::unique_ptr<icu::Collator> collator = [] {
    pf::CollationOptions options;
    options.strength = icu::Collator::SECONDARY;
    return pf::makeCollator("", options);
  }();
  const std::wstring_view wa(a ? a : L""), wb(b ? b : L"");
  if (collator)
    if (const std::optional<int> r = pf::collate(*collator, wa, wb)) return *r;
  // Reached when there is no collator or it gives no result. Case folding still ignores case, but
  // the order follows code values, not language rules.
  const std::u16string ua = pf::wideToUtf16Replacing(wa), ub = pf::wideToUtf16Replacing(wb);
  return icu::UnicodeString(ua.data(), static_cast<int32_t>(ua.size()))
      .caseCompare(icu::UnicodeString(ub.data(), static_cast<int32_t>(ub.size())),
                   U_FOLD_CASE_DEFAULT);
}

wchar_t* wcslwr(wchar_t* text) {
  for (wchar_t* p = text; p && *p; ++p)
    if (pf::isUnicodeScalar(static_cast<uint32_t>(*p))) *p = static_cast<wchar_t>(u_tolower(*p));
  return text;
}

// One character maps to one character, so U+00DF stays as it is: its full uppercase form "SS"
// would not fit in place. Surrogates are skipped.
wchar_t* wcsupr(wchar_t* text) {
  for (wchar_t* p = text; p && *p; ++p)
    if (pf::isUnicodeScalar(static_cast<uint32_t>(*p))) *p = static_cast<wchar_t>(u_toupper(*p));
  return text;
}

wchar_t* wcsrev(wchar_t* text) {
  if (!text) return text;
  wchar_t* end = text;
  while (*end)
    ++end;
  for (wchar_t* begin = text; begin < end;) {
    --end;
    // Stops at the middle of an odd length: for "abc", a and c are swapped, then both pointers
    // meet on b.
    if (begin >= end) break;
    const wchar_t t = *begin;
    *begin++ = *end;
    *end = t;
  }
  return text;
}
