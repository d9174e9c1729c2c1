/*
 * Builds ICU collators from a set of options and compares wide strings with them, giving -1, 0 or
 * 1. A failure inside ICU comes back as null or as no value, so it cannot pass for "equal".
 */
#include "pf/Collation.h"

#include <string>

#include "pf/TextConversion.h"

namespace pf {

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale,
                                            const CollationOptions& options) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !c) return nullptr;
  if (options.strength) c->setStrength(*options.strength);
  // ICU calls do nothing once status holds a failure, so the one check after the last attribute
  // covers them all.
  if (options.caseLevel) c->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
  if (options.numeric) c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (options.normalized) c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (options.punctuationCounts)
    c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  if (U_FAILURE(status)) return nullptr;
  return c;
}

std::optional<int> collate(const icu::Collator& collator, std::wstring_view a,
                           std::wstring_view b) {
  // ICU compares UTF-16, where a character beyond U+FFFF takes two units, so the lengths passed
  // below are those of the converted strings.
  const std::u16string ua = wideToUtf16Replacing(a);
  const std::u16string ub = wideToUtf16Replacing(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = collator.compare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                              static_cast<int32_t>(ub.size()), status);
  if (U_FAILURE(status)) return std::nullopt;
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace pf
