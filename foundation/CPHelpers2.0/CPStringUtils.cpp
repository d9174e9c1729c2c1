#include "foundation/CPHelpers2.0/CPStringUtils.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <climits>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <string>

namespace {

bool isScalar(uint32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// One UTF-8 sequence at `p`; the byte length, 0 for the terminator, -1 when
// invalid (overlong forms, surrogates and values above U+10FFFF included).
int decodeOne(const unsigned char* p, uint32_t& c) {
  const unsigned char b0 = p[0];
  if (b0 == 0) return 0;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  int n;
  uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (int k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return -1;  // also stops at the terminator
    c = (c << 6) | (p[k] & 0x3F);
  }
  if (c < min || !isScalar(c)) return -1;
  return n;
}

int encodeOne(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

// Strict codecs of our own rather than the C library's multibyte functions:
// those accept values above U+10FFFF, and need no locale object either.
int utf8_to_wchar_wrapper(wchar_t* output, const char** input, size_t maxCount) {
  if (!input || !*input) return -1;
  auto p = reinterpret_cast<const unsigned char*>(*input);
  size_t count = 0;
  while (count < maxCount || !output) {
    uint32_t c = 0;
    const int n = decodeOne(p, c);
    if (n < 0) {
      if (output) *input = reinterpret_cast<const char*>(p);
      return -1;
    }
    if (n == 0) {
      if (output) *input = nullptr;
      return static_cast<int>(count);
    }
    if (output) output[count] = static_cast<wchar_t>(c);
    ++count;
    p += n;
  }
  *input = reinterpret_cast<const char*>(p);
  return static_cast<int>(count);
}

int wchar_to_utf8_wrapper(char* output, const wchar_t** input, size_t maxCount) {
  if (!input || !*input) return -1;
  const wchar_t* p = *input;
  size_t count = 0;
  for (;; ++p) {
    const auto c = static_cast<uint32_t>(*p);
    if (c == 0) {
      if (output) *input = nullptr;
      return static_cast<int>(count);
    }
    if (!isScalar(c)) {
      if (output) *input = p;
      return -1;
    }
    char buf[4];
    const int n = encodeOne(c, buf);
    if (output) {
      if (count + static_cast<size_t>(n) > maxCount) break;
      for (int k = 0; k < n; ++k)
        output[count + k] = buf[k];
    }
    count += static_cast<size_t>(n);
  }
  *input = p;
  return static_cast<int>(count);
}

char* itoa(int value, char* buffer) {
  const std::string s = std::to_string(value);
  s.copy(buffer, s.size());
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
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  long long v = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    v = v * 10 + (*text - L'0');
    if (v > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int wcsicoll(const wchar_t* a, const wchar_t* b) {
  auto toUnicode = [](const wchar_t* s) {
    icu::UnicodeString u;
    for (; s && *s; ++s)
      u.append(isScalar(static_cast<uint32_t>(*s)) ? static_cast<UChar32>(*s) : 0xFFFD);
    return u;
  };
  // Secondary strength: case is a tertiary difference, accents still count.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  const icu::UnicodeString ua = toUnicode(a), ub = toUnicode(b);
  if (!collator) return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = collator->compare(ua, ub, status);
  if (U_FAILURE(status)) return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

wchar_t* wcslwr(wchar_t* text) {
  for (wchar_t* p = text; p && *p; ++p)
    if (isScalar(static_cast<uint32_t>(*p))) *p = static_cast<wchar_t>(u_tolower(*p));
  return text;
}

wchar_t* wcsupr(wchar_t* text) {
  for (wchar_t* p = text; p && *p; ++p)
    if (isScalar(static_cast<uint32_t>(*p))) *p = static_cast<wchar_t>(u_toupper(*p));
  return text;
}

wchar_t* wcsrev(wchar_t* text) {
  if (!text) return text;
  wchar_t* end = text;
  while (*end)
    ++end;
  for (wchar_t* begin = text; begin < end;) {
    --end;
    if (begin >= end) break;
    const wchar_t t = *begin;
    *begin++ = *end;
    *end = t;
  }
  return text;
}
