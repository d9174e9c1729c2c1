#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Ovalith {

class CollatorPair;

// A collator scope: while an StSetLocale lives, the comparisons use the
// collators of its locale; the innermost scope wins. With no scope they use
// the root collation: composed and decomposed forms equal, full-width and
// half-width forms equal, punctuation significant. Main thread only.
class StSetLocale {
 public:
  // An ICU locale id such as "de" or "sv_SE"; throws std::runtime_error when
  // no collator can be made for it.
  explicit StSetLocale(const std::string& locale);
  ~StSetLocale();
  StSetLocale(const StSetLocale&) = delete;
  StSetLocale& operator=(const StSetLocale&) = delete;

  // Negative, 0 or positive; 0 for texts the collation holds equivalent.
  // Throws std::runtime_error when the collation fails.
  static std::int32_t CompareText(const wchar_t* a, std::int64_t aLength, const wchar_t* b,
                                  std::int64_t bLength);
  // The same, also ignoring case.
  static std::int32_t CompareTextNoCase(const wchar_t* a, std::int64_t aLength, const wchar_t* b,
                                        std::int64_t bLength);

 private:
  std::unique_ptr<Ovalith::CollatorPair> m_collators;
  StSetLocale* m_outer = nullptr;
};

// StSetLocale::CompareText when caseSensitive, else CompareTextNoCase.
std::int16_t CompareText(const wchar_t* a, const wchar_t* b, std::int64_t aLength,
                         std::int64_t bLength, bool caseSensitive);

}  // namespace Ovalith
