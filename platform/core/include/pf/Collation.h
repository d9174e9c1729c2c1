#pragma once

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>
#include <optional>
#include <string_view>

namespace pf {

// How a collator is set up. What is left unset keeps the locale's own choice.
struct CollationOptions {
  std::optional<icu::Collator::ECollationStrength> strength;
  bool caseLevel = false;          // case as a level of its own above the strength
  bool numeric = false;            // runs of digits compare by their value
  bool normalized = false;         // canonically equivalent texts compare equal
  bool punctuationCounts = false;  // spaces and punctuation are never ignored
};

// The one way a collator is made: for a locale (an ICU id such as "sv_SE"; "" is the root
// collation), set up with the options. Null when ICU has no collation for it or refuses an
// option.
std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale,
                                            const CollationOptions& options);

// -1, 0 or 1 as the collator orders two wide texts (values that are no character take part
// as U+FFFD); nothing when ICU fails.
std::optional<int> collate(const icu::Collator& collator, std::wstring_view a, std::wstring_view b);

}  // namespace pf
