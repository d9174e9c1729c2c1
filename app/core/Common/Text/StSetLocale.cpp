#include "app/core/Common/Text/StSetLocale.h"

#include <unicode/ucol.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pf/Utf16.h"

namespace Ovalith {

// The two collators of one locale: case-sensitive (a case level on top of the
// secondary strength, so width differences stay equal) and case-insensitive.
class CollatorPair {
 public:
  explicit CollatorPair(const char* locale) {
    withCase_ = Open(locale, true);
    noCase_ = Open(locale, false);
  }
  ~CollatorPair() {
    if (withCase_) ucol_close(withCase_);
    if (noCase_) ucol_close(noCase_);
  }
  CollatorPair(const CollatorPair&) = delete;
  CollatorPair& operator=(const CollatorPair&) = delete;

  UCollator* Get(bool caseSensitive) const { return caseSensitive ? withCase_ : noCase_; }

 private:
  static UCollator* Open(const char* locale, bool caseSensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
      if (collator) ucol_close(collator);
      throw std::runtime_error("no collator for this locale");
    }
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_CASE_LEVEL, caseSensitive ? UCOL_ON : UCOL_OFF, &status);
    if (U_FAILURE(status)) {
      ucol_close(collator);
      throw std::runtime_error("collator options refused");
    }
    return collator;
  }

  UCollator* withCase_ = nullptr;
  UCollator* noCase_ = nullptr;
};

namespace {

StSetLocale* g_innermost = nullptr;

const CollatorPair& DefaultCollators() {
  static const CollatorPair root("");
  return root;
}

std::u16string ToUtf16(const wchar_t* text, std::int64_t length) {
  std::u16string out;
  if (length > 0) pf::appendUtf16(out, std::wstring_view(text, static_cast<std::size_t>(length)));
  return out;
}

std::int32_t Compare(const UCollator* collator, const wchar_t* a, std::int64_t aLength,
                     const wchar_t* b, std::int64_t bLength) {
  if (aLength < 0 || bLength < 0 || aLength > INT32_MAX || bLength > INT32_MAX) {
    throw std::invalid_argument("text length out of range");
  }
  const std::u16string ua = ToUtf16(a, aLength);
  const std::u16string ub = ToUtf16(b, bLength);
  const UCollationResult r = ucol_strcoll(
      collator, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
      reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace

}  // namespace Ovalith

StSetLocale::StSetLocale(const std::string& locale)
    : m_collators(std::make_unique<Ovalith::CollatorPair>(locale.c_str())),
      m_outer(Ovalith::g_innermost) {
  Ovalith::g_innermost = this;
}

StSetLocale::~StSetLocale() {
  // Scopes end in reverse order of their making; an out-of-order end still
  // unlinks this one.
  if (Ovalith::g_innermost == this) {
    Ovalith::g_innermost = m_outer;
    return;
  }
  for (StSetLocale* s = Ovalith::g_innermost; s; s = s->m_outer) {
    if (s->m_outer == this) {
      s->m_outer = m_outer;
      break;
    }
  }
}

std::int32_t StSetLocale::CompareText(const wchar_t* a, std::int64_t aLength, const wchar_t* b,
                                      std::int64_t bLength) {
  const auto& pair =
      Ovalith::g_innermost ? *Ovalith::g_innermost->m_collators : Ovalith::DefaultCollators();
  return Ovalith::Compare(pair.Get(true), a, aLength, b, bLength);
}

std::int32_t StSetLocale::CompareTextNoCase(const wchar_t* a, std::int64_t aLength,
                                            const wchar_t* b, std::int64_t bLength) {
  const auto& pair =
      Ovalith::g_innermost ? *Ovalith::g_innermost->m_collators : Ovalith::DefaultCollators();
  return Ovalith::Compare(pair.Get(false), a, aLength, b, bLength);
}

namespace Ovalith {

std::int16_t CompareText(const wchar_t* a, const wchar_t* b, std::int64_t aLength,
                         std::int64_t bLength, bool caseSensitive) {
  const std::int32_t r = caseSensitive ? StSetLocale::CompareText(a, aLength, b, bLength)
                                       : StSetLocale::CompareTextNoCase(a, aLength, b, bLength);
  return static_cast<std::int16_t>(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

}  // namespace Ovalith
