/*
 * Compares text by the collation rules of the innermost live locale scope. Scopes form a linked
 * list through m_outer with g_innermost at its head; making one pushes it and destroying one
 * unlinks it. Each comparison reads the head when called, picks the collator with or without case
 * from its pair, and falls back to a shared root pair when the list is empty.
 */
#include "app/core/Common/Text/StSetLocale.h"

#include <unicode/ucol.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "pf/Collation.h"

namespace Ovalith {

// The two collators of one locale: case-sensitive (a case level on top of the
// secondary strength, so width differences stay equal) and case-insensitive.
class CollatorPair {
 public:
  // Both collators are opened at once, so a locale that cannot be used fails here and not in a
  // later comparison.
  explicit CollatorPair(const char* locale)
      : withCase_(Open(locale, true)), noCase_(Open(locale, false)) {}

  const icu::Collator& Get(bool caseSensitive) const {
    return caseSensitive ? *withCase_ : *noCase_;
  }

 private:
  static std::unique_ptr<icu::Collator> Open(const char* locale, bool caseSensitive) {
    pf::CollationOptions options;
    // Secondary strength ignores case along with the other tertiary differences; the case level
    // brings back case alone.
    options.strength = icu::Collator::SECONDARY;
    options.caseLevel = caseSensitive;
    options.normalized = true;
    options.punctuationCounts = true;
    std::unique_ptr<icu::Collator> collator = pf::makeCollator(locale, options);
    if (!collator) throw std::runtime_error("no collator for this locale");
    return collator;
  }

  std::unique_ptr<icu::Collator> withCase_;
  std::unique_ptr<icu::Collator> noCase_;
};

namespace {

StSetLocale* g_innermost = nullptr;

const CollatorPair& DefaultCollators() {
  // Made on the first comparison outside a scope and then kept. If making it throws, the next such
  // comparison tries again.
  static const CollatorPair root("");
  return root;
}

std::int32_t Compare(const icu::Collator& collator, const wchar_t* a, std::int64_t aLength,
                     const wchar_t* b, std::int64_t bLength) {
  // A negative length would become a huge size in the casts below, and ICU counts text in 32-bit
  // lengths.
  if (aLength < 0 || bLength < 0 || aLength > INT32_MAX || bLength > INT32_MAX) {
    throw std::invalid_argument("text length out of range");
  }
  const std::optional<int> r =
      pf::collate(collator, std::wstring_view(a, static_cast<std::size_t>(aLength)),
                  std::wstring_view(b, static_cast<std::size_t>(bLength)));
  if (!r) throw std::runtime_error("collation failed");
  return *r;
}

}  // namespace

// The collators are made before the scope is linked, so a throw for a bad locale leaves
// g_innermost as it was.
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
  // With scopes A, B, C made in that order, ending B first finds C pointing at B and points it at
  // A. C stays innermost and never reaches the destroyed scope.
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

// Takes both texts first and then both lengths, unlike the static methods. Only the sign is kept,
// as -1, 0 or 1, so narrowing to 16 bits cannot change the outcome.
std::int16_t CompareText(const wchar_t* a, const wchar_t* b, std::int64_t aLength,
                         std::int64_t bLength, bool caseSensitive) {
  const std::int32_t r = caseSensitive ? StSetLocale::CompareText(a, aLength, b, bLength)
                                       : StSetLocale::CompareTextNoCase(a, aLength, b, bLength);
  return static_cast<std::int16_t>(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

}  // namespace Ovalith
